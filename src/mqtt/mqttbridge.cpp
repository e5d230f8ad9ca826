/*
 * Connects a matrix session to an MQTT broker in both directions. MqttBridge publishes retained
 * state under topic(): one topic per output route and per output lock, the link, an info summary,
 * and discovery configs for the outputs, presets and link. Model, lock and name changes drive
 * these, and layout changes are gathered by a short single-shot timer. Messages on output/N/set,
 * preset/set and take/set become commands on the session's dispatcher, or are refused with an
 * audit entry, an error topic and commandRefused(). MqttService owns the client and bridge, checks
 * the settings, and keeps names, presets and version across restarts.
 */
#include "mqttbridge.h"

#include "presets/presettable.h"
#include "presets/switchbypreset.h"
#include "protocol/commandsink.h"
#include "protocol/composer.h"
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "router/outputlocks.h"
#include "router/routecommands.h"
#include "router/routerserver.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "util/portnames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace mqtt {

namespace {

// Retained state and discovery configs use QoS 1; error reports go out unretained at QoS 0.
constexpr int kStateQos = 1;
// Layout changes come in bursts (a model, its counts, a preset file): one info and discovery.
constexpr int kLayoutDelayMs = 50;

QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A whole number from a command payload, or nothing.
std::optional<int> wholeNumber(const QString &text) {
    // Reads base 10 only, so "010" reads as 10. Text such as "3.5" or "two", or a number beyond
    // int, yields nothing.
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

MqttBridge::MqttBridge(session::MatrixSession &session, MqttClient &client, const QString &id,
                       QObject *parent)
    : QObject(parent), m_session(session), m_client(client), m_id(id) {
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(kLayoutDelayMs);
    connect(&m_layoutTimer, &QTimer::timeout, this, &MqttBridge::publishLayout);

    connect(&m_client, &MqttClient::connected, this, &MqttBridge::onConnected);
    // Leaving on stop() is no loss worth announcing.
    connect(&m_client, &MqttClient::disconnected, this, [this](const QString &reason) {
        // stop() clears m_running before disconnecting, so only a loss the bridge did not ask for
        // is announced.
        if (m_running)
            emit brokerDisconnected(reason);
    });
    connect(&m_client, &MqttClient::messageReceived, this, &MqttBridge::onMessage);

    protocol::MatrixModel &model = m_session.model();
    connect(&model, &protocol::MatrixModel::routeEntryChanged, this, [this](int position) {
        // Positions outside 1..outPorts are not outputs and publish nothing.
        if (position >= 1 && position <= m_session.model().outPorts())
            publishOutput(position);
    });
    connect(&model, &protocol::MatrixModel::routeStateChanged, this, [this] {
        // Every output is republished; publishState's cache keeps the unchanged ones off the wire.
        for (int o = 1; o <= m_session.model().outPorts(); ++o)
            publishOutput(o);
    });
    connect(&model, &protocol::MatrixModel::linkChanged, this, &MqttBridge::publishLink);
    connect(&model, &protocol::MatrixModel::mtrxKindChanged, this, &MqttBridge::scheduleLayout);
    connect(&model, &protocol::MatrixModel::portCountsChanged, this, &MqttBridge::scheduleLayout);
    connect(&m_session.locks(), &router::OutputLocks::lockChanged, this, &MqttBridge::publishLock);
    connect(&m_session, &session::MatrixSession::friendlyNameChanged, this,
            &MqttBridge::scheduleLayout);
}

MqttBridge::~MqttBridge() {
    stop();
}

void MqttBridge::setPresetTable(presets::PresetTable *table) {
    // The old table's signals are cut, so it no longer schedules layouts for this bridge.
    if (m_presets)
        disconnect(m_presets, nullptr, this, nullptr);
    m_presets = table;
    if (table) {
        connect(table, &QAbstractItemModel::dataChanged, this, &MqttBridge::scheduleLayout);
        connect(table, &QAbstractItemModel::rowsInserted, this, &MqttBridge::scheduleLayout);
        connect(table, &QAbstractItemModel::rowsRemoved, this, &MqttBridge::scheduleLayout);
        connect(table, &QAbstractItemModel::modelReset, this, &MqttBridge::scheduleLayout);
    }
    scheduleLayout();
}

void MqttBridge::setPortNames(const QStringList &inNames, const QStringList &outNames) {
    m_inNames = inNames;
    m_outNames = outNames;
    scheduleLayout();
}

void MqttBridge::setSoftwareVersion(const QString &version) {
    m_version = version;
    scheduleLayout();
}

QString MqttBridge::topic(const QString &sub) const {
    // Builds kTopicRoot/<id>/<sub>. An empty sub gives the prefix with its trailing slash, which
    // onMessage strips.
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(kTopicRoot), m_id, sub);
}

bool MqttBridge::start(const MqttConnectOptions &options) {
    // Any earlier connection is ended first, so start() also serves as a restart with new options.
    stop();
    m_options = options;
    if (m_options.clientId.isEmpty())
        m_options.clientId = QStringLiteral("vududoro-%1").arg(m_id);
    // The last will marks the link topic offline, retained, if the connection drops without
    // stop().
    m_options.willTopic = topic(QStringLiteral("link"));
    m_options.willPayload = QByteArrayLiteral("offline");
    m_options.willRetain = true;
    // On failure m_running stays false, so stop(), scheduleLayout and publishState all do nothing.
    if (!m_client.connectToBroker(m_options)) {
        m_error = m_client.errorString();
        return false;
    }
    m_running = true;
    // The '+' level accepts any output number; onMessage checks it.
    for (const char *command : {"output/+/set", "preset/set", "take/set"})
        m_client.subscribe(topic(QLatin1String(command)), 1);
    // What this switcher left retained on an earlier run, to clear configs it no longer has.
    m_client.subscribe(QStringLiteral("%1/+/%2/+/config").arg(QLatin1String(kDiscoveryRoot), m_id),
                       0);
    return true;
}

void MqttBridge::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_layoutTimer.stop();
    // The will is not sent on a clean disconnect, so offline is published here while the client
    // can still send.
    if (m_client.isConnected())
        m_client.publish(topic(QStringLiteral("link")), QByteArrayLiteral("offline"), true,
                         kStateQos);
    m_client.disconnectFromBroker();
    // Forgetting what was sent makes the next start publish everything again.
    m_published.clear();
}

