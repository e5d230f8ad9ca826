/*
 * Drives a protocol dispatcher against fake serial, TCP and timer components and checks what
 * reaches each of them. Commands enter through SendCommand and are recorded in the traffic log
 * first. They then go out as bytes to the serial port or over a short TCP exchange, chosen by the
 * UseRS232 setting read at each call. Port opening, failure messages, loss detection with timed
 * reopen attempts, and closing are checked through the dispatcher's signals, its state queries and
 * the calls the fakes record. Each test builds its own Rig, so no state carries over between
 * tests.
 */
#include "protocol/dispatcher.h"
#include "protocol/trafficlog.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"

#include <QSignalSpy>
#include <QTest>

using protocol::Dispatcher;
using protocol::TrafficLog;
using testsupport::FakeSerialPort;
using testsupport::FakeTcpClient;
using testsupport::FakeTimers;

namespace {
// One dispatcher over fakes; serial mode with the port open unless a test changes it.
struct Rig {
    settings::SystemData data;
    TrafficLog log;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    FakeTimers timers;
    // Members are constructed in declaration order, so the dispatcher, declared last, receives
    // references to settings, log and fakes that already exist; moving it above them would hand it
    // unconstructed objects. The fake timers let tests advance time by hand.
    Dispatcher dispatcher{data, log, comm, tcp, nullptr, &timers};

    explicit Rig(bool serial = true) {
        data.UseRS232 = serial;
        // Language 0 selects the English failure texts that the expected messages below assume, as
        // the language rows of the failure test show.
        data.Language = 0;
        if (serial)
            dispatcher.OpenComm(0, 9600);
        // Clearing the recorded calls after the constructor's opening lets each test compare only
        // the calls its own steps cause.
        comm.calls.clear();
    }
};
} // namespace

// QtTest runs every private slot as a test; a slot whose name ends in _data supplies the rows that
// the slot of the same name without that suffix reads with QFETCH.
class TestDispatcher : public QObject {
    Q_OBJECT
private slots:
    void sendCommandLogsThenSendsBytes_data();
    void sendCommandLogsThenSendsBytes();
    void modeIsReadForEveryCommand();
    void openCommNamesThePortAndSetsFlags();
    void openCommFailureAnnouncesMessageInCurrentLanguage_data();
    void openCommFailureAnnouncesMessageInCurrentLanguage();
    void openCommDoesNothingInNetworkMode();
    void reopeningWithNewRateClosesFirst();
    void commandsAfterFailedOpenAreLoggedNotWritten();
    void longRequestsAreWrittenInPiecesInOrder_data();
    void longRequestsAreWrittenInPiecesInOrder();
    void closedPortRefusesQuietly();
    void networkSendConnectsSendsAndDisconnects();
    void unreachableServerSendsNothingAndIsAnnounced();
    void lostPortIsAnnouncedAtOnceAndTriedAgainUntilBack();
    void lostPortWaitsInNetworkModeAndAnExplicitOpenEndsTheLoss();
    void openFailureKeepsTheComponentsReason();
    void closePortClosesAndEndsALoss();
};

void TestDispatcher::sendCommandLogsThenSendsBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hexFlag");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QByteArray>("bytes");

    // Logging sees the text before escapes are decoded: "#13" is logged as typed but sent as the
    // single byte 13, a carriage return.
    QTest::newRow("escape decoded after logging")
        << "abc#13" << false << "abc#13" << QByteArray("abc\r");
    // With the hex flag each byte is logged as '$' and two hex digits, e.g. 'A' as $41, while the
    // bytes themselves go out unchanged, '#' included.
    QTest::newRow("hex flag: dump logged, no decoding")
        << QString::fromLatin1("A\x01\x02#", 4) << true << "$41$01$02$23"
        << QByteArray("A\x01\x02#", 4);
    // "#1" decodes to the byte 1, and the trailing '#' with no digits after it is sent as it
    // stands.
    QTest::newRow("multi switch port 35 then a digit decodes as escape")
        << QString::fromLatin1("A#1#", 4) << false << QString::fromLatin1("A#1#", 4)
        << QByteArray("A\x01#", 3);
    // The explicit length 4 matters here: without it the zero character would end the literal and
    // the row would test a shorter string.
    QTest::newRow("zero character becomes a zero byte")
        << QString::fromLatin1("A\x00\x01#", 4) << true << "$41$00$01$23"
        << QByteArray("A\x00\x01#", 4);
    // A character wider than one byte is replaced by a single '?' byte, not by several encoded
    // bytes.
    QTest::newRow("character beyond one byte becomes '?'")
        << QStringLiteral("*\u4e2d!") << false << QStringLiteral("*\u4e2d!") << QByteArray("*?!");
}

