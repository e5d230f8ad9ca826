// The audit trail end to end: each origin acts through its own interface on 127.0.0.1 (or its
// own object), and the session writes who it was, what it did and whether it reached the line.
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "protocol/auditlog.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "support/presetrows.h"
#include "support/spinuntil.h"
#include "ui/crosspointpage.h"
#include "ui/presetpage.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using protocol::AuditAction;
using protocol::AuditEvent;
using protocol::AuditOrigin;
using protocol::AuditResult;
using testsupport::spinUntil;

namespace {

// A session in serial mode over a fake port: an AV-8x4 switcher at address A, its trail in a
// folder of its own.
struct Rig {
    // Holds the audit folder, which is removed together with the Rig.
    QTemporaryDir dir;
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    testsupport::FakeTimers timers;
    session::MatrixSession session{data, comm, tcp, nullptr, &timers};

    Rig() {
        // Serial mode routes commands through the fake serial port.
        data.UseRS232 = true;
        session.setAuditFolder(dir.path());
        session.readBack().setEnabled(false);
        session.model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        // The port is opened before any test step, so sends find the link up unless a test breaks
        // it.
        session.dispatcher().OpenComm(0, 9600);
    }
    // Reads back every entry written to the folder, with default options.
    QList<AuditEvent> events() { return protocol::ReadAuditLog(dir.path(), {}); }
};

// One line per event, who, what and result between bars, the form every expected string below
// uses.
QString show(const AuditEvent &e) {
    return protocol::AuditWho(e) + QStringLiteral(" | ") + protocol::AuditWhat(e) +
           QStringLiteral(" | ") + protocol::AuditResultText(e);
}

QStringList shown(const QList<AuditEvent> &events) {
    QStringList list;
    for (const AuditEvent &e : events)
        list << show(e);
    return list;
}

} // namespace

class TestAuditTrail : public QObject {
    Q_OBJECT
private slots:
    void theWindowsSwitchesAreTracedAndQueriesAreNot();
    void aLinkDownIsWrittenAsNotSent();
    void routerClientsAreNamedByAddress();
    void relayClientsAreNamedByAddress();
    void scheduleRowsNameTheirFileAndRow();
    void webSessionsAreNamedWithoutTheirToken();
    void theWindowsPagesNameTheirPresetsAndLocks();
};

void TestAuditTrail::theWindowsSwitchesAreTracedAndQueriesAreNot() {
    Rig rig;
    // A query such as *! is sent but leaves no trail entry, so the switch that follows is the only
    // one.
    rig.session.dispatcher().SendCommand(QStringLiteral("*!"), false);
    rig.session.dispatcher().SendCommand(QStringLiteral("A02<03!"), false);
    const QList<AuditEvent> events = rig.events();
    // A02<03! names output 2 and input 3, traced as 3→2, input first.
    QCOMPARE(shown(events), QStringList{QStringLiteral("window | switch 3→2 | sent")});
    QCOMPARE(events.first().command, QStringLiteral("A02<03!"));
    // The timestamp must be set and not left at zero.
    QVERIFY(events.first().timeMs > 0);
}

void TestAuditTrail::aLinkDownIsWrittenAsNotSent() {
    Rig rig;
    // A failing start and a lost link make the send fail; the trail still records the switch,
    // marked not sent with its reason.
    rig.comm.startResult = -1;
    rig.comm.lose();
    rig.session.dispatcher().SendCommand(QStringLiteral("A02<03!"), false);
    QCOMPARE(shown(rig.events()),
             QStringList{QStringLiteral("window | switch 3→2 | not-sent: link down")});
}