bool MqttBridge::isConnected() const {
    return m_running && m_client.isConnected();
}

void MqttBridge::onConnected() {
    // The broker may have lost what was retained: everything goes out again.
    m_published.clear();
    // With the set emptied, publishLayout withdraws nothing on its own; old retained configs are
    // left to the check in onMessage.
    m_discoveryTopics.clear();
    publishLayout();
    publishAll();
    emit brokerConnected();
}

void MqttBridge::publishState(const QString &sub, const QByteArray &payload) {
    if (!m_running || !m_client.isConnected())
        return;
    const QString t = topic(sub);
    auto it = m_published.find(t);
    // If the payload is the same as the one last sent to this topic, nothing goes out.
    if (it != m_published.end() && it.value() == payload)
        return;
    // Only a publish the client accepted is cached, so a failed one is tried again on the next
    // change.
    if (m_client.publish(t, payload, true, kStateQos))
        m_published.insert(t, payload);
}

void MqttBridge::publishOutput(int output) {
    // For example, output 2 on input 3 gives {"input":3,"name":...} with that input's name, which
    // the select config reads through value_json.name.
    const int input = m_session.model().route(output);
    publishState(QStringLiteral("output/%1").arg(output),
                 compact(QJsonObject{{QStringLiteral("input"), input},
                                     {QStringLiteral("name"), inputName(input)}}));
}