void TestDispatcher::sendCommandLogsThenSendsBytes() {
    QFETCH(QString, text);
    QFETCH(bool, hexFlag);
    QFETCH(QString, logLine);
    QFETCH(QByteArray, bytes);
    Rig serial;
    // Each row runs first in serial mode and then in network mode; both must log the same line and
    // send the same bytes.
    serial.dispatcher.SendCommand(text, hexFlag);
    QCOMPARE(serial.log.sent(), QStringList{logLine});
    QCOMPARE(serial.comm.writes(), QList<QByteArray>{bytes});

    Rig network(false);
    // Network mode needs a server name; with a blank one nothing is sent, as the
    // unreachable-server test shows.
    network.dispatcher.setServerName(QStringLiteral("10.0.0.5"));
    network.dispatcher.SendCommand(text, hexFlag);
    QCOMPARE(network.log.sent(), QStringList{logLine});
    QCOMPARE(network.tcp.sent, QList<QByteArray>{bytes});
}

void TestDispatcher::modeIsReadForEveryCommand() {
    Rig rig;
    rig.dispatcher.setServerName(QStringLiteral("10.0.0.5"));
    rig.dispatcher.SendCommand(QStringLiteral("*!"), false);
    // UseRS232 changes between commands without any call on the dispatcher, so each command must
    // read the mode again; the middle command goes over TCP and the other two to the port.
    rig.data.UseRS232 = false;
    rig.dispatcher.SendCommand(QStringLiteral("*?!"), false);
    rig.data.UseRS232 = true;
    rig.dispatcher.SendCommand(QStringLiteral("*A!"), false);
    QCOMPARE(rig.comm.writes(), (QList<QByteArray>{"*!", "*A!"}));
    QCOMPARE(rig.tcp.sent, QList<QByteArray>{"*?!"});
    // Choosing network mode does not close the port or change the flags.
    QVERIFY(rig.comm.open);
    QVERIFY(rig.dispatcher.portOpen());
}

void TestDispatcher::openCommNamesThePortAndSetsFlags() {
    settings::SystemData data;
    data.UseRS232 = true;
    TrafficLog log;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    // Built by hand instead of with Rig so the port has never been opened; serialReady is already
    // true here, so it does not mean the port is open.
    Dispatcher dispatcher(data, log, comm, tcp);
    QVERIFY(!dispatcher.portOpen());
    QVERIFY(dispatcher.serialReady());
    QSignalSpy name(&dispatcher, &Dispatcher::portNameChanged);
    QSignalSpy failed(&dispatcher, &Dispatcher::commOpenFailed);
    // Port index 2 becomes the name "COM3", one more than the index, and the port is stopped
    // before it is started even though it was never open.
    dispatcher.OpenComm(2, 19200);
    QCOMPARE(name.count(), 1);
    QCOMPARE(name.at(0).at(0).toString(), QStringLiteral("COM3"));
    QCOMPARE(comm.commName, QStringLiteral("COM3"));
    QCOMPARE(comm.baudRate, 19200u);
    QCOMPARE(comm.calls, (QStringList{"StopComm", "StartComm"}));
    QVERIFY(dispatcher.portOpen());
    QVERIFY(dispatcher.serialReady());
    QCOMPARE(failed.count(), 0);
}

