// The session's model of the switcher: what each sequence of facts (commands written or not,
// relayed requests, status replies, a port lost and back, a server out of reach) leaves in it,
// and how many routing queries it costs.
#include "protocol/dispatcher.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"

#include <QSignalSpy>
#include <QTest>

using session::MatrixSession;
using session::ReadBack;
using testsupport::FakeSerialPort;
using testsupport::FakeTcpClient;
using testsupport::FakeTimers;

namespace {

// A session in serial mode over a fake port: an AV-8x4 switcher (8 inputs, 4 outputs) at
// address A.
struct Rig {
    // Settings the session reads; the rig sets only UseRS232, which chooses between the fake
    // serial port and the fake server client.
    settings::SystemData data;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    FakeTimers timers;
    // Declared after the fakes it takes by reference, so member order guarantees they are
    // constructed first; the fake timers mean time passes only through advance().
    MatrixSession session{data, comm, tcp, nullptr, &timers};

    // The model gets its kind and device address before the link is opened. The first table row
    // shows that a serial rig then puts exactly one query on the line once kStart has passed.
    explicit Rig(bool serial = true) {
        data.UseRS232 = serial;
        session.model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        if (serial)
            session.dispatcher().OpenComm(0, 9600);
        else
            session.dispatcher().setServerName(QStringLiteral("127.0.0.1"));
    }

    // Runs one step of a script:
    //   send:TEXT    the window sends TEXT (escapes decoded, e.g. #001 for a byte 1)
    //   relay:TEXT   a relay client's request is forwarded to the port
    //   reply:TEXT   the switcher's answer arrives
    //   lose / back  the port goes away / the periodic reopening finds it again
    //   wait:MS      simulated time passes
    void step(const QString &s) {
        // section(':', 1) keeps everything after the first colon, later colons included. For
        // "reply:A:05060708", arg is "A:05060708".
        const QString arg = s.section(QLatin1Char(':'), 1);
        if (s.startsWith(QLatin1String("send:"))) {
            session.dispatcher().SendCommand(arg, false);
        } else if (s.startsWith(QLatin1String("relay:"))) {
            session.dispatcher().SendSerial(arg.toLatin1());
        } else if (s.startsWith(QLatin1String("reply:"))) {
            comm.feed(arg.toLatin1());
        } else if (s == QLatin1String("lose")) {
            // lose sets startResult to -1 and back sets it to 1 before one reopen period passes;
            // in the table rows, the port stays down after lose and is read back after back.
            comm.startResult = -1;
            comm.lose();
        } else if (s == QLatin1String("back")) {
            comm.startResult = 1;
            // Exactly one reopen period, so the periodic reopening runs once.
            timers.advance(protocol::Dispatcher::kReopenMs);
        } else if (s.startsWith(QLatin1String("wait:"))) {
            timers.advance(arg.toInt());
        } else {
            // A misspelt step fails the current row instead of being skipped silently.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + s));
        }
    }

    // "video/audio": the inputs of outputs 1..4 on each plane.
    QString routing() {
        const protocol::MatrixModel &m = session.model();
        QStringList video;
        QStringList audio;
        // The model keeps audio after the four video outputs, so route(4 + o) is output o's audio.
        // The row "A03{06!" sets route(7) to 6 and reads "0 0 0 0 / 0 0 6 0".
        for (int o = 1; o <= 4; ++o) {
            video << QString::number(m.route(o));
            audio << QString::number(m.route(4 + o));
        }
        return video.join(QLatin1Char(' ')) + QStringLiteral(" / ") + audio.join(QLatin1Char(' '));
    }

    // Counts writes equal to "*!" exactly, so only a query written on its own is counted.
    int queriesOnTheLine() const { return int(comm.writes().count(QByteArray("*!"))); }
};

// kStart lets a pending query go out. kZeros sets all eight entries to 0; each two digits are one
// entry, video outputs first.
const QString kStart = QStringLiteral("wait:150");
const QString kZeros = QStringLiteral("reply:A:0000000000000000");

} // namespace

class TestMatrixSession : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsOnlyFacts_data();
    void modelFollowsOnlyFacts();
    void everyChangeIsAnnouncedWhoeverMadeIt();
    void unreachableServerIsReportedOnceAndAskedAgain();
    void serverAnswersToQueriesReachTheModel();
};