void MqttBridge::publishLock(int output) {
    // Outputs outside 1..outPorts get no lock topic.
    if (output < 1 || output > m_session.model().outPorts())
        return;
    publishState(QStringLiteral("lock/%1").arg(output),
                 isLocked(output) ? QByteArrayLiteral("locked") : QByteArrayLiteral("unlocked"));
}

void MqttBridge::publishLink() {
    // The same topic carries the last will, so a lost connection also reads as offline.
    publishState(QStringLiteral("link"), m_session.model().linkUp() ? QByteArrayLiteral("online")
                                                                    : QByteArrayLiteral("offline"));
}

void MqttBridge::publishAll() {
    const int outPorts = m_session.model().outPorts();
    for (int o = 1; o <= outPorts; ++o) {
        publishOutput(o);
        publishLock(o);
    }
    publishLink();
}

void MqttBridge::scheduleLayout() {
    // QTimer::start restarts a running timer, so a burst of changes 20 ms apart yields one
    // publishLayout 50 ms after the last of them.
    if (m_running && m_client.isConnected())
        m_layoutTimer.start();
}

QString MqttBridge::inputName(int input) const {
    // Input 0 switches an output off; without a name of its own it is called so.
    if (input == 0 && m_inNames.isEmpty())
        return QStringLiteral("Off");
    return util::PortName(m_inNames, m_outNames, 0, input);
}

QString MqttBridge::outputName(int output) const {
    return util::PortName(m_inNames, m_outNames, 1, output);
}

QByteArray MqttBridge::infoJson() const {
    const protocol::MatrixModel &model = m_session.model();
    QJsonArray inNames;
    // Input names start at 0, so inputNames[0] is the name for switching off and inputNames[i]
    // belongs to input i.
    for (int i = 0; i <= model.inPorts(); ++i)
        inNames.append(inputName(i));
    QJsonArray outNames;
    for (int o = 1; o <= model.outPorts(); ++o)
        outNames.append(outputName(o));
    QJsonArray presetRows;
    if (m_presets) {
        for (int r = 1; r <= m_presets->count(); ++r) {
            const presets::PresetRow row = m_presets->row(r);
            // Rows without a switch string are not offered, as with the buttons in
            // discoveryConfigs. Numbers stay the 1-based row, so gaps can occur.
            if (row.Switch.trimmed().isEmpty())
                continue;
            presetRows.append(
                QJsonObject{{QStringLiteral("number"), r}, {QStringLiteral("name"), row.Name}});
        }
    }
    return compact(QJsonObject{{QStringLiteral("model"), model.mtrxKind()},
                               {QStringLiteral("inputs"), model.inPorts()},
                               {QStringLiteral("outputs"), model.outPorts()},
                               {QStringLiteral("inputNames"), inNames},
                               {QStringLiteral("outputNames"), outNames},
                               {QStringLiteral("presets"), presetRows}});
}

QJsonObject MqttBridge::deviceJson() const {
    const QString model = m_session.model().mtrxKind();
    QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("vududoro_%1").arg(m_id)}},
        // The name the switcher goes by on the network, as router apps and browsers list it.
        {QStringLiteral("name"), m_session.friendlyName()},
        {QStringLiteral("manufacturer"), QLatin1String(kManufacturer)},
        {QStringLiteral("model"), model.isEmpty() ? QStringLiteral("matrix switcher") : model}};
    // sw_version appears only after setSoftwareVersion has given a non-empty value.
    if (!m_version.isEmpty())
        device.insert(QStringLiteral("sw_version"), m_version);
    return device;
}

