#pragma once

#include "mqttclient.h"

#include <QString>
#include <optional>

namespace settings {
class ValueStore;
}

namespace mqtt {

/// The MQTT bridge's settings, stored beside the settings record as the string value "Mqtt"
/// (JSON). The password is never stored there: see SaveMqttPassword().
struct MqttSettings {
    bool enabled = false;
    QString url;    ///< mqtt://host[:port] or mqtts://host[:port]
    QString user;   ///< empty: the user named in the URL, if any
    QString caFile; ///< CA file for mqtts; empty: the system's CAs
    bool operator==(const MqttSettings &other) const = default;
};

/// Name of the stored value.
inline constexpr char kMqttSettingsValue[] = "Mqtt";

/// The stored MQTT settings; the defaults for a missing or unreadable value.
MqttSettings LoadMqttSettings(settings::ValueStore &store);
/// Writes the MQTT settings; errors are ignored, as for every stored value.
void SaveMqttSettings(settings::ValueStore &store, const MqttSettings &config);

/// A broker address as read from a URL.
struct BrokerUrl {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString user;
};

/// Reads mqtt://[user@]host[:port] or mqtts://[user@]host[:port] (default ports 1883 and 8883).
/// Nothing, with the reason in `error`, for another scheme, a missing host, a bad port or a
/// password in the URL (it would be visible in the process list and the settings file).
std::optional<BrokerUrl> ParseBrokerUrl(const QString &url, QString *error);

/// The connection options for `settings` and `password`: the URL's host, port and TLS, the
/// settings' user (else the URL's) and CA file. Nothing, with `error`, when the URL is refused.
std::optional<MqttConnectOptions> ConnectOptionsFor(const MqttSettings &settings,
                                                    const QString &password, QString *error);

/// The file that keeps the broker password: "mqtt-password" in the folder of the settings file,
/// readable by the user alone.
QString MqttPasswordPath();
/// Writes the password to `path` (default MqttPasswordPath()) with mode 0600; an empty password
/// removes the file. Empty text on success, else the reason.
QString SaveMqttPassword(const QString &password, const QString &path = QString());
/// The password kept in `path` (default MqttPasswordPath()), without a trailing line break;
/// empty when there is none.
QString LoadMqttPassword(const QString &path = QString());

} // namespace mqtt
