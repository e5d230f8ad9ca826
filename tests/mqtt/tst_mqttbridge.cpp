// The MQTT bridge over a session with a fake serial port and a fake broker client: what it
// publishes when the model changes, what a command sends to the switcher, which commands it
// refuses, and the Home Assistant discovery configs.
#include "mqtt/mqttbridge.h"
#include "presets/presettable.h"
#include "protocol/auditlog.h"
#include "router/outputlocks.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "support/fakemqttclient.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "support/presetrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using protocol::AuditEvent;
using protocol::AuditOrigin;
using protocol::AuditResult;
using testsupport::FakeMqttClient;

namespace {

// The bridge id appears in every topic and in the discovery unique ids.
const QString kId = QStringLiteral("0a1b2c3d4e5f");

// Full topic under the bridge's root: t("output/2") gives "vududoro/0a1b2c3d4e5f/output/2".
QString t(const QString &sub) {
    return QStringLiteral("vududoro/%1/%2").arg(kId, sub);
}

// An invalid payload or one that is not an object gives an empty object, so a comparison against
// it fails without a crash.
QJsonObject json(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// An AV-8x4 switcher at address A on a fake serial port, its bridge on a fake broker that has
// taken the connection, and two presets.
struct Rig {
    // The audit log is written to a temporary folder that is removed with the rig, so each test
    // reads only its own events.
    QTemporaryDir dir;
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    testsupport::FakeTimers timers;
    // Members are built in declaration order, so data, comm, tcp and timers must be declared
    // before session, and session and client before bridge.
    session::MatrixSession session{data, comm, tcp, nullptr, &timers};
    presets::PresetTable table;
    FakeMqttClient client;
    mqtt::MqttBridge bridge{session, client, kId};

    // Address A gives the leading "A" of commands such as "A02<03!". The AV-8x4 kind gives eight
    // inputs and four outputs, as the info test checks.
    Rig() {
        data.UseRS232 = true;
        session.setAuditFolder(dir.path());
        session.setDefaultAuditOrigin(AuditOrigin::Window);
        // With read-back off, the tests can compare the written bytes with the switch command
        // alone, as in "A02<03!".
        session.readBack().setEnabled(false);
        session.model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
        session.model().setDeviceId(QStringLiteral("A"));
        session.dispatcher().OpenComm(0, 9600);
        table.setRows(testsupport::rowsOf(
            {QStringLiteral("Lecture|1 2 2 3|"), QStringLiteral("All off|1 0 2 0 3 0 4 0|")}));
        bridge.setPresetTable(&table);
        // The input names cover 0 ("Off") to 3, so inputs 4 to 8 go by number only. Only output 1
        // has a name.
        bridge.setPortNames({QStringLiteral("Off"), QStringLiteral("Lectern"),
                             QStringLiteral("Laptop"), QStringLiteral("Camera")},
                            {QStringLiteral("Projector")});
        bridge.setSoftwareVersion(QStringLiteral("4.1.2"));
        mqtt::MqttConnectOptions options;
        options.host = QStringLiteral("broker.example");
        options.port = 1883;
        options.clientId = QStringLiteral("hall-a");
        // accept() stands for the broker taking the connection. Everything the bridge publishes on
        // connecting happens there.
        bridge.start(options);
        client.accept();
        // Writes and publications are cleared so each test sees only what it causes itself.
        comm.clearWrites();
        client.published.clear();
    }
    QList<AuditEvent> events() { return protocol::ReadAuditLog(dir.path(), {}); }
    // Delivers the payload as the broker would on that topic; without a third argument it is not
    // retained.
    void command(const QString &sub, const QByteArray &payload) { client.deliver(t(sub), payload); }
};

} // namespace

class TestMqttBridge : public QObject {
    Q_OBJECT
private slots:
    void connectingPublishesEveryStateRetainedWithTheLinkAsLastWill();
    void aModelChangeIsPublishedOnceAndOnlyTheOutputThatChanged();
    void aCommandSendsTheSwitchAndPublishesWhatTheModelLearnt_data();
    void aCommandSendsTheSwitchAndPublishesWhatTheModelLearnt();
    void aSwitchToTheRouteAlreadyInForceIsNotEchoed();
    void refusedCommandsSendNothingAndAreReportedAndAudited_data();
    void refusedCommandsSendNothingAndAreReportedAndAudited();
    void presetsRunByNumberOrNameAndAskTheSwitcherWhatTheyRouted();
    void inTakeModeASwitchIsArmedAndTakeSendsIt();
    void retainedCommandsAreIgnored();
    void locksAndTheLinkArePublished();
    void discoveryConfigsHaveTheFieldsHomeAssistantNeeds_data();
    void discoveryConfigsHaveTheFieldsHomeAssistantNeeds();
    void aRemovedPresetsConfigIsWithdrawn();
    void aNewFriendlyNameRenamesTheDevice();
    void aConfigLeftByAnEarlierRunIsWithdrawn();
    void aReconnectPublishesEverythingAgain();
    void stoppingSaysOfflineAndLeaves();
};

// After a fresh connect, every message is retained. Each output reports its input with that
// input's name, and info describes the model, its port names and its presets.
void TestMqttBridge::connectingPublishesEveryStateRetainedWithTheLinkAsLastWill() {
    Rig rig;
    QCOMPARE(rig.client.options.willTopic, t(QStringLiteral("link")));
    QCOMPARE(rig.client.options.willPayload, QByteArray("offline"));
    QVERIFY(rig.client.options.willRetain);
    QCOMPARE(rig.client.options.clientId, QStringLiteral("hall-a"));
    QVERIFY(rig.client.subscriptions.contains(t(QStringLiteral("output/+/set"))));
    QVERIFY(rig.client.subscriptions.contains(t(QStringLiteral("preset/set"))));
    QVERIFY(rig.client.subscriptions.contains(t(QStringLiteral("take/set"))));

    // Set before the reconnect, so output 3 shows input 2 with its name, "Laptop", while output 1
    // still shows 0, "Off".
    rig.session.model().setRoute(3, 2);
    rig.client.drop();
    rig.client.published.clear();
    rig.client.accept();
    for (const FakeMqttClient::Message &m : rig.client.published)
        QVERIFY2(m.retain, qPrintable(m.topic));
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("link"))), QList<QByteArray>{"online"});
    QCOMPARE(json(rig.client.payloadsOf(t(QStringLiteral("output/3"))).value(0)),
             (QJsonObject{{"input", 2}, {"name", "Laptop"}}));
    QCOMPARE(json(rig.client.payloadsOf(t(QStringLiteral("output/1"))).value(0)),
             (QJsonObject{{"input", 0}, {"name", "Off"}}));
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("lock/4"))), QList<QByteArray>{"unlocked"});
    // The AV-8x4 has four outputs, so there is no output/5.
    QVERIFY(rig.client.payloadsOf(t(QStringLiteral("output/5"))).isEmpty()); // 4 outputs
    const QJsonObject info = json(rig.client.payloadsOf(t(QStringLiteral("info"))).value(0));
    QCOMPARE(info.value("model").toString(), QStringLiteral("AV-8x4"));
    QCOMPARE(info.value("inputs").toInt(), 8);
    QCOMPARE(info.value("outputs").toInt(), 4);
    QCOMPARE(info.value("inputNames").toArray().at(3).toString(), QStringLiteral("Camera"));
    QCOMPARE(info.value("outputNames").toArray().at(0).toString(), QStringLiteral("Projector"));
    // Presets are numbered from 1 in table order, so index 1 is the second row, "All off".
    QCOMPARE(info.value("presets").toArray().at(1).toObject(),
             (QJsonObject{{"number", 2}, {"name", "All off"}}));
}

