/*
 * Tests how commands already sent to a switcher are read back into route changes. ReadSentCommands
 * splits a byte stream into commands for one address and given port counts. It returns the routes
 * set, the planes each route touches, whether anything was unclear (so the switcher must be
 * asked), whether a multi-route form was used, and how many status queries were sent.
 * ApplyCommandEffects writes those routes into a MatrixModel and announces them. The effects
 * helper builds expectations from a short text form, and describe flattens both sides so QCOMPARE
 * shows readable differences.
 */
#include "protocol/commandeffects.h"
#include "protocol/matrixmodel.h"

#include <QSignalSpy>
#include <QTest>

using protocol::CommandEffects;
using protocol::RouteEffect;

Q_DECLARE_METATYPE(CommandEffects)

namespace {

// Effects written the short way: routes as "output<input" with v (video only) or a (audio only)
// after them, then flags.
CommandEffects effects(const QStringList &routes, bool unknown = false, bool multi = false,
                       int queries = 0) {
    CommandEffects e;
    for (const QString &r : routes) {
        RouteEffect route;
        QString text = r;
        // A trailing v clears the audio plane and a trailing a clears the video plane; a route
        // without a suffix keeps both.
        if (text.endsWith(QLatin1Char('v'))) {
            route.audio = false;
            text.chop(1);
        } else if (text.endsWith(QLatin1Char('a'))) {
            route.video = false;
            text.chop(1);
        }
        // Output is the part before '<' and input the part after it, so "12<0" is output 12 fed by
        // input 0.
        route.output = text.section(QLatin1Char('<'), 0, 0).toInt();
        route.input = text.section(QLatin1Char('<'), 1, 1).toInt();
        e.routes.append(route);
    }
    e.unknown = unknown;
    e.multiRoute = multi;
    e.statusQueries = queries;
    return e;
}

QString describe(const CommandEffects &e) {
    QStringList parts;
    for (const RouteEffect &r : e.routes)
        parts << QStringLiteral("%1<%2%3").arg(r.output).arg(r.input).arg(
            r.video && r.audio ? QString()
            : r.video          ? QStringLiteral("v")
                               : QStringLiteral("a"));
    return QStringLiteral("[%1] unknown=%2 multi=%3 queries=%4")
        .arg(parts.join(QLatin1Char(' ')))
        .arg(e.unknown)
        .arg(e.multiRoute)
        .arg(e.statusQueries);
}

} // namespace

class TestCommandEffects : public QObject {
    Q_OBJECT
private slots:
    void commandsAreReadAsTheSwitcherReadsThem_data();
    void commandsAreReadAsTheSwitcherReadsThem();
    void effectsWriteThePlanesTheyNameAndAnnounceThem();
};