// Maps each config topic to its JSON. Example: output 3 gets
// <kDiscoveryRoot>/select/<id>/output_3/config with unique_id vududoro_<id>_output_3.
QHash<QString, QJsonObject> MqttBridge::discoveryConfigs() const {
    QHash<QString, QJsonObject> configs;
    const protocol::MatrixModel &model = m_session.model();
    const QJsonObject device = deviceJson();
    const QString link = topic(QStringLiteral("link"));
    // Adds what every config shares: a unique id, the link topic as availability with its online
    // and offline payloads, and the device block.
    const auto config = [&](const QString &component, const QString &object, QJsonObject o) {
        o.insert(QStringLiteral("unique_id"), QStringLiteral("vududoro_%1_%2").arg(m_id, object));
        o.insert(QStringLiteral("availability_topic"), link);
        o.insert(QStringLiteral("payload_available"), QStringLiteral("online"));
        o.insert(QStringLiteral("payload_not_available"), QStringLiteral("offline"));
        o.insert(QStringLiteral("device"), device);
        configs.insert(QStringLiteral("%1/%2/%3/%4/config")
                           .arg(QLatin1String(kDiscoveryRoot), component, m_id, object),
                       o);
    };
    QJsonArray options;
    // The options are built with inputName, as the state payloads are, so an input's published
    // name matches its option.
    for (int i = 0; i <= model.inPorts(); ++i)
        options.append(inputName(i));
    for (int o = 1; o <= model.outPorts(); ++o) {
        config(QStringLiteral("select"), QStringLiteral("output_%1").arg(o),
               QJsonObject{
                   {QStringLiteral("name"), QStringLiteral("Output %1").arg(outputName(o))},
                   {QStringLiteral("command_topic"), topic(QStringLiteral("output/%1/set").arg(o))},
                   {QStringLiteral("state_topic"), topic(QStringLiteral("output/%1").arg(o))},
                   {QStringLiteral("value_template"), QStringLiteral("{{ value_json.name }}")},
                   {QStringLiteral("options"), options},
                   {QStringLiteral("icon"), QStringLiteral("mdi:video-input-hdmi")}});
    }
    if (m_presets) {
        for (int r = 1; r <= m_presets->count(); ++r) {
            const presets::PresetRow row = m_presets->row(r);
            if (row.Switch.trimmed().isEmpty())
                continue;
            // Pressing sends the row number, which presetFor reads as a whole number.
            config(
                QStringLiteral("button"), QStringLiteral("preset_%1").arg(r),
                QJsonObject{{QStringLiteral("name"),
                             QStringLiteral("Preset %1")
                                 .arg(row.Name.isEmpty() ? QString::number(r) : row.Name)},
                            {QStringLiteral("command_topic"), topic(QStringLiteral("preset/set"))},
                            {QStringLiteral("payload_press"), QString::number(r)}});
        }
    }
    config(QStringLiteral("binary_sensor"), QStringLiteral("link"),
           QJsonObject{{QStringLiteral("name"), QStringLiteral("Link")},
                       {QStringLiteral("state_topic"), link},
                       {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                       {QStringLiteral("payload_on"), QStringLiteral("online")},
                       {QStringLiteral("payload_off"), QStringLiteral("offline")}});
    return configs;
}

void MqttBridge::publishLayout() {
    // A direct call cancels a pending timed one, which would only repeat the work.
    m_layoutTimer.stop();
    if (!m_running || !m_client.isConnected())
        return;
    publishState(QStringLiteral("info"), infoJson());
    const QHash<QString, QJsonObject> configs = discoveryConfigs();
    QSet<QString> now;
    for (auto it = configs.begin(); it != configs.end(); ++it) {
        now.insert(it.key());
        const QByteArray payload = compact(it.value());
        // Configs share the m_published cache with state topics, so an unchanged config is not
        // sent again.
        auto sent = m_published.find(it.key());
        if (sent != m_published.end() && sent.value() == payload)
            continue;
        if (m_client.publish(it.key(), payload, true, kStateQos))
            m_published.insert(it.key(), payload);
    }
    // A preset removed or the switcher made smaller: its configs are withdrawn.
    for (const QString &gone : std::as_const(m_discoveryTopics)) {
        if (!now.contains(gone)) {
            // An empty retained payload clears the retained message on the broker.
            m_client.publish(gone, QByteArray(), true, kStateQos);
            m_published.remove(gone);
        }
    }
    // The configs published now become the set checked on the next layout.
    m_discoveryTopics = now;
    // The model may have more outputs now.
    publishAll();
}

void MqttBridge::onMessage(const QString &topicName, const QByteArray &payload, bool retained) {
    const QString prefix = topic(QString());
    const QString discoveryPrefix = QLatin1String(kDiscoveryRoot) + QLatin1Char('/');
    // Discovery topics are never commands. A retained config is cleared only if its id segment is
    // this switcher's, this run did not publish it, and no pending layout might still publish it;
    // an example is the config of a preset deleted between runs.
    if (topicName.startsWith(discoveryPrefix)) {
        // A config retained by an earlier run that this run does not publish: withdrawn.
        if (retained && !payload.isEmpty() && topicName.endsWith(QLatin1String("/config")) &&
            topicName.section(QLatin1Char('/'), 2, 2) == m_id && !m_published.contains(topicName) &&
            !m_layoutTimer.isActive())
            m_client.publish(topicName, QByteArray(), true, kStateQos);
        return;
    }
    // Retained commands are old news: a command counts only when it is sent.
    if (retained || !topicName.startsWith(prefix))
        return;
    // After the prefix, "output/5/set" splits into output, 5 and set.
    const QStringList parts = topicName.mid(prefix.size()).split(QLatin1Char('/'));
    if (parts.size() == 3 && parts.at(0) == QLatin1String("output") &&
        parts.at(2) == QLatin1String("set")) {
        const std::optional<int> output = wholeNumber(parts.at(1));
        // An output level that is not a number becomes 0, which handleSwitch refuses as
        // bad-output.
        handleSwitch(output.value_or(0), payload, topicName);
    } else if (parts == QStringList{QStringLiteral("preset"), QStringLiteral("set")}) {
        handlePreset(payload, topicName);
    } else if (parts == QStringList{QStringLiteral("take"), QStringLiteral("set")}) {
        handleTake(topicName);
    }
}

protocol::AuditEvent MqttBridge::auditSource() const {
    protocol::AuditEvent source;
    source.origin = protocol::AuditOrigin::Mqtt;
    // The peer reads clientId@host:port from the connect options of this start.
    source.peer =
        QStringLiteral("%1@%2:%3").arg(m_options.clientId, m_options.host).arg(m_options.port);
    return source;
}

bool MqttBridge::isLocked(int output) const {
    // An output counts as locked when either the dispatcher or the session's lock table holds it.
    return m_session.dispatcher().isOutputLocked(output) || m_session.locks().isLocked(output);
}

// Resolves a payload to an input, or -1 when none matches. A whole number must lie in 0..inPorts,
// so "9" on eight inputs is -1 and is never tried as a name. Next, "off" in any case gives 0. Last
// come names, first exactly and then ignoring case, with the lowest input winning; so "hdmi 2"
// finds "HDMI 2" on the second pass.
int MqttBridge::inputFor(const QByteArray &payload) const {
    const QString text = QString::fromUtf8(payload).trimmed();
    const int inPorts = m_session.model().inPorts();
    if (const std::optional<int> n = wholeNumber(text))
        return (*n >= 0 && *n <= inPorts) ? *n : -1;
    if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return 0;
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i <= inPorts; ++i) {
            if (inputName(i).compare(text, cs) == 0)
                return i;
        }
    }
    return -1;
}