void TestDispatcher::openCommFailureAnnouncesMessageInCurrentLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("startResult");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");

    QTest::newRow("English, cannot open") << 0 << -1 << false << "Can't open Comm Port: COM5"
                                          << "Error";
    // startResult 0, -1 and -2 and a throwing driver all lead to the same message and caption.
    QTest::newRow("English, already open counts as failure")
        << 0 << 0 << false << "Can't open Comm Port: COM5"
        << "Error";
    QTest::newRow("English, not a serial device")
        << 0 << -2 << false << "Can't open Comm Port: COM5"
        << "Error";
    QTest::newRow("English, driver throws") << 0 << 1 << true << "Can't open Comm Port: COM5"
                                            << "Error";
    // Language 1 switches both message and caption; the port name is appended unchanged.
    QTest::newRow("Chinese Simplified")
        << 1 << -1 << false << QStringLiteral("无法打开串口: COM5") << QStringLiteral("错误");
}

void TestDispatcher::openCommFailureAnnouncesMessageInCurrentLanguage() {
    QFETCH(int, language);
    QFETCH(int, startResult);
    QFETCH(bool, throws);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    Rig rig;
    rig.data.Language = static_cast<qint8>(language);
    // Stopping the fake first undoes the opening done in the Rig constructor, so each row starts
    // from a closed port.
    rig.comm.StopComm();
    rig.comm.startResult = startResult;
    rig.comm.throwOnStart = throws;
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    QSignalSpy name(&rig.dispatcher, &Dispatcher::portNameChanged);
    // Index 4 gives COM5, the name in every expected message.
    rig.dispatcher.OpenComm(4, 9600);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QCOMPARE(failed.at(0).at(1).toString(), caption);
    // The status bar still shows the port name.
    QCOMPARE(name.count(), 1);
    // After a failed opening both flags are false, unlike before any opening, where serialReady is
    // true.
    QVERIFY(!rig.dispatcher.portOpen());
    QVERIFY(!rig.dispatcher.serialReady());
}

void TestDispatcher::openCommDoesNothingInNetworkMode() {
    Rig rig(false);
    QSignalSpy name(&rig.dispatcher, &Dispatcher::portNameChanged);
    // In network mode OpenComm touches nothing: no name signal, no port calls, and the flags keep
    // their initial values.
    rig.dispatcher.OpenComm(0, 9600);
    QCOMPARE(name.count(), 0);
    QVERIFY(rig.comm.calls.isEmpty());
    QVERIFY(!rig.dispatcher.portOpen());
    QVERIFY(rig.dispatcher.serialReady());
}

void TestDispatcher::reopeningWithNewRateClosesFirst() {
    Rig rig;
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    // Reopening a port that is already open stops it and starts it again at the new rate.
    rig.dispatcher.OpenComm(0, 4800);
    QCOMPARE(rig.comm.calls, (QStringList{"StopComm", "StartComm"}));
    QCOMPARE(rig.comm.baudRate, 4800u);
    QVERIFY(rig.dispatcher.portOpen());
    // Each failed opening below emits commOpenFailed again; repeated failures are not merged into
    // one report.
    rig.comm.startResult = -1;
    rig.dispatcher.OpenComm(0, 19200);
    QCOMPARE(failed.count(), 1);
    rig.dispatcher.OpenComm(0, 9600);
    QCOMPARE(failed.count(), 2);
}

void TestDispatcher::commandsAfterFailedOpenAreLoggedNotWritten() {
    Rig rig;
    rig.comm.startResult = -1;
    // After a failed opening at index 7 the next command is still logged but written nowhere.
    rig.dispatcher.OpenComm(7, 9600);
    rig.dispatcher.SendCommand(QStringLiteral("*01<02!"), false);
    QCOMPARE(rig.log.sent(), QStringList{"*01<02!"});
    QVERIFY(rig.comm.writes().isEmpty());
    // A later successful opening lets commands through again.
    rig.comm.startResult = 1;
    rig.dispatcher.OpenComm(7, 9600);
    rig.dispatcher.SendCommand(QStringLiteral("*01<02!"), false);
    QCOMPARE(rig.comm.writes(), QList<QByteArray>{"*01<02!"});
    // The adapter goes away: the port no longer counts as open; writes are refused quietly.
    rig.comm.open = false;
    QVERIFY(!rig.dispatcher.portOpen());
    rig.dispatcher.SendCommand(QStringLiteral("*!"), false);
    QCOMPARE(rig.comm.writes().size(), 1);
}