void TestAuditTrail::routerClientsAreNamedByAddress() {
    Rig rig;
    router::RouterServer &server = rig.session.router();
    // The port name files go into the temporary folder, so anything the server writes stays inside
    // it.
    server.setPortNameFiles(rig.dir.filePath(QStringLiteral("in.txt")),
                            rig.dir.filePath(QStringLiteral("out.txt")));
    server.setListenAddress(QHostAddress::LocalHost);
    server.setPort(0);
    QVERIFY(server.setActive(true));
    // Output 2 is the window's: a client may not switch it.
    QVERIFY(rig.session.locks().lock(2, router::OutputLocks::kStation));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // Router entries name the client by its address and source port.
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(client.localPort());
    client.write("VIDEO OUTPUT ROUTING:\n0 4\n\n");
    // The first write is awaited on its own; the next two are then written together and all three
    // entries awaited.
    QVERIFY(spinUntil([&] { return rig.events().size() == 1; }));
    client.write("VIDEO OUTPUT ROUTING:\n1 5\n\n");
    client.write("VIDEO OUTPUT LOCKS:\n2 O\n\n");
    QVERIFY(spinUntil([&] { return rig.events().size() == 3; }));
    QCOMPARE(shown(rig.events()),
             (QStringList{
                 QStringLiteral("router %1 | switch 5→1 | sent").arg(peer),
                 QStringLiteral("router %1 | switch 6→2 | refused: output 2 is locked").arg(peer),
                 QStringLiteral("router %1 | lock 3 | sent").arg(peer)}));
}

void TestAuditTrail::relayClientsAreNamedByAddress() {
    Rig rig;
    protocol::RelayServer &relay = rig.session.relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    QVERIFY(relay.UpdateServerState(true));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, relay.serverPort());
    QVERIFY(spinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("A04<07!");
    // The client disconnects right after writing, and the relay must still handle the command; the
    // wait checks that the entry appears.
    client.disconnectFromHost();
    QVERIFY(spinUntil([&] { return !rig.events().isEmpty(); }));
    const QList<AuditEvent> events = rig.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().origin, AuditOrigin::Relay);
    // Only the address is checked because the source port varies; the peer is printed on failure.
    QVERIFY2(events.first().peer.startsWith(QStringLiteral("127.0.0.1")),
             qPrintable(events.first().peer));
    QCOMPARE(protocol::AuditWhat(events.first()), QStringLiteral("switch 7→4"));
    QCOMPARE(events.first().result, AuditResult::Sent);
}

void TestAuditTrail::scheduleRowsNameTheirFileAndRow() {
    Rig rig;
    presets::PresetTable table;
    // A row is a name followed by output and input numbers in pairs, so 1 0 2 0 routes input 0 to
    // outputs 1 and 2.
    table.setRows(testsupport::rowsOf(
        {QStringLiteral("Beamer off|1 0 2 0|"), QStringLiteral("Too big|9 9|")}));
    presets::Scheduler scheduler(table, rig.session.dispatcher());
    scheduler.setDeviceIdSource([] { return QStringLiteral("A"); });
    // Each tick runs the next row: the first tick row 1, the second row 2.
    scheduler.SequenceTick();
    scheduler.SequenceTick();
    const QList<AuditEvent> events = rig.events();
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).action, AuditAction::Schedule);
    QCOMPARE(events.at(0).origin, AuditOrigin::Schedule);
    QCOMPARE(events.at(0).row, 1);
    QCOMPARE(events.at(0).preset, QStringLiteral("Beamer off"));
    QCOMPARE(events.at(0).file, table.PresetFileName());
    QCOMPARE(events.at(0).outputs, (QList<int>{1, 2}));
    QCOMPARE(events.at(0).inputs, (QList<int>{0, 0}));
    QCOMPARE(events.at(0).result, AuditResult::Sent);
    QCOMPARE(events.at(1).row, 2);
    // The second row's 9 9 is out of range for the AV-8x4, so it is refused and not sent.
    QCOMPARE(events.at(1).result, AuditResult::Refused);
}