// Returns a row number 1..count, or 0 when there is no table or no match. Numbers outside the rows
// give 0. Names are compared trimmed, exact before case-insensitive, and empty text matches none.
// The row may still lack a switch string; handlePreset checks that.
int MqttBridge::presetFor(const QByteArray &payload) const {
    if (!m_presets)
        return 0;
    const QString text = QString::fromUtf8(payload).trimmed();
    if (const std::optional<int> n = wholeNumber(text))
        return (*n >= 1 && *n <= m_presets->count()) ? *n : 0;
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int r = 1; r <= m_presets->count(); ++r) {
            if (!text.isEmpty() && m_presets->row(r).Name.trimmed().compare(text, cs) == 0)
                return r;
        }
    }
    return 0;
}

void MqttBridge::refuse(protocol::AuditEvent event, const QString &topicName,
                        const QString &reason) {
    // link-down is logged as not sent with a readable reason; every other code is logged as
    // refused with the code itself.
    if (reason == QLatin1String("link-down")) {
        event.result = protocol::AuditResult::NotSent;
        event.reason = QStringLiteral("link down");
    } else {
        event.result = protocol::AuditResult::Refused;
        event.reason = reason;
    }
    m_session.dispatcher().audit(event);
    QJsonObject error{{QStringLiteral("topic"), topicName}, {QStringLiteral("error"), reason}};
    // The output is added only when the event names exactly one.
    if (event.outputs.size() == 1)
        error.insert(QStringLiteral("output"), event.outputs.constFirst());
    // The error topic is unretained at QoS 0 because it reports one command, not a state.
    if (m_client.isConnected())
        m_client.publish(topic(QStringLiteral("error")), compact(error), false, 0);
    emit commandRefused(topicName, reason);
}