void TestDispatcher::longRequestsAreWrittenInPiecesInOrder_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("4096") << 4096 << QList<int>{4096};
    QTest::newRow("4097") << 4097 << QList<int>{4096, 1};
    QTest::newRow("8192") << 8192 << QList<int>{4096, 4096};
    // Requests are split into pieces of at most 4096 bytes: 10000 = 4096 + 4096 + 1808, while
    // exactly 4096 stays one piece.
    QTest::newRow("10000") << 10000 << QList<int>{4096, 4096, 1808};
}

void TestDispatcher::longRequestsAreWrittenInPiecesInOrder() {
    QFETCH(int, size);
    QFETCH(QList<int>, pieces);
    Rig rig;
    QByteArray request(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        request[i] = static_cast<char>(i * 7);
    // SendSerial takes raw bytes, bypassing the logging and escape decoding of SendCommand.
    rig.dispatcher.SendSerial(request);
    QList<int> sizes;
    for (const QByteArray &w : rig.comm.writes())
        sizes << static_cast<int>(w.size());
    QCOMPARE(sizes, pieces);
    QCOMPARE(rig.comm.written(), request);
}

void TestDispatcher::closedPortRefusesQuietly() {
    // Network mode at start: the port was never opened, SerialReady is true, the relay forwards.
    Rig rig(false);
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    // Writing to a port that was never opened produces no write and no open-failure signal.
    rig.dispatcher.SendSerial("*01<02!");
    QVERIFY(rig.comm.writes().isEmpty());
    QCOMPARE(failed.count(), 0);
}

void TestDispatcher::networkSendConnectsSendsAndDisconnects() {
    Rig rig(false);
    // The spaces and tab around the name are trimmed before connecting, and port 64710 is appended
    // to the host.
    rig.dispatcher.setServerName(QStringLiteral("  matrix-server \t"));
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::tcpSendFailed);
    rig.dispatcher.SendCommand(QStringLiteral("*01<02!"), false);
    // Each command opens its own connection and closes it after sending, so no connection stays up
    // between commands.
    QCOMPARE(rig.tcp.calls, (QStringList{"Connect matrix-server:64710", "SendBuf", "Disconnect"}));
    QCOMPARE(rig.tcp.sent, QList<QByteArray>{"*01<02!"});
    QVERIFY(!rig.tcp.connected);
    QCOMPARE(failed.count(), 0);
}

void TestDispatcher::unreachableServerSendsNothingAndIsAnnounced() {
    Rig rig(false);
    rig.dispatcher.setServerName(QStringLiteral("10.1.2.3"));
    // connectResult false makes the fake's connect fail.
    rig.tcp.connectResult = false;
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::tcpSendFailed);
    QSignalSpy openFailed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    rig.dispatcher.SendCommand(QStringLiteral("A01<02!"), false);
    // Disconnect is called even after a failed connect; the command is still logged but marked
    // undelivered, and only tcpSendFailed is emitted, not the serial failure signal.
    QCOMPARE(rig.tcp.calls, (QStringList{"Connect 10.1.2.3:64710", "Disconnect"}));
    QVERIFY(rig.tcp.sent.isEmpty());
    QCOMPARE(rig.log.sent(), QStringList{"A01<02!"});
    QVERIFY(!rig.log.lastSentDelivered());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(openFailed.count(), 0);
    // A query, which waits for the server's answer without blocking, fails the same way.
    rig.dispatcher.SendCommand(QStringLiteral("*!"), false);
    // This query goes through a single Exchange call instead of the Connect, SendBuf and
    // Disconnect sequence.
    QCOMPARE(rig.tcp.calls.last(), QStringLiteral("Exchange 10.1.2.3:64710"));
    QVERIFY(rig.tcp.sent.isEmpty());
    QCOMPARE(failed.count(), 2);

    // No server set at all: not even a connection is tried, and a query is not counted as sent.
    rig.dispatcher.setServerName(QStringLiteral("  "));
    rig.tcp.calls.clear();
    rig.dispatcher.SendCommand(QStringLiteral("*!"), false);
    QVERIFY(rig.tcp.calls.isEmpty());
    QCOMPARE(rig.log.sent().last(), QStringLiteral("*!"));
    QVERIFY(!rig.log.lastSentDelivered());
    QCOMPARE(failed.count(), 3);
}