void TestMqttBridge::aModelChangeIsPublishedOnceAndOnlyTheOutputThatChanged() {
    Rig rig;
    // As a status reply or a relay client's switch reaches the model.
    rig.session.model().setRoute(2, 3);
    rig.session.model().notifyRouteStateChanged();
    // Only one message after both calls, for output 2; other outputs are not republished.
    QCOMPARE(rig.client.published.size(), 1);
    QCOMPARE(rig.client.published.first().topic, t(QStringLiteral("output/2")));
    QCOMPARE(json(rig.client.published.first().payload),
             (QJsonObject{{"input", 3}, {"name", "Camera"}}));
    QVERIFY(rig.client.published.first().retain);
    // The audio plane of output 2 is no output of its own.
    rig.session.model().setRoute(4 + 2, 5);
    QCOMPARE(rig.client.published.size(), 1);
}

void TestMqttBridge::aCommandSendsTheSwitchAndPublishesWhatTheModelLearnt_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("input");
    // A command is the address, the two-digit output, '<', the two-digit input and '!'. Names
    // match regardless of case, and surrounding blanks and newlines are dropped.
    QTest::newRow("number") << QByteArray("3") << QByteArray("A02<03!") << 3;
    QTest::newRow("name") << QByteArray("Laptop") << QByteArray("A02<02!") << 2;
    QTest::newRow("name in other case, spaces")
        << QByteArray(" camera\n") << QByteArray("A02<03!") << 3;
    // Input 8 has no name, so it can only be reached by number.
    QTest::newRow("unnamed input by number") << QByteArray("8") << QByteArray("A02<08!") << 8;
    QTest::newRow("off") << QByteArray("off") << QByteArray("A02<00!") << 0;
    QTest::newRow("zero") << QByteArray("0") << QByteArray("A02<00!") << 0;
}

