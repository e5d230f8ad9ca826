/*
 * Keeps the MQTT bridge's settings as one compact JSON string in the value store, turns them and a
 * broker URL into connection options, and keeps the broker password in a file of its own beside
 * the settings file. LoadMqttSettings and SaveMqttSettings carry enabled, url, user and caFile
 * both ways. ParseBrokerUrl checks the URL, and ConnectOptionsFor joins its result with the
 * settings and a password. The password file's path comes from the file value store's default
 * path, and the file is written through QSaveFile.
 */
#include "mqttsettings.h"

#include "settings/filevaluestore.h"
#include "settings/valuestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace mqtt {

// A missing value gives the defaults. Text that is not a JSON object parses to an empty object, so
// each field falls back to false or an empty string.
MqttSettings LoadMqttSettings(settings::ValueStore &store) {
    MqttSettings config;
    QString text;
    if (!settings::RegReadString(store, QLatin1String(kMqttSettingsValue), &text))
        return config;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    config.enabled = o.value(QLatin1String("enabled")).toBool(false);
    config.url = o.value(QLatin1String("url")).toString();
    config.user = o.value(QLatin1String("user")).toString();
    config.caFile = o.value(QLatin1String("caFile")).toString();
    return config;
}

void SaveMqttSettings(settings::ValueStore &store, const MqttSettings &config) {
    const QJsonObject o{{QLatin1String("enabled"), config.enabled},
                        {QLatin1String("url"), config.url},
                        {QLatin1String("user"), config.user},
                        {QLatin1String("caFile"), config.caFile}};
    settings::RegWriteString(store, QLatin1String(kMqttSettingsValue),
                             QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

std::optional<BrokerUrl> ParseBrokerUrl(const QString &text, QString *error) {
    const auto fail = [error](const QString &reason) -> std::optional<BrokerUrl> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")))
        return fail(QStringLiteral("'%1' is no broker address: give mqtt://HOST[:PORT] or "
                                   "mqtts://HOST[:PORT]")
                        .arg(text));
    // Checked before anything else: the text must not be echoed back with the password in it.
    if (!url.password().isEmpty())
        return fail(QStringLiteral("the broker address holds a password, which anyone could read "
                                   "in the process list: give it in a file (--mqtt-password-file "
                                   "FILE) or in the environment (VUDUDORO_MQTT_PASSWORD)"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("'%1' names no broker host").arg(text));
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return fail(
            QStringLiteral("'%1': a broker address has no path, query or fragment").arg(text));
    BrokerUrl broker;
    broker.tls = scheme == QLatin1String("mqtts");
    broker.host = url.host();
    const int port = url.port(broker.tls ? 8883 : 1883);
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("'%1': the port must be 1 to 65535").arg(text));
    broker.port = static_cast<quint16>(port);
    broker.user = url.userName();
    return broker;
}

std::optional<MqttConnectOptions> ConnectOptionsFor(const MqttSettings &config,
                                                    const QString &password, QString *error) {
    const std::optional<BrokerUrl> broker = ParseBrokerUrl(config.url, error);
    if (!broker)
        return std::nullopt;
    MqttConnectOptions options;
    options.host = broker->host;
    options.port = broker->port;
    options.tls = broker->tls;
    options.user = config.user.isEmpty() ? broker->user : config.user;
    options.password = password;
    options.caFile = config.caFile;
    return options;
}

QString MqttPasswordPath() {
    const QString store = settings::FileValueStore::DefaultPath();
    if (store.isEmpty())
        return QString();
    // The store file's own name is dropped and only its folder is kept.
    return QFileInfo(store).absolutePath() + QStringLiteral("/mqtt-password");
}

QString SaveMqttPassword(const QString &password, const QString &givenPath) {
    const QString path = givenPath.isEmpty() ? MqttPasswordPath() : givenPath;
    if (path.isEmpty())
        return QStringLiteral("there is no configuration folder to keep the password in");
    // An empty password means none is kept: the file is removed, and a file that is already absent
    // counts as success.
    if (password.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("cannot remove %1").arg(path);
        return QString();
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    // QSaveFile writes a temporary file that commit() puts in place of path, so a failed write
    // leaves any earlier password file as it was.
    QSaveFile file(path);
    // The temporary file is the user's alone before the password is in it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // The result is not checked here: QSaveFile remembers a write error and commit() then fails,
    // which reports it.
    file.write(password.toUtf8());
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

QString LoadMqttPassword(const QString &givenPath) {
    const QString path = givenPath.isEmpty() ? MqttPasswordPath() : givenPath;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    // At most 4096 bytes are read. Only trailing CR and LF are cut, so a file ending in "\r\n"
    // gives the bare password, while leading and inner blanks stay part of it.
    QByteArray bytes = file.read(4096);
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

} // namespace mqtt
