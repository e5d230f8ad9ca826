// One truth on every interface, end to end: a simulated switcher on a pseudo-terminal behind a
// session as `matrixctl serve` builds it (the real serial port and the matrix control, router and
// web servers on 127.0.0.1), with a relay client, a router client and a web page as other
// programs would be.
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "router/routerserver.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QMap>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace {

// Everything shows up within this time, or the test fails.
constexpr int kWithinMs = 1000;

// A router control client: keeps the routing its server tells it, block by block.
struct RouterClient {
    QTcpSocket socket;
    QByteArray stream;
    QMap<int, int> routing; // protocol output -> protocol input
    bool sawDump = false;

    explicit RouterClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            stream += socket.readAll();
            for (;;) {
                const qsizetype end = stream.indexOf("\n\n");
                if (end < 0)
                    break;
                const QList<QByteArray> lines = stream.left(end).split('\n');
                stream.remove(0, end + 2);
                if (lines.value(0) == "END PRELUDE:")
                    sawDump = true;
                if (lines.value(0) != "VIDEO OUTPUT ROUTING:")
                    continue;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QList<QByteArray> pair = lines.at(i).split(' ');
                    if (pair.size() == 2)
                        routing[pair.at(0).toInt()] = pair.at(1).toInt();
                }
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

// A read-only web page: the last state pushed to it.
struct WebPage {
    QWebSocket socket;
    QJsonObject state;

    explicit WebPage(quint16 port) : socket(QStringLiteral("http://127.0.0.1:%1").arg(port)) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value(QLatin1String("type")).toString() == QLatin1String("state"))
                state = o;
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    }
    int video(int output) const {
        return state.value(QLatin1String("video")).toArray().at(output - 1).toInt(-1);
    }
    int audio(int output) const {
        return state.value(QLatin1String("audio")).toArray().at(output - 1).toInt(-1);
    }
};

// One request to the matrix control server, read until it closes.
QByteArray relayExchange(quint16 port, const QByteArray &request) {
    QTcpSocket socket;
    QByteArray reply;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return closed; }, 10000))
        return "<no answer>";
    return reply;
}

} // namespace

class TestOneTruth : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void routesAlreadyOnTheSwitcherReachEveryInterface();
    void relayedChangesReachPagesAndPanelsAndStatusIsTheSwitchers();
    void requestsWhileThePortIsAwayAreNeverAnsweredAsSent();

private:
    std::unique_ptr<simulator::SimulatorPty> m_sim;
    // The port is opened through a link of our own: a pseudo-terminal's number is given to the
    // next one opened (by a test running beside this one), and a removed link stays away.
    QTemporaryDir m_dir;
    QString m_link;
    settings::SystemData m_data;
    std::unique_ptr<protocol::QtSerialPort> m_comm;
    std::unique_ptr<protocol::QtTcpClient> m_tcp;
    std::unique_ptr<session::MatrixSession> m_session;
    quint16 m_relayPort = 0;
    quint16 m_routerPort = 0;
    quint16 m_webPort = 0;
};

void TestOneTruth::init() {
    // A 16 x 16 switcher that already has output 5 on input 3 and output 8 on input 7.
    m_sim = std::make_unique<simulator::SimulatorPty>(QStringLiteral("AV-16x16"), QLatin1Char('A'));
    m_sim->simulator().feed("A05<03!A08<07!");
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));

    m_data = settings::SystemData();
    m_data.UseRS232 = true;
    m_comm = std::make_unique<protocol::QtSerialPort>();
    m_tcp = std::make_unique<protocol::QtTcpClient>();
    m_session = std::make_unique<session::MatrixSession>(m_data, *m_comm, *m_tcp);
    m_session->model().ApplyMtrxKind(QStringLiteral("AV-16x16"));
    m_session->model().setDeviceId(QStringLiteral("A"));

    protocol::RelayServer &relay = m_session->relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    QVERIFY(relay.UpdateServerState(true));
    m_relayPort = relay.serverPort();

    router::RouterServer &router = m_session->router();
    router.setListenAddress(QHostAddress::LocalHost);
    router.setPort(0);
    QVERIFY(router.setActive(true));
    m_routerPort = router.serverPort();

    web::WebRemoteOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.codeHash = web::HashAccessCode(QStringLiteral("4711-lectern"), 10);
    options.readOnlyWithoutCode = true;
    QVERIFY(m_session->web().start(options));
    m_webPort = m_session->web().serverPort();

    m_link = m_dir.filePath(QStringLiteral("switcher"));
    QFile::remove(m_link);
    QVERIFY(QFile::link(m_sim->devicePath(), m_link));
    QVERIFY(m_session->dispatcher().OpenPort(m_link, 9600));
}