void TestMqttBridge::aCommandSendsTheSwitchAndPublishesWhatTheModelLearnt() {
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, sent);
    QFETCH(int, input);
    Rig rig;
    // Outputs start at input 0 (output/1 reads 0 on connect), and a switch to the route already in
    // force is not published, so off needs another route first.
    if (input == 0)
        rig.session.model().setRoute(2, 5); // so that off is a change
    rig.client.published.clear();
    rig.command(QStringLiteral("output/2/set"), payload);
    QCOMPARE(rig.comm.written(), sent);
    QCOMPARE(rig.session.model().route(2), quint8(input));
    const QList<QByteArray> states = rig.client.payloadsOf(t(QStringLiteral("output/2")));
    QCOMPARE(states.size(), 1);
    QCOMPARE(json(states.first()).value("input").toInt(), input);
    QVERIFY(rig.client.payloadsOf(t(QStringLiteral("error"))).isEmpty());
    const QList<AuditEvent> events = rig.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().origin, AuditOrigin::Mqtt);
    // The peer combines the client id, host and port from the connect options.
    QCOMPARE(events.first().peer, QStringLiteral("hall-a@broker.example:1883"));
    QCOMPARE(events.first().outputs, QList<int>{2});
    QCOMPARE(events.first().inputs, QList<int>{input});
    QCOMPARE(events.first().result, AuditResult::Sent);
}

// The command still goes to the switcher, but with no change in the model there is no state
// message.
void TestMqttBridge::aSwitchToTheRouteAlreadyInForceIsNotEchoed() {
    Rig rig;
    rig.session.model().setRoute(1, 4);
    rig.client.published.clear();
    rig.command(QStringLiteral("output/1/set"), "4");
    QCOMPARE(rig.comm.written(), QByteArray("A01<04!"));
    QVERIFY(rig.client.published.isEmpty());
}

// Each row gives the topic suffix, the payload, the error code expected on the error topic and the
// audit result as an int.
void TestMqttBridge::refusedCommandsSendNothingAndAreReportedAndAudited_data() {
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("result"); // AuditResult
    QTest::newRow("locked output")
        << "output/3/set" << QByteArray("1") << "output-locked" << int(AuditResult::Refused);
    // Nine is past the eight inputs.
    QTest::newRow("input beyond the model")
        << "output/1/set" << QByteArray("9") << "bad-input" << int(AuditResult::Refused);
    QTest::newRow("negative input")
        << "output/1/set" << QByteArray("-1") << "bad-input" << int(AuditResult::Refused);
    QTest::newRow("unknown name") << "output/1/set" << QByteArray("Beamer") << "bad-input"
                                  << int(AuditResult::Refused);
    QTest::newRow("empty payload")
        << "output/1/set" << QByteArray() << "bad-input" << int(AuditResult::Refused);
    QTest::newRow("output beyond the model")
        << "output/5/set" << QByteArray("1") << "bad-output" << int(AuditResult::Refused);
    QTest::newRow("output not a number")
        << "output/x/set" << QByteArray("1") << "bad-output" << int(AuditResult::Refused);
    // A command that is valid but cannot reach the switcher is audited as NotSent, not Refused.
    QTest::newRow("link down") << "output/1/set" << QByteArray("1") << "link-down"
                               << int(AuditResult::NotSent);
    QTest::newRow("unknown preset")
        << "preset/set" << QByteArray("Nope") << "bad-preset" << int(AuditResult::Refused);
    // Only two presets exist, so row 3 is out of range.
    QTest::newRow("preset row beyond the list")
        << "preset/set" << QByteArray("3") << "bad-preset" << int(AuditResult::Refused);
    QTest::newRow("preset while the link is down")
        << "preset/set" << QByteArray("1") << "link-down" << int(AuditResult::NotSent);
    QTest::newRow("take without take mode")
        << "take/set" << QByteArray() << "take-mode-off" << int(AuditResult::Refused);
}