// Each row gives a script of steps, the expected routing, the number of "*!" writes and whether
// the link ends up.
void TestMatrixSession::modelFollowsOnlyFacts_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("routing");
    QTest::addColumn<int>("queries");
    QTest::addColumn<bool>("linkUp");

    // Sixteen digits fill both planes: 01 02 03 04 are video, and 00 07 00 00 are audio.
    QTest::newRow("the opened port is read back, both planes")
        << QStringList{kStart, "reply:A:0102030400070000"} << "1 2 3 4 / 0 7 0 0" << 1 << true;
    // Eight digits give one value per output, and each value goes to both planes.
    QTest::newRow("one number per output fills both planes")
        << QStringList{kStart, "reply:A:05060708"} << "5 6 7 8 / 5 6 7 8" << 1 << true;
    QTest::newRow("a switch that was written")
        << QStringList{kStart, kZeros, "send:A02<05!"} << "0 5 0 0 / 0 5 0 0" << 1 << true;
    QTest::newRow("an audio-only switch")
        << QStringList{kStart, kZeros, "send:A03{06!"} << "0 0 0 0 / 0 0 6 0" << 1 << true;
    QTest::newRow("a switch while the port is lost changes nothing")
        << QStringList{kStart, kZeros, "lose", "send:A02<05!"} << "0 0 0 0 / 0 0 0 0" << 1 << false;
    QTest::newRow("a relayed switch")
        << QStringList{kStart, kZeros, "relay:A01<07!"} << "7 0 0 0 / 7 0 0 0" << 1 << true;
    QTest::newRow("a status reply replaces what was believed")
        << QStringList{kStart, kZeros, "send:A01<05!", "reply:A:0000000300000003"}
        << "0 0 0 3 / 0 0 0 3" << 1 << true;
    // Two recalls before kStart share one query; the other counted query is the one sent on
    // opening.
    QTest::newRow("a preset recall is followed by one query for two commands")
        << QStringList{kStart, kZeros, "send:APL03!", "send:APL04!", kStart} << "0 0 0 0 / 0 0 0 0"
        << 2 << true;
    // Each pair of escaped bytes is output then input: #001#002 puts output 1 on input 2, and
    // #003#004 puts output 3 on input 4.
    QTest::newRow("a multi-switch is applied, then confirmed")
        << QStringList{kStart, kZeros, "send:A#001#002#003#004#", kStart} << "2 0 4 0 / 2 0 4 0"
        << 2 << true;
    // The second recall's query is held back while the first has had no answer, even across two
    // further waits.
    QTest::newRow("no second query while one waits for its answer")
        << QStringList{kStart, kZeros, "send:APL01!", kStart, "send:APL02!", kStart, kStart}
        << "0 0 0 0 / 0 0 0 0" << 2 << true;
    QTest::newRow("the answer lets the waiting request go")
        << QStringList{kStart, kZeros, "send:APL01!", kStart, "send:APL02!", kStart, kZeros, kStart}
        << "0 0 0 0 / 0 0 0 0" << 3 << true;
    QTest::newRow("an unanswered query does not block the next for long")
        << QStringList{kStart, "send:APL01!",
                       QStringLiteral("wait:%1").arg(ReadBack::kAnswerWaitMs), kStart}
        << "0 0 0 0 / 0 0 0 0" << 2 << true;
    QTest::newRow("a relay client's query serves as ours")
        << QStringList{kStart, kZeros, "send:APL01!", "relay:*!", kStart} << "0 0 0 0 / 0 0 0 0"
        << 2 << true;
    QTest::newRow("a port back after a loss is read back")
        << QStringList{kStart, kZeros, "lose", "back", kStart, "reply:A:0808080801010101"}
        << "8 8 8 8 / 1 1 1 1" << 2 << true;
    // The reply answers a query sent before the switch, so output 1 keeps input 5 while output 4
    // takes input 3 from the reply.
    QTest::newRow("an answer to a query sent before a switch keeps the switch")
        << QStringList{kStart, kZeros, "relay:*!", "send:A01<05!", "reply:A:0000000300000003"}
        << "5 0 0 3 / 5 0 0 3" << 2 << true;
    // The first answer keeps both later switches. The second answer sets output 1's video to 5 and
    // keeps the audio switch that followed its own query, output 2 on input 6.
    QTest::newRow("each answer keeps what followed its own query")
        << QStringList{kStart,         kZeros,         "relay:*!",
                       "send:A01[05!", "relay:*!",     "send:A02{06!",
                       "reply:A:0000000000000000",     "reply:A:0500000000000000"}
        << "5 0 0 0 / 0 6 0 0" << 3 << true;
    // No query is outstanding, so the reply overwrites the written switch on output 1 completely;
    // compare the row above that sent "*!" first.
    QTest::newRow("an answer nobody asked for stands as it is")
        << QStringList{kStart, kZeros, "send:A01<05!", "reply:A:0000000300000003"}
        << "0 0 0 3 / 0 0 0 3" << 1 << true;
    QTest::newRow("a query wanted while the port is lost goes when it is back")
        << QStringList{kStart, kZeros, "lose", "send:APL02!", kStart} << "0 0 0 0 / 0 0 0 0" << 1
        << false;
}