void MqttBridge::handleSwitch(int output, const QByteArray &payload, const QString &topicName) {
    protocol::AuditEvent source = auditSource();
    const protocol::MatrixModel &model = m_session.model();
    // Checks run in this order, and each fills the audit event as it learns the output and input,
    // so a later refusal carries them.
    if (output < 1 || output > model.outPorts())
        return refuse(source, topicName, QStringLiteral("bad-output"));
    source.outputs = {output};
    const int input = inputFor(payload);
    if (input < 0)
        return refuse(source, topicName, QStringLiteral("bad-input"));
    source.inputs = {input};
    if (!model.linkUp())
        return refuse(source, topicName, QStringLiteral("link-down"));
    if (isLocked(output))
        return refuse(source, topicName, QStringLiteral("output-locked"));
    router::TakeMode &take = m_session.takeMode();
    if (take.isEnabled()) {
        // As a click on the panel in take mode: armed, sent with the next take.
        take.arm(input, output);
        return;
    }
    protocol::Dispatcher &sink = m_session.dispatcher();
    const protocol::AuditScope scope(sink, source);
    // Only sent: the state is published when the model learns it was written.
    sink.SendCommand(protocol::CrosspointCommand(model.idChar(), output, input, 0, model.inPorts(),
                                                 model.outPorts()),
                     false);
}

void MqttBridge::handlePreset(const QByteArray &payload, const QString &topicName) {
    protocol::AuditEvent source = auditSource();
    source.action = protocol::AuditAction::Preset;
    const int row = presetFor(payload);
    // 0 covers both an unknown preset and a bridge without a table, so m_presets is non-null past
    // this line.
    if (row == 0)
        return refuse(source, topicName, QStringLiteral("bad-preset"));
    const presets::PresetRow preset = m_presets->row(row);
    source.row = row;
    source.preset = preset.Name;
    if (preset.Switch.trimmed().isEmpty())
        return refuse(source, topicName, QStringLiteral("empty-preset"));
    if (!m_session.model().linkUp())
        return refuse(source, topicName, QStringLiteral("link-down"));
    protocol::Dispatcher &sink = m_session.dispatcher();
    {
        const protocol::AuditScope scope(sink, source);
        // A true result from SwitchByPreset is refused as outside-model while the audit scope is
        // still open.
        if (presets::SwitchByPreset(preset.Switch, m_session.model().deviceId(), sink))
            return refuse(source, topicName, QStringLiteral("outside-model"));
        // A preset does not tell what it routed: the switcher's status reply does.
        sink.SendCommand(protocol::GetIdCommand(), false);
    }
}