void TestCommandEffects::commandsAreReadAsTheSwitcherReadsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QChar>("address");
    QTest::addColumn<CommandEffects>("expected");
    // The address of the switcher the commands are read for.
    const QChar a(QLatin1Char('A'));

    // A 16 x 16 switcher at address A.
    QTest::newRow("matrix switch, all") << QByteArray("A05<03!") << a << effects({"5<3"});
    // The '[', '(' and '@' mode characters all take the video plane only.
    QTest::newRow("video and VGA modes take the video plane")
        << QByteArray("A05[03!A06(04!A07@02!") << a << effects({"5<3v", "6<4v", "7<2v"});
    QTest::newRow("audio mode takes the audio plane")
        << QByteArray("A05{03!") << a << effects({"5<3a"});
    QTest::newRow("AV and VGA with audio take both")
        << QByteArray("A01+02!A02&03!") << a << effects({"1<2", "2<3"});
    // Input 0 turns the output off, and it is still a route to record.
    QTest::newRow("switched off") << QByteArray("A12<00!") << a << effects({"12<0"});
    // The broadcast '*' and the lower-case form of the own address both count as addressed to this
    // switcher.
    QTest::newRow("broadcast and lower-case address count")
        << QByteArray("*01<02!a02<03!") << a << effects({"1<2", "2<3"});
    QTest::newRow("no address at all") << QByteArray("03<04!") << a << effects({"3<4"});
    QTest::newRow("another switcher's command changes nothing")
        << QByteArray("B01<02!") << a << effects({});
    // While the own address is '*', a command for another letter might be meant for this switcher,
    // so the outcome is marked unknown.
    QTest::newRow("a letter while our address is unknown: ask")
        << QByteArray("B01<02!") << QChar(QLatin1Char('*')) << effects({}, true);
    // Input or output 17 is beyond the 16 ports, and output 0 is not a port. Such commands are
    // dropped without asking.
    QTest::newRow("ports beyond the switcher are dropped")
        << QByteArray("A17<01!A01<17!A00<01!") << a << effects({});
    QTest::newRow("blanks and line ends between commands")
        << QByteArray(" A01<02!\r\n\tA02<03!") << a << effects({"1<2", "2<3"});
    // In a multi-switch, the bytes after the address are output and input pairs up to '#', so 1,2
    // means output 1 from input 2.
    QTest::newRow("multi-switch, all planes, confirmed by a query")
        << QByteArray("A\x01\x02\x03\x04#") << a << effects({"1<2", "3<4"}, false, true);
    // The length 7 is passed because the data holds a zero byte, where the plain char pointer
    // constructor would stop.
    QTest::newRow("multi-switch with a type character and a port 0")
        << QByteArray("A\x01\x00\x02\x05{#", 7) << a << effects({"1<0a", "2<5a"}, false, true);
    QTest::newRow("multi-switch with a bad type character: ask")
        << QByteArray("A\x01\x02x#") << a << effects({}, true);
    QTest::newRow("a chain of selects")
        << QByteArray("AI3O2<I4O1[!") << a << effects({"2<3", "1<4v"}, false, true);
    // OAL expands to every output from 1 to 16.
    QTest::newRow("all outputs") << QByteArray("AI2OAL{!") << a
                                 << effects({"1<2a", "2<2a", "3<2a", "4<2a", "5<2a", "6<2a", "7<2a",
                                             "8<2a", "9<2a", "10<2a", "11<2a", "12<2a", "13<2a",
                                             "14<2a", "15<2a", "16<2a"},
                                            false, true);
    QTest::newRow("an output without its input in the command: ask")
        << QByteArray("AO3!") << a << effects({}, true);
    // Only "*!" counts as a status query.
    QTest::newRow("status query") << QByteArray("*!") << a << effects({}, false, false, 1);
    QTest::newRow("model query and preset store change nothing")
        << QByteArray("*?!APS03!") << a << effects({});
    // A recalled preset's routes are known only to the switcher, so the result is marked unknown.
    QTest::newRow("preset recall: only the switcher knows")
        << QByteArray("APL03!") << a << effects({}, true);
    QTest::newRow("polling, relocation and a new address: ask")
        << QByteArray("ATT1:5!A&I3 5!*B!") << a << effects({}, true);
    QTest::newRow("a text we do not know: ask") << QByteArray("AXY9!") << a << effects({}, true);
    QTest::newRow("an unfinished command: ask") << QByteArray("A01<0") << a << effects({}, true);
    // One stray character before '!' makes the whole switch unreadable rather than partly applied.
    QTest::newRow("a malformed switch: ask") << QByteArray("A01<02x!") << a << effects({}, true);
}

void TestCommandEffects::commandsAreReadAsTheSwitcherReadsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(QChar, address);
    QFETCH(CommandEffects, expected);
    // Both port counts are 16, which is the bound the "beyond the switcher" row tests.
    const CommandEffects got = protocol::ReadSentCommands(bytes, address, 16, 16);
    QCOMPARE(describe(got), describe(expected));
}

void TestCommandEffects::effectsWriteThePlanesTheyNameAndAnnounceThem() {
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("AV-8x4"));
    // Both planes of output 1 start at input 5, so a video-only change leaves visible audio
    // behind.
    model.setRoute(1, 5);
    model.setRoute(5, 5);
    QSignalSpy announced(&model, &protocol::MatrixModel::routeStateChanged);

    // In this model video is indexed by output and audio by output plus 4, so route(5) is output
    // 1's audio.
    protocol::ApplyCommandEffects(effects({"1<2v", "2<3a", "3<4", "9<1"}), model);
    QCOMPARE(model.route(1), quint8(2)); // video of output 1
    QCOMPARE(model.route(5), quint8(5)); // its audio stays
    // Output 2 took only audio, so its video stays at 0.
    QCOMPARE(model.route(2), quint8(0));
    QCOMPARE(model.route(6), quint8(3));
    QCOMPARE(model.route(3), quint8(4));
    QCOMPARE(model.route(7), quint8(4));
    // The whole batch is announced with one signal, not one per route.
    QCOMPARE(announced.count(), 1);

    // A route that changes nothing is still announced (a router client is told it back); no
    // route at all is not.
    protocol::ApplyCommandEffects(effects({"1<2v"}), model);
    QCOMPARE(announced.count(), 2);
    protocol::ApplyCommandEffects(effects({}, true), model);
    QCOMPARE(announced.count(), 2);
}

QTEST_GUILESS_MAIN(TestCommandEffects)
#include "tst_commandeffects.moc"