void TestMqttBridge::refusedCommandsSendNothingAndAreReportedAndAudited() {
    QFETCH(QString, sub);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    QFETCH(int, result);
    Rig rig;
    // Output 3 is locked for every row, but only the locked-output row targets it.
    QVERIFY(rig.session.locks().lock(3, router::OutputLocks::kStation));
    if (error == QLatin1String("link-down")) {
        // With startResult at -1, the lost port does not come back, so the link stays down while
        // the command arrives.
        rig.comm.startResult = -1;
        rig.comm.lose();
    }
    rig.client.published.clear();
    QSignalSpy refused(&rig.bridge, &mqtt::MqttBridge::commandRefused);
    rig.command(sub, payload);
    QCOMPARE(rig.comm.written(), QByteArray());
    const QList<QByteArray> errors = rig.client.payloadsOf(t(QStringLiteral("error")));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(json(errors.first()).value("error").toString(), error);
    QCOMPARE(json(errors.first()).value("topic").toString(), t(sub));
    QCOMPARE(refused.size(), 1);
    // Nothing else: no state is published for a command that went nowhere.
    for (const FakeMqttClient::Message &m : rig.client.published) {
        // The link topic is allowed, because losing the port publishes "offline" there.
        QVERIFY2(m.topic == t(QStringLiteral("error")) || m.topic == t(QStringLiteral("link")),
                 qPrintable(m.topic));
    }
    const QList<AuditEvent> events = rig.events();
    // The refusal is the last event; earlier events may come before it.
    QVERIFY(!events.isEmpty());
    const AuditEvent &last = events.last();
    QCOMPARE(last.origin, AuditOrigin::Mqtt);
    QCOMPARE(int(last.result), result);
    QVERIFY(!last.reason.isEmpty());
    if (error == QLatin1String("output-locked"))
        QCOMPARE(last.outputs, QList<int>{3});
}

// A preset named in lower case and the same preset by row number send the same bytes.
void TestMqttBridge::presetsRunByNumberOrNameAndAskTheSwitcherWhatTheyRouted() {
    Rig rig;
    rig.command(QStringLiteral("preset/set"), "lecture");
    const QByteArray byName = rig.comm.written();
    rig.comm.clearWrites();
    rig.command(QStringLiteral("preset/set"), "1");
    QCOMPARE(rig.comm.written(), byName);
    // The preset's switches, then the status query whose reply tells the routing.
    QVERIFY2(byName.endsWith("*!"), byName.constData());
    // More than the two bytes of the query, so the preset's switches come before it.
    QVERIFY(byName.size() > 2);
    const QList<AuditEvent> events = rig.events();
    // One event per preset run; the first is the run by name.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.first().origin, AuditOrigin::Mqtt);
    QCOMPARE(events.first().preset, QStringLiteral("Lecture"));
    QCOMPARE(events.first().row, 1);
    QCOMPARE(events.first().result, AuditResult::Sent);
}

// In take mode, switches are armed, not written or published. Take sends them all, updates the
// model, publishes and audits a Take.
void TestMqttBridge::inTakeModeASwitchIsArmedAndTakeSendsIt() {
    Rig rig;
    rig.session.takeMode().setEnabled(true);
    rig.command(QStringLiteral("output/1/set"), "2");
    rig.command(QStringLiteral("output/2/set"), "3");
    QCOMPARE(rig.comm.written(), QByteArray());
    // Checks the first command, input 2 for output 1.
    QVERIFY(rig.session.takeMode().isArmed(2, 1));
    QVERIFY(rig.client.payloadsOf(t(QStringLiteral("output/1"))).isEmpty());
    rig.command(QStringLiteral("take/set"), "");
    QVERIFY(!rig.comm.written().isEmpty());
    QCOMPARE(rig.session.model().route(1), quint8(2));
    QCOMPARE(rig.session.model().route(2), quint8(3));
    QCOMPARE(json(rig.client.payloadsOf(t(QStringLiteral("output/2"))).value(0)),
             (QJsonObject{{"input", 3}, {"name", "Camera"}}));
    QCOMPARE(rig.events().last().action, protocol::AuditAction::Take);
    QCOMPARE(rig.events().last().origin, AuditOrigin::Mqtt);
    // Nothing armed any more.
    rig.command(QStringLiteral("take/set"), "");
    QCOMPARE(json(rig.client.payloadsOf(t(QStringLiteral("error"))).value(0)).value("error"),
             QJsonValue("nothing-armed"));
}