void MqttBridge::handleTake(const QString &topicName) {
    protocol::AuditEvent source = auditSource();
    source.action = protocol::AuditAction::Take;
    router::TakeMode &take = m_session.takeMode();
    // The checks run in this order: take mode, something armed, link. Only then are the armed
    // crosspoints taken.
    if (!take.isEnabled())
        return refuse(source, topicName, QStringLiteral("take-mode-off"));
    if (take.armed().isEmpty())
        return refuse(source, topicName, QStringLiteral("nothing-armed"));
    // What is armed stays armed for a take once the link is back.
    if (!m_session.model().linkUp())
        return refuse(source, topicName, QStringLiteral("link-down"));
    QList<router::Crosspoint> taken = take.take();
    // An output locked since it was armed keeps its input.
    taken.removeIf([this](const router::Crosspoint &c) { return isLocked(c.output); });
    protocol::Dispatcher &sink = m_session.dispatcher();
    const protocol::AuditScope scope(sink, source);
    router::SwitchCrosspoints(m_session.model(), sink, taken, 0);
}

QString MqttSwitcherId(settings::ValueStore &store) {
    // Returns the router server's stored unique id in lower case.
    return router::RouterServer::StoredUniqueId(store).toLower();
}

MqttService::MqttService(session::MatrixSession &session, QObject *parent)
    : QObject(parent), m_session(session) {}

MqttService::~MqttService() {
    stop();
}

bool MqttService::start(const MqttSettings &config, const QString &password, const QString &id) {
    stop();
    m_error.clear();
    // Disabled MQTT is not an error: it returns true with nothing started and m_error left empty.
    if (!config.enabled)
        return true;
    std::optional<MqttConnectOptions> options = ConnectOptionsFor(config, password, &m_error);
    if (!options)
        return false;
    // The id becomes one topic level, so it must be non-empty and free of '/', '+' and '#'.
    // "studio-1" passes; "studio 1" does not.
    static const QRegularExpression topicSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!topicSafe.match(id).hasMatch()) {
        m_error = QStringLiteral("'%1' cannot name a switcher in MQTT topics: use letters, digits, "
                                 "'-' and '_'")
                      .arg(id);
        return false;
    }
    // A factory set with setClientFactory replaces the default client.
    m_client = m_factory ? m_factory() : CreateMqttClient();
    m_bridge = std::make_unique<MqttBridge>(m_session, *m_client, id);
    // The bridge gets the kept table, names and version before start, so its first layout already
    // has them.
    m_bridge->setPresetTable(m_presets);
    m_bridge->setPortNames(m_inNames, m_outNames);
    m_bridge->setSoftwareVersion(m_version);
    connect(m_bridge.get(), &MqttBridge::brokerConnected, this,
            [this] { emit connectionChanged(true, QString()); });
    connect(m_bridge.get(), &MqttBridge::brokerDisconnected, this,
            [this](const QString &reason) { emit connectionChanged(false, reason); });
    if (!m_bridge->start(*options)) {
        m_error = m_bridge->errorString();
        // The bridge goes before the client it holds a reference to.
        m_bridge.reset();
        m_client.reset();
        return false;
    }
    return true;
}

void MqttService::stop() {
    if (!m_bridge)
        return;
    m_bridge->stop();
    m_bridge.reset();
    m_client.reset();
    // Sent whenever a bridge existed, even one that never reached the broker.
    emit connectionChanged(false, QString());
}

bool MqttService::isConnected() const {
    return m_bridge && m_bridge->isConnected();
}

void MqttService::setPresetTable(presets::PresetTable *table) {
    // Kept for the next start as well as passed to a running bridge.
    m_presets = table;
    if (m_bridge)
        m_bridge->setPresetTable(table);
}

void MqttService::setPortNames(const QStringList &inNames, const QStringList &outNames) {
    m_inNames = inNames;
    m_outNames = outNames;
    if (m_bridge)
        m_bridge->setPortNames(inNames, outNames);
}

void MqttService::setSoftwareVersion(const QString &version) {
    m_version = version;
    if (m_bridge)
        m_bridge->setSoftwareVersion(version);
}

void MqttService::setClientFactory(std::function<std::unique_ptr<MqttClient>()> factory) {
    m_factory = std::move(factory);
}

} // namespace mqtt