// Each data row gets a fresh Rig, so no state carries over between rows.
void TestMatrixSession::modelFollowsOnlyFacts() {
    QFETCH(QStringList, script);
    QFETCH(QString, routing);
    QFETCH(int, queries);
    QFETCH(bool, linkUp);
    Rig rig;
    for (const QString &s : script)
        rig.step(s);
    QCOMPARE(rig.routing(), routing);
    QCOMPARE(rig.queriesOnTheLine(), queries);
    QCOMPARE(rig.session.model().linkUp(), linkUp);
}

void TestMatrixSession::everyChangeIsAnnouncedWhoeverMadeIt() {
    Rig rig;
    rig.step(kStart);
    rig.step(kZeros);
    // The spies start after kZeros, so the opening read-back is not counted.
    QSignalSpy entries(&rig.session.model(), &protocol::MatrixModel::routeEntryChanged);
    QSignalSpy states(&rig.session.model(), &protocol::MatrixModel::routeStateChanged);
    rig.step("relay:A04<02!");
    QCOMPARE(states.count(), 1);
    // A switch on both planes gives one state signal and two entry signals; the video-only "["
    // switch below adds one entry.
    QCOMPARE(entries.count(), 2); // both planes of output 4
    rig.step("send:A04[03!");
    QCOMPARE(states.count(), 2);
    QCOMPARE(entries.count(), 3);
    // Nothing that did not leave is announced.
    rig.step("lose");
    // The port is lost, so this command changes no state, though it still appears in the sent log.
    rig.step("send:A01<01!");
    QCOMPARE(states.count(), 2);
    // A sent line tells whether it left.
    QVERIFY(!rig.session.log().lastSentDelivered());
    QCOMPARE(rig.session.log().sent().last(), QStringLiteral("A01<01!"));
}

void TestMatrixSession::unreachableServerIsReportedOnceAndAskedAgain() {
    Rig rig(false);
    protocol::MatrixModel &model = rig.session.model();
    // Before any attempt to connect, a server rig reports the link up, named after the server.
    QVERIFY(model.linkUp());
    QCOMPARE(model.linkName(), QStringLiteral("127.0.0.1"));
    QSignalSpy link(&model, &protocol::MatrixModel::linkChanged);

    rig.tcp.connectResult = false;
    rig.session.dispatcher().SendCommand(QStringLiteral("A01<02!"), false);
    rig.session.dispatcher().SendCommand(QStringLiteral("A02<02!"), false);
    QVERIFY(!rig.session.log().lastSentDelivered());
    // Two failed sends change the link once, not once per command.
    QCOMPARE(link.count(), 1);
    QVERIFY(!model.linkUp());
    QCOMPARE(model.route(1), quint8(0));

    // Asked again in the background, without a line in the sent log; still away.
    const int lines = int(rig.session.log().sent().size());
    rig.timers.advance(protocol::Dispatcher::kReopenMs);
    QVERIFY(!model.linkUp());
    QCOMPARE(link.count(), 1);
    // Back: up again, and its answer brings the routing.
    rig.tcp.connectResult = true;
    // The answer is set before the retry that succeeds, so the query sent on reconnect sets output
    // 4 to input 6 without any line entering the sent log.
    rig.tcp.answer = "A:03040506";
    rig.timers.advance(protocol::Dispatcher::kReopenMs);
    QVERIFY(model.linkUp());
    QCOMPARE(link.count(), 2);
    QCOMPARE(model.route(4), quint8(6));
    QCOMPARE(rig.session.log().sent().size(), lines);

    // Delivered commands count from now on.
    rig.session.dispatcher().SendCommand(QStringLiteral("A01<02!"), false);
    QVERIFY(rig.session.log().lastSentDelivered());
    QCOMPARE(model.route(1), quint8(2));
}

void TestMatrixSession::serverAnswersToQueriesReachTheModel() {
    Rig rig(false);
    rig.tcp.answer = "A:0102030400000000";
    rig.session.readBack().request();
    // After kCoalesceMs the request is sent as one "*!" to the server, and the answer is logged
    // and applied to the model.
    rig.timers.advance(ReadBack::kCoalesceMs);
    QCOMPARE(rig.tcp.sent, QList<QByteArray>{"*!"});
    QCOMPARE(rig.session.log().received(), QStringList{"A:0102030400000000"});
    QCOMPARE(rig.routing(), QStringLiteral("1 2 3 4 / 0 0 0 0"));
}

QTEST_GUILESS_MAIN(TestMatrixSession)
#include "tst_matrixsession.moc"
