#pragma once

#include "mqttclient.h"
#include "mqttsettings.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace presets {
class PresetTable;
}

namespace protocol {
struct AuditEvent;
}

namespace settings {
class ValueStore;
}

namespace session {
class MatrixSession;
}

namespace mqtt {

/// The switcher on an MQTT broker, for building control systems (Home Assistant, Node-RED, show
/// control). Every topic lies under vududoro/<id>/ (MqttSwitcherId()), so many switchers on many
/// machines share one broker:
///  - retained state: output/<n> {"input":k,"name":"..."} (k = 0: off), lock/<n>
///    "locked"/"unlocked", link "online"/"offline" (the last will: "offline"), info (model,
///    port counts, port names, presets);
///  - commands: output/<n>/set (an input number or name, or "off"), preset/set (a preset's row
///    number or name), take/set (sends what take mode has armed);
///  - error: a short JSON for each refused command (locked output, bad input, link down);
///  - Home Assistant discovery under homeassistant/<component>/<id>/<object>/config.
/// Commands go through the session's command sink like the web remote's, named in the audit
/// trail with origin mqtt; the state is published only when the model changes, never as an echo
/// of a command.
class MqttBridge : public QObject {
    Q_OBJECT
public:
    static constexpr char kTopicRoot[] = "vududoro";
    static constexpr char kDiscoveryRoot[] = "homeassistant";
    static constexpr char kManufacturer[] = "Harnoke";

    /// A bridge over `session` through `client` (both must outlive it) for switcher `id`.
    MqttBridge(session::MatrixSession &session, MqttClient &client, const QString &id,
               QObject *parent = nullptr);
    ~MqttBridge() override;

    /// The preset list whose rows preset/set runs and the discovery offers as buttons (none when
    /// null; must outlive the bridge).
    void setPresetTable(presets::PresetTable *table);
    /// Port names as the crosspoint panel has them (lines of the port-name files).
    void setPortNames(const QStringList &inNames, const QStringList &outNames);
    /// The program's version for the discovery's device block.
    void setSoftwareVersion(const QString &version);

    /// Connects to the broker with the link topic as last will; publishing starts once connected.
    /// False with errorString() when the client cannot start.
    bool start(const MqttConnectOptions &options);
    /// Publishes the link as "offline" and leaves the broker.
    void stop();
    bool isConnected() const;
    QString errorString() const { return m_error; }

    QString switcherId() const { return m_id; }
    /// vududoro/<id>/<sub>.
    QString topic(const QString &sub) const;

    /// The retained discovery configs the bridge publishes now: topic -> JSON object.
    QHash<QString, QJsonObject> discoveryConfigs() const;

signals:
    void brokerConnected();
    void brokerDisconnected(const QString &reason);
    /// A command from the broker was refused (reason as published on the error topic).
    void commandRefused(const QString &topic, const QString &reason);

private:
    void onConnected();
    void onMessage(const QString &topic, const QByteArray &payload, bool retained);
    void publishState(const QString &sub, const QByteArray &payload);
    void publishOutput(int output);
    void publishLock(int output);
    void publishLink();
    void publishAll();
    /// The layout (model, ports, names, presets) changed: info and discovery follow soon.
    void scheduleLayout();
    void publishLayout();
    QByteArray infoJson() const;
    QJsonObject deviceJson() const;
    QString inputName(int input) const;
    QString outputName(int output) const;

    void handleSwitch(int output, const QByteArray &payload, const QString &topic);
    void handlePreset(const QByteArray &payload, const QString &topic);
    void handleTake(const QString &topic);
    /// Publishes the refusal on the error topic and writes it to the audit trail.
    void refuse(protocol::AuditEvent event, const QString &topic, const QString &reason);
    protocol::AuditEvent auditSource() const;
    /// Input number for a payload (number, name or "off"); -1 when none.
    int inputFor(const QByteArray &payload) const;
    /// Preset row for a payload (number or name); 0 when none.
    int presetFor(const QByteArray &payload) const;
    bool isLocked(int output) const;

    session::MatrixSession &m_session;
    MqttClient &m_client;
    QString m_id;
    QString m_error;
    MqttConnectOptions m_options;
    QPointer<presets::PresetTable> m_presets;
    QStringList m_inNames;
    QStringList m_outNames;
    QString m_version;
    bool m_running = false;
    QHash<QString, QByteArray> m_published; // retained state topic -> last payload sent
    QSet<QString> m_discoveryTopics;        // discovery configs published (non-empty)
    QTimer m_layoutTimer;
};

/// The switcher's id in topics: the router server's stored unique ID (12 hexadecimal digits,
/// made once per user and kept in `store`) in lower case, so it stays the same across restarts
/// and holds no character MQTT gives a meaning ('/', '+', '#').
QString MqttSwitcherId(settings::ValueStore &store);

/// What the window and matrixctl need to run the bridge over a session: the client, the bridge
/// and the preset list, owned together.
class MqttService : public QObject {
    Q_OBJECT
public:
    explicit MqttService(session::MatrixSession &session, QObject *parent = nullptr);
    ~MqttService() override;

    /// Starts (or restarts) the bridge with `settings` and `password` for switcher `id`; a
    /// disabled setting stops it. False with errorString() when the URL is refused or MQTT cannot
    /// start; nothing runs then.
    bool start(const MqttSettings &settings, const QString &password, const QString &id);
    /// Publishes the link as offline, leaves the broker and drops the bridge.
    void stop();
    bool isRunning() const { return m_bridge != nullptr; }
    bool isConnected() const;
    QString errorString() const { return m_error; }
    /// The running bridge; null when stopped.
    MqttBridge *bridge() const { return m_bridge.get(); }

    /// Passed on to the bridge, now and at every start.
    void setPresetTable(presets::PresetTable *table);
    void setPortNames(const QStringList &inNames, const QStringList &outNames);
    void setSoftwareVersion(const QString &version);
    /// The client the next start() uses (tests); null: CreateMqttClient().
    void setClientFactory(std::function<std::unique_ptr<MqttClient>()> factory);

signals:
    /// The broker connection came up or went down (reason for people, empty when stopped).
    void connectionChanged(bool connected, const QString &reason);

private:
    session::MatrixSession &m_session;
    std::unique_ptr<MqttClient> m_client;
    std::unique_ptr<MqttBridge> m_bridge;
    QString m_error;
    QPointer<presets::PresetTable> m_presets;
    QStringList m_inNames;
    QStringList m_outNames;
    QString m_version;
    std::function<std::unique_ptr<MqttClient>()> m_factory;
};

} // namespace mqtt