void TestAuditTrail::webSessionsAreNamedWithoutTheirToken() {
    Rig rig;
    web::WebRemoteOptions options;
    options.address = QHostAddress::LocalHost;
    options.port = 0;
    options.codeHash = web::HashAccessCode(QStringLiteral("4711-lectern"), 10);
    QVERIFY(rig.session.web().start(options));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(rig.session.web().serverPort());
    QNetworkAccessManager net;
    // Posts JSON and waits up to ten seconds for the reply to finish.
    const auto post = [&](const QString &path, const QJsonObject &body) {
        QNetworkRequest request(QUrl(base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        // The Origin header is set to the server's own base address, as a same-site browser would
        // send it.
        request.setRawHeader("Origin", base.toUtf8());
        QNetworkReply *reply = net.post(request, QJsonDocument(body).toJson());
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        reply->deleteLater();
        return reply;
    };
    QNetworkReply *login = post(QStringLiteral("/api/login"), {{"code", "4711-lectern"}});
    QByteArray token;
    for (const auto &h : login->rawHeaderPairs()) {
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // The cookie value is the text before the first semicolon, taken after its first equals
        // sign.
        const QByteArray cookie = h.second.left(h.second.indexOf(';'));
        token = cookie.mid(cookie.indexOf('=') + 1);
    }
    QVERIFY(!token.isEmpty());
    QCOMPARE(post(QStringLiteral("/api/switch"), {{"output", 3}, {"input", 6}, {"mode", 0}})
                 ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                 .toInt(),
             200);
    // Locking output 4 for the window makes the next web switch fail with 409.
    rig.session.locks().lock(4, router::OutputLocks::kStation);
    QCOMPARE(post(QStringLiteral("/api/switch"), {{"output", 4}, {"input", 1}, {"mode", 0}})
                 ->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                 .toInt(),
             409);
    const QList<AuditEvent> events = rig.events();
    QCOMPARE(events.size(), 2);
    const QString session = events.at(0).session;
    // The trail names the web session by kAuditSessionDigits characters, which must not appear
    // anywhere in the token.
    QCOMPARE(session.size(), web::WebRemote::kAuditSessionDigits);
    QVERIFY(!QString::fromLatin1(token).contains(session));
    QCOMPARE(
        shown(events),
        (QStringList{QStringLiteral("web 127.0.0.1 session %1 | switch 6→3 | sent").arg(session),
                     QStringLiteral("web 127.0.0.1 session %1 | switch 1→4 | refused: "
                                    "output-locked")
                         .arg(session)}));
    // Nothing of the token reaches the trail.
    QFile file(rig.session.auditLog().path());
    // The raw log file is searched, so no field, shown or not, may carry the token.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(token));
}

void TestAuditTrail::theWindowsPagesNameTheirPresetsAndLocks() {
    Rig rig;
    // The lambda supplies device ID A for the preset commands.
    ui::PresetPage presets(
        rig.session.dispatcher(), [] { return QStringLiteral("A"); }, rig.data);
    presets.table().setRows(testsupport::rowsOf({QStringLiteral("Lecture|1 5|")}));
    // Rows are numbered from 1, so this selects Lecture.
    presets.table().setCurrentRow(1);
    auto *button = presets.findChild<QAbstractButton *>(QStringLiteral("Button_ModelSwitch"));
    QVERIFY(button);
    // Clicking the switch button sends the selected preset, which has one output and one input.
    button->click();
    ui::CrosspointPage grid(rig.session.model(), rig.session.dispatcher(), rig.data);
    // Attaching the locks lets the page toggle output locks through the session.
    grid.attachRouter(&rig.session.locks(), &rig.session.takeMode());
    QVERIFY(grid.toggleOutputLock(3));
    // The second toggle on the same output unlocks it, giving one lock entry and one unlock entry.
    QVERIFY(grid.toggleOutputLock(3));
    const QList<AuditEvent> events = rig.events();
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).action, AuditAction::Preset);
    QCOMPARE(events.at(0).origin, AuditOrigin::Window);
    QCOMPARE(events.at(0).preset, QStringLiteral("Lecture"));
    QCOMPARE(events.at(0).row, 1);
    QCOMPARE(events.at(0).outputs.size(), 1);
    QCOMPARE(events.at(0).result, AuditResult::Sent);
    QCOMPARE(shown(events.mid(1)), (QStringList{QStringLiteral("window | lock 3 | sent"),
                                                QStringLiteral("window | unlock 3 | sent")}));
}

QTEST_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