void TestOneTruth::cleanup() {
    m_session.reset();
    m_comm.reset();
    m_tcp.reset();
    m_sim.reset();
}

void TestOneTruth::routesAlreadyOnTheSwitcherReachEveryInterface() {
    // Connected at once, before the switcher has answered the read-back of the opened port.
    RouterClient panel(m_routerPort);
    WebPage page(m_webPort);
    // Protocol numbering counts from 0: output 5 on input 3 is "4 2".
    QVERIFY2(
        QTest::qWaitFor([&] { return panel.routing.value(4) == 2 && panel.routing.value(7) == 6; },
                        kWithinMs),
        qPrintable(QString::fromLatin1(panel.stream)));
    QVERIFY(panel.sawDump);
    QVERIFY(QTest::qWaitFor([&] { return page.video(5) == 3 && page.video(8) == 7; }, kWithinMs));
    QCOMPARE(page.audio(5), 3);
    QCOMPARE(m_session->model().route(5), quint8(3));
    QCOMPARE(m_session->model().route(16 + 8), quint8(7));

    // A client that connects later has them in its first dump.
    RouterClient late(m_routerPort);
    QVERIFY(QTest::qWaitFor([&] { return late.sawDump; }, kWithinMs));
    QCOMPARE(late.routing.value(4), 2);
    QCOMPARE(late.routing.value(7), 6);
}

void TestOneTruth::relayedChangesReachPagesAndPanelsAndStatusIsTheSwitchers() {
    RouterClient panel(m_routerPort);
    WebPage page(m_webPort);
    QVERIFY(QTest::qWaitFor([&] { return page.video(5) == 3 && panel.sawDump; }, kWithinMs));

    // Another copy switches through the matrix control server: the line carries the command,
    // and every interface shows it.
    QByteArray line;
    connect(m_sim.get(), &simulator::SimulatorPty::bytesReceived,
            [&line](const QByteArray &b) { line += b; });
    relayExchange(m_relayPort, "A01<07!");
    QVERIFY(QTest::qWaitFor([&] { return line.contains("A01<07!"); }, kWithinMs));
    QVERIFY(QTest::qWaitFor([&] { return page.video(1) == 7 && panel.routing.value(0) == 6; },
                            kWithinMs));

    // An audio-only switch, then the status through the server: the switcher's own answer, not
    // one query behind and with its audio plane.
    relayExchange(m_relayPort, "A02{09!");
    QVERIFY(QTest::qWaitFor([&] { return page.audio(2) == 9; }, kWithinMs));
    QCOMPARE(page.video(2), 0);
    QCOMPARE(relayExchange(m_relayPort, "*!"), m_sim->simulator().statusReply());

    // An output switched off through the server reaches the page, and the panel is told.
    relayExchange(m_relayPort, "A05<00!");
    QVERIFY(QTest::qWaitFor([&] { return page.video(5) == 0; }, kWithinMs));
    QCOMPARE(m_sim->simulator().video(5), 0);
}

void TestOneTruth::requestsWhileThePortIsAwayAreNeverAnsweredAsSent() {
    WebPage page(m_webPort);
    QVERIFY(QTest::qWaitFor([&] { return page.video(5) == 3; }, kWithinMs));
    // The adapter is pulled: the link goes down at once.
    QVERIFY(QFile::remove(m_link));
    m_sim->unplug();
    QVERIFY(QTest::qWaitFor([&] { return !m_session->model().linkUp(); }, 5000));
    // A relay client's command waits for the port, which does not return: no reply at all.
    QCOMPARE(relayExchange(m_relayPort, "A01<04!"), QByteArray());
    QCOMPARE(m_session->model().route(1), quint8(0));
    QCOMPARE(page.video(1), 0);
}

QTEST_GUILESS_MAIN(TestOneTruth)
#include "tst_onetruth.moc"