void TestMqttBridge::retainedCommandsAreIgnored() {
    Rig rig;
    // The third argument marks the message as retained, as a broker delivers on subscribing. It
    // sends nothing and publishes nothing.
    rig.client.deliver(t(QStringLiteral("output/1/set")), "2", true);
    QCOMPARE(rig.comm.written(), QByteArray());
    QVERIFY(rig.client.published.isEmpty());
}

void TestMqttBridge::locksAndTheLinkArePublished() {
    Rig rig;
    QVERIFY(rig.session.locks().lock(2, router::OutputLocks::kStation));
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("lock/2"))), QList<QByteArray>{"locked"});
    QVERIFY(rig.session.locks().unlock(2, router::OutputLocks::kStation));
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("lock/2"))),
             (QList<QByteArray>{"locked", "unlocked"}));
    // Losing the serial port with no reopen publishes "offline" on the link topic.
    rig.comm.startResult = -1;
    rig.comm.lose();
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("link"))), QList<QByteArray>{"offline"});
}

void TestMqttBridge::discoveryConfigsHaveTheFieldsHomeAssistantNeeds_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QStringList>("fields"); // key=value, value "*" for any non-empty
    // Config topics have the form homeassistant/<component>/<id>/<object>/config. Each field is
    // key=value, and "*" accepts any non-empty text.
    const QString root = QStringLiteral("homeassistant/%1/") + kId + QStringLiteral("/%2/config");
    const QString link = QStringLiteral("availability_topic=") + t(QStringLiteral("link"));
    QTest::newRow("select per output")
        << root.arg("select", "output_2")
        << QStringList{QStringLiteral("command_topic=") + t(QStringLiteral("output/2/set")),
                       QStringLiteral("state_topic=") + t(QStringLiteral("output/2")),
                       "value_template={{ value_json.name }}",
                       "unique_id=vududoro_" + kId + "_output_2",
                       "name=*",
                       link,
                       "payload_available=online",
                       "payload_not_available=offline"};
    QTest::newRow("button per preset")
        << root.arg("button", "preset_2")
        << QStringList{QStringLiteral("command_topic=") + t(QStringLiteral("preset/set")),
                       "payload_press=2", "name=Preset All off",
                       "unique_id=vududoro_" + kId + "_preset_2", link};
    QTest::newRow("link as connectivity sensor")
        << root.arg("binary_sensor", "link")
        << QStringList{QStringLiteral("state_topic=") + t(QStringLiteral("link")),
                       "device_class=connectivity",
                       "payload_on=online",
                       "payload_off=offline",
                       "unique_id=vududoro_" + kId + "_link",
                       link};
}

void TestMqttBridge::discoveryConfigsHaveTheFieldsHomeAssistantNeeds() {
    QFETCH(QString, topic);
    QFETCH(QStringList, fields);
    Rig rig;
    // A fresh connect publishes the configs again after the rig cleared them, and each topic must
    // get exactly one.
    rig.client.drop();
    rig.client.accept();
    const QList<QByteArray> sent = rig.client.payloadsOf(topic);
    QCOMPARE(sent.size(), 1);
    const QJsonObject config = json(sent.first());
    for (const QString &field : fields) {
        // section(1) keeps everything after the first '=', so a value may itself hold '='.
        const QString key = field.section('=', 0, 0);
        const QString value = field.section('=', 1);
        QVERIFY2(config.value(key).isString(), qPrintable(key));
        if (value == QLatin1String("*"))
            QVERIFY2(!config.value(key).toString().isEmpty(), qPrintable(key));
        else
            QCOMPARE(config.value(key).toString(), value);
    }
    // The device block identifies the same switcher in every config.
    const QJsonObject device = config.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray(), QJsonArray{"vududoro_" + kId});
    QCOMPARE(device.value("manufacturer").toString(), QStringLiteral("Harnoke"));
    QCOMPARE(device.value("model").toString(), QStringLiteral("AV-8x4"));
    QCOMPARE(device.value("sw_version").toString(), QStringLiteral("4.1.2"));
    QCOMPARE(device.value("name").toString(), rig.session.friendlyName());
    if (topic.contains("/select/")) {
        const QJsonArray options = config.value("options").toArray();
        // The options are off followed by inputs 1 to 8; unnamed inputs appear as their number, so
        // index 8 is "8".
        QCOMPARE(options.size(), 9); // off and eight inputs
        QCOMPARE(options.at(1).toString(), QStringLiteral("Lectern"));
        QCOMPARE(options.at(8).toString(), QStringLiteral("8"));
    }
}