void TestDispatcher::lostPortIsAnnouncedAtOnceAndTriedAgainUntilBack() {
    Rig rig;
    // OpenPort takes a port name directly rather than an index; this name and rate are what the
    // reopen attempts reuse later.
    rig.dispatcher.OpenPort(QStringLiteral("/dev/ttyUSB0"), 19200);
    QSignalSpy lost(&rig.dispatcher, &Dispatcher::portLost);
    QSignalSpy restored(&rig.dispatcher, &Dispatcher::portRestored);
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    rig.comm.calls.clear();

    // lose makes the fake report a lost device with a reason; portLost carries the port name and
    // that reason.
    rig.comm.lose(QStringLiteral("the serial device went away"));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(lost.at(0).at(1).toString(), QStringLiteral("the serial device went away"));
    QVERIFY(rig.dispatcher.isPortLost());
    QVERIFY(!rig.dispatcher.portOpen());
    // A second report of the same loss says nothing new.
    rig.comm.lose();
    QCOMPARE(lost.count(), 1);

    // The device is still away: a silent attempt every two seconds.
    rig.comm.startResult = -1;
    // One millisecond short of the interval nothing is tried; at exactly kReopenMs the first
    // attempt stops and starts the port, and two more intervals bring the total to 3 StartComm
    // calls.
    rig.timers.advance(Dispatcher::kReopenMs - 1);
    QVERIFY(rig.comm.calls.isEmpty());
    rig.timers.advance(1);
    QCOMPARE(rig.comm.calls, (QStringList{"StopComm", "StartComm"}));
    rig.timers.advance(2 * Dispatcher::kReopenMs);
    QCOMPARE(rig.comm.calls.count(QStringLiteral("StartComm")), 3);
    // Failed attempts while lost emit no commOpenFailed, so the only announcement is the single
    // portLost.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(restored.count(), 0);

    // Plugged in again: the same port at the same rate, announced once; attempts end.
    rig.comm.startResult = 1;
    rig.timers.advance(Dispatcher::kReopenMs);
    QCOMPARE(restored.count(), 1);
    QCOMPARE(restored.at(0).at(0).toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(rig.comm.commName, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(rig.comm.baudRate, 19200u);
    QVERIFY(!rig.dispatcher.isPortLost());
    QVERIFY(rig.dispatcher.portOpen());
    QVERIFY(rig.dispatcher.serialReady());
    // The reopen timer is stopped once the port is back, leaving no active timers.
    QCOMPARE(rig.timers.activeCount(), 0);
    rig.dispatcher.SendCommand(QStringLiteral("A01<02!"), false);
    QCOMPARE(rig.comm.writes().back(), QByteArray("A01<02!"));
}

void TestDispatcher::lostPortWaitsInNetworkModeAndAnExplicitOpenEndsTheLoss() {
    Rig rig;
    QSignalSpy restored(&rig.dispatcher, &Dispatcher::portRestored);
    rig.comm.lose();
    rig.comm.calls.clear();
    // Network mode: no attempts, but they resume with serial mode.
    rig.data.UseRS232 = false;
    // With network mode chosen, timer ticks try nothing and the loss stays recorded; the first
    // tick after switching back to serial mode tries once.
    rig.timers.advance(3 * Dispatcher::kReopenMs);
    QVERIFY(rig.comm.calls.isEmpty());
    QVERIFY(rig.dispatcher.isPortLost());
    rig.data.UseRS232 = true;
    rig.comm.startResult = -1;
    rig.timers.advance(Dispatcher::kReopenMs);
    QCOMPARE(rig.comm.calls.count(QStringLiteral("StartComm")), 1);

    // The user opens a port that fails: an ordinary failure, no more attempts.
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    // An explicit opening ends the loss whatever its result; a failed one is reported as an
    // ordinary failure and no attempts follow.
    rig.dispatcher.OpenComm(2, 9600);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!rig.dispatcher.isPortLost());
    rig.comm.calls.clear();
    rig.timers.advance(3 * Dispatcher::kReopenMs);
    QVERIFY(rig.comm.calls.isEmpty());

    // Lost again, then the user's own opening succeeds: that is the way back too.
    rig.comm.startResult = 1;
    rig.dispatcher.OpenComm(2, 9600);
    rig.comm.lose();
    rig.dispatcher.OpenComm(2, 9600);
    // Only the last opening counts as a restore, because it ends a loss; the earlier loss was
    // ended by a failed opening, which emitted nothing, so the count is 1 and the name is COM3.
    QCOMPARE(restored.count(), 1);
    QCOMPARE(restored.at(0).at(0).toString(), QStringLiteral("COM3"));
    QVERIFY(!rig.dispatcher.isPortLost());
}

void TestDispatcher::openFailureKeepsTheComponentsReason() {
    Rig rig;
    QSignalSpy failed(&rig.dispatcher, &Dispatcher::commOpenFailed);
    rig.comm.startResult = -1;
    // The fake's error names a different device than the one requested; the expected message below
    // is built from the requested "COM3", language 0 and that error, so the message keeps the
    // component's kind and detail with the requested name.
    rig.comm.openError = {protocol::SerialFailure::Busy, QStringLiteral("/dev/ttyUSB0"),
                          QStringLiteral("Device or resource busy")};
    QVERIFY(!rig.dispatcher.OpenPort(QStringLiteral("COM3"), 9600));
    QVERIFY(rig.dispatcher.openFailed());
    QCOMPARE(int(rig.dispatcher.openError().kind), int(protocol::SerialFailure::Busy));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             protocol::CommOpenFailureMessage(0, QStringLiteral("COM3"), rig.comm.openError));
    // An opening that succeeds forgets it.
    rig.comm.startResult = 1;
    // A successful OpenPort clears openFailed and resets the stored error kind to None.
    QVERIFY(rig.dispatcher.OpenPort(QStringLiteral("COM3"), 9600));
    QVERIFY(!rig.dispatcher.openFailed());
    QCOMPARE(int(rig.dispatcher.openError().kind), int(protocol::SerialFailure::None));
}

