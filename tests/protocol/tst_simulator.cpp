/*
 * Drives SwitcherSimulator directly, with no device: feed takes command bytes, may keep an
 * unfinished command for the next call, and returns the reply bytes, empty when there is none.
 * Afterwards, video, audio and address show the state the commands left. Commands start with '*'
 * or the address letter and end with '!'; multi switches carry outputs and inputs as raw bytes and
 * end with '#'.
 */
#include "simulator/switchersimulator.h"

#include <QTest>

using simulator::SwitcherSimulator;

class TestSimulator : public QObject {
    Q_OBJECT
private slots:
    void commandsRouteThePlanesByModeCharacter_data();
    void commandsRouteThePlanesByModeCharacter();
    void queriesAnswerWithStatusAndModel();
    void wideModelsAnswerWithThreeDigits();
    void addressIsSetByBroadcastLetter();
    void commandsForAnotherAddressAreIgnored();
    void commandsSplitAcrossFeedsAreJoined();
    void multiSwitchCarriesPortsAsCharacters();
    void noiseIsIgnoredAndDoesNotGrowWithoutBound();
};

// Each row: commands fed from a fresh VGA-8x4 simulator (address 'A'), then the expected video
// and audio inputs of outputs 1..4.
void TestSimulator::commandsRouteThePlanesByModeCharacter_data() {
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QList<int>>("video");
    QTest::addColumn<QList<int>>("audio");

    // Mode characters pick the planes: '<' both, '[' and '(' video only, '{' audio only.
    QTest::newRow("matrix switch, all")
        << QByteArray("A02<03!") << QList<int>{0, 3, 0, 0} << QList<int>{0, 3, 0, 0};
    QTest::newRow("matrix switch, video only")
        << QByteArray("*02[03!") << QList<int>{0, 3, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("matrix switch, vga only")
        << QByteArray("*04(08!") << QList<int>{0, 0, 0, 8} << QList<int>{0, 0, 0, 0};
    QTest::newRow("matrix switch, audio only")
        << QByteArray("*01{05!") << QList<int>{0, 0, 0, 0} << QList<int>{5, 0, 0, 0};
    // As the lists show, '+' and '&' set both planes and '@' only video.
    QTest::newRow("AV, VGA+A, VGA+V")
        << QByteArray("*01+02!*02&03!*03@04!") << QList<int>{2, 3, 4, 0} << QList<int>{2, 3, 0, 0};
    QTest::newRow("no address") << QByteArray("03<07!") << QList<int>{0, 0, 7, 0}
                                << QList<int>{0, 0, 7, 0};
    // VGA-8x4 has inputs 1 to 8 and outputs 1 to 4; a number outside either is ignored.
    QTest::newRow("input out of range ignored")
        << QByteArray("*01<09!") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("output out of range ignored")
        << QByteArray("*05<01!") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("select input then output")
        << QByteArray("*I6!*O2!") << QList<int>{0, 6, 0, 0} << QList<int>{0, 6, 0, 0};
    QTest::newRow("select output with mode")
        << QByteArray("*I6!*O2{!") << QList<int>{0, 0, 0, 0} << QList<int>{0, 6, 0, 0};
    // OAL switches all four outputs.
    QTest::newRow("all outputs") << QByteArray("*I5!*OAL[!") << QList<int>{5, 5, 5, 5}
                                 << QList<int>{0, 0, 0, 0};
    QTest::newRow("text chain of the preset switch")
        << QByteArray("AI3O2<I4O1[!") << QList<int>{4, 3, 0, 0} << QList<int>{0, 3, 0, 0};
    // One bad step discards the whole chain, including the valid I3O2< before it.
    QTest::newRow("malformed chain applies nothing")
        << QByteArray("*I3O2<X!") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("other commands ignored")
        << QByteArray("*PS01!*TT1:5!*&I3 5!") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("line ends between commands")
        << QByteArray("*01<02!\r\n*02<03!\n") << QList<int>{2, 3, 0, 0} << QList<int>{2, 3, 0, 0};
    // A stray byte before a command does not start a multi switch that would take everything
    // up to the next '#' as port characters.
    QTest::newRow("blank before a command")
        << QByteArray(" A03<02!A01<04#") << QList<int>{0, 0, 2, 0} << QList<int>{0, 0, 2, 0};
    // The literal is split so the hex escape ends at 02 and does not swallow the 'A'.
    QTest::newRow("control byte before a command")
        << QByteArray("\x02"
                      "A01<05!*02<03!#")
        << QList<int>{5, 3, 0, 0} << QList<int>{5, 3, 0, 0};
}

void TestSimulator::commandsRouteThePlanesByModeCharacter() {
    QFETCH(QByteArray, commands);
    QFETCH(QList<int>, video);
    QFETCH(QList<int>, audio);
    SwitcherSimulator sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    // None of these commands asks for a reply.
    QCOMPARE(sim.feed(commands), QByteArray());
    for (int o = 1; o <= 4; ++o) {
        QCOMPARE(sim.video(o), video.at(o - 1));
        QCOMPARE(sim.audio(o), audio.at(o - 1));
    }
}

void TestSimulator::queriesAnswerWithStatusAndModel() {
    SwitcherSimulator sim(QStringLiteral("VGA-8x4"), QLatin1Char('B'));
    // Video of outputs 1..4 is 03 02 00 00 and audio 03 00 07 00, two digits per output after
    // "B:".
    QCOMPARE(sim.feed("*01<03!*02[02!*03{07!*!"), QByteArray("B:0302000003000700"));
    QCOMPARE(sim.feed("*?!"), QByteArray("B:VGA-8x4"));
    // A query under the own address answers like '*'; the two replies come back joined.
    QCOMPARE(sim.feed("B!B?!"), QByteArray("B:0302000003000700B:VGA-8x4"));
}

void TestSimulator::wideModelsAnswerWithThreeDigits() {
    SwitcherSimulator sim(QStringLiteral("128x2"), QLatin1Char('A'));
    QCOMPARE(sim.inPorts(), 128);
    sim.feed("*02<100!");
    // With 128 inputs each port takes three digits: video 000 100, then audio 000 100.
    QCOMPARE(sim.feed("*!"), QByteArray("A:t000100000100"));
}

void TestSimulator::addressIsSetByBroadcastLetter() {
    SwitcherSimulator sim;
    // The broadcast "*D!" sets the address and answers nothing.
    QCOMPARE(sim.feed("*D!"), QByteArray());
    QCOMPARE(sim.address(), QLatin1Char('D'));
    QCOMPARE(sim.feed("*?!"), QByteArray("D:VGA-8x4"));
    // Only a broadcast sets the address.
    sim.feed("DE!");
    QCOMPARE(sim.address(), QLatin1Char('D'));
}

void TestSimulator::commandsForAnotherAddressAreIgnored() {
    SwitcherSimulator sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    // Commands and queries for address B change nothing and answer nothing.
    QCOMPARE(sim.feed("B01<03!B!B?!"), QByteArray());
    QCOMPARE(sim.video(1), 0);
    // A lower-case letter still matches address 'A'.
    sim.feed("a01<03!");
    QCOMPARE(sim.video(1), 3);
}

void TestSimulator::commandsSplitAcrossFeedsAreJoined() {
    SwitcherSimulator sim;
    // Partial pieces are kept until '!' ends the command, then applied.
    QCOMPARE(sim.feed("*0"), QByteArray());
    QCOMPARE(sim.feed("1<0"), QByteArray());
    QCOMPARE(sim.feed("4!*"), QByteArray());
    QCOMPARE(sim.feed("?!"), QByteArray("A:VGA-8x4"));
    QCOMPARE(sim.video(1), 4);
}

void TestSimulator::multiSwitchCarriesPortsAsCharacters() {
    SwitcherSimulator sim(QStringLiteral("AV-64x64"), QLatin1Char('A'));
    // Output 1 <- input 2, output 3 <- input 0 (a zero byte); video only ('[').
    sim.feed("*03<04!");
    sim.feed(QByteArray("A\x01\x02\x03\x00[#", 7));
    QCOMPARE(sim.video(1), 2);
    QCOMPARE(sim.video(3), 0);
    // Output 3's audio keeps input 4 from the earlier command, since '[' switched only video.
    QCOMPARE(sim.audio(3), 4);
    QCOMPARE(sim.audio(1), 0);
    // Without a mode character before '#', both planes change.
    sim.feed(QByteArray("A\x01\x05#", 4));
    QCOMPARE(sim.video(1), 5);
    QCOMPARE(sim.audio(1), 5);
    // A port character '!' inside a multi switch does not end it.
    sim.feed(QByteArray("*\x02!#", 4));
    // The '!' byte is 33, taken as the input number.
    QCOMPARE(sim.video(2), 33);
    QCOMPARE(sim.feed("*!").left(4), QByteArray("A:05"));
}

void TestSimulator::noiseIsIgnoredAndDoesNotGrowWithoutBound() {
    SwitcherSimulator sim;
    // After 5000 bytes of noise, a query is still answered normally.
    QCOMPARE(sim.feed(QByteArray(5000, 'x')), QByteArray());
    QCOMPARE(sim.feed("*?!"), QByteArray("A:VGA-8x4"));
}

QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