void TestMqttBridge::aNewFriendlyNameRenamesTheDevice() {
    Rig rig;
    const QString link = QStringLiteral("homeassistant/binary_sensor/%1/link/config").arg(kId);
    rig.session.setFriendlyName(QStringLiteral("Lecture hall"));
    // The renamed config may arrive later, so QTRY keeps the event loop running until it does or
    // the wait times out.
    QTRY_VERIFY(!rig.client.payloadsOf(link).isEmpty());
    QCOMPARE(json(rig.client.payloadsOf(link).constLast())
                 .value("device")
                 .toObject()
                 .value("name")
                 .toString(),
             QStringLiteral("Lecture hall"));
}

// Removing the second preset publishes an empty retained payload on its config topic, and info
// then lists one preset.
void TestMqttBridge::aRemovedPresetsConfigIsWithdrawn() {
    Rig rig;
    const QString second = QStringLiteral("homeassistant/button/%1/preset_2/config").arg(kId);
    rig.client.drop();
    rig.client.accept();
    QCOMPARE(rig.client.payloadsOf(second).size(), 1);
    rig.table.setRows(testsupport::rowsOf({QStringLiteral("Lecture|1 2 2 3|")}));
    QTRY_COMPARE(rig.client.payloadsOf(second).size(), 2);
    QCOMPARE(rig.client.payloadsOf(second).last(), QByteArray());
    const QJsonObject info = json(rig.client.payloadsOf(t(QStringLiteral("info"))).last());
    QCOMPARE(info.value("presets").toArray().size(), 1);
}

// Of the configs delivered on subscribing, only this id's stale one (preset_7) is withdrawn with
// an empty payload. The current one and another switcher's are left untouched.
void TestMqttBridge::aConfigLeftByAnEarlierRunIsWithdrawn() {
    Rig rig;
    const QString old = QStringLiteral("homeassistant/button/%1/preset_7/config").arg(kId);
    const QString current = QStringLiteral("homeassistant/button/%1/preset_1/config").arg(kId);
    const QString other = QStringLiteral("homeassistant/button/ffffffffffff/preset_7/config");
    rig.client.published.clear();
    rig.client.deliver(old, "{\"name\":\"Old\"}", true);
    rig.client.deliver(current, "{\"name\":\"Preset Lecture\"}", true);
    rig.client.deliver(other, "{\"name\":\"Another switcher's\"}", true);
    QCOMPARE(rig.client.payloadsOf(old), QList<QByteArray>{QByteArray()});
    QVERIFY(rig.client.payloadsOf(current).isEmpty());
    QVERIFY(rig.client.payloadsOf(other).isEmpty());
}

void TestMqttBridge::aReconnectPublishesEverythingAgain() {
    Rig rig;
    // An unplanned drop emits brokerDisconnected once. Changes made while disconnected are
    // published on the next connect, and each output is published once.
    QSignalSpy lost(&rig.bridge, &mqtt::MqttBridge::brokerDisconnected);
    rig.client.drop();
    QCOMPARE(lost.size(), 1);
    rig.session.model().setRoute(4, 6); // while away: nothing can go out
    QVERIFY(rig.client.published.isEmpty());
    rig.client.accept();
    QCOMPARE(json(rig.client.payloadsOf(t(QStringLiteral("output/4"))).value(0)).value("input"),
             QJsonValue(6));
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("output/1"))).size(), 1);
}

// Stopping publishes "offline" itself, disconnects once and does not count as a loss. Later model
// changes publish nothing, so the only message is that "offline".
void TestMqttBridge::stoppingSaysOfflineAndLeaves() {
    Rig rig;
    QSignalSpy lost(&rig.bridge, &mqtt::MqttBridge::brokerDisconnected);
    rig.bridge.stop();
    QCOMPARE(lost.size(), 0); // leaving on purpose is no loss
    QCOMPARE(rig.client.payloadsOf(t(QStringLiteral("link"))), QList<QByteArray>{"offline"});
    QCOMPARE(rig.client.disconnectCalls, 1);
    QVERIFY(!rig.client.isConnected());
    rig.session.model().setRoute(1, 1);
    QCOMPARE(rig.client.published.size(), 1);
}

// Creates the application and runs every private slot. The moc include is needed because the
// Q_OBJECT class is in this file.
QTEST_MAIN(TestMqttBridge)
#include "tst_mqttbridge.moc"