void TestDispatcher::closePortClosesAndEndsALoss() {
    Rig rig;
    QSignalSpy link(&rig.dispatcher, &Dispatcher::linkChanged);
    QVERIFY(rig.dispatcher.portOpen());
    // ClosePort only stops the port, never starts it, and emits linkChanged once with false.
    rig.dispatcher.ClosePort();
    QVERIFY(!rig.comm.isOpen());
    QCOMPARE(rig.comm.calls, QStringList{QStringLiteral("StopComm")});
    QVERIFY(!rig.dispatcher.portOpen());
    QVERIFY(!rig.dispatcher.serialReady());
    QCOMPARE(link.count(), 1);
    QVERIFY(!link.at(0).at(0).toBool());

    // A lost port is not tried again once closed, also when serial mode stays chosen.
    QVERIFY(rig.dispatcher.OpenPort(QStringLiteral("COM1"), 9600));
    rig.comm.lose();
    QVERIFY(rig.dispatcher.isPortLost());
    // Closing during a loss clears the loss, and no reopen attempts follow even though UseRS232 is
    // still true.
    rig.dispatcher.ClosePort();
    QVERIFY(!rig.dispatcher.isPortLost());
    rig.comm.calls.clear();
    rig.timers.advance(5 * Dispatcher::kReopenMs);
    QVERIFY(rig.comm.calls.isEmpty());
}

// QTEST_MAIN supplies main and runs the test class; the moc include after it provides the
// meta-object code that the Q_OBJECT class declared in this .cpp file needs.
QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
