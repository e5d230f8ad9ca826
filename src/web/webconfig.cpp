/*
 * Stores the web remote's settings as one compact JSON string value and reads them back.
 * LoadWebConfig() starts from WebConfig's defaults. A missing value returns those defaults, and
 * text that is not a JSON object reads as an empty object, so each field keeps its default.
 * SaveWebConfig() writes every field each time.
 */
#include "webconfig.h"

#include "settings/valuestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace web {

WebConfig LoadWebConfig(settings::ValueStore &store) {
    WebConfig config;
    QString text;
    if (!settings::RegReadString(store, QLatin1String(kWebConfigValue), &text))
        return config;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    config.enabled = o.value(QLatin1String("enabled")).toBool(false);
    const int port = o.value(QLatin1String("port")).toInt(WebConfig::kDefaultPort);
    // A port outside 1..65535, such as 0 or 70000, falls back to kDefaultPort instead of being cut
    // to 16 bits.
    config.port =
        (port >= 1 && port <= 65535) ? static_cast<quint16>(port) : WebConfig::kDefaultPort;
    config.codeHash = o.value(QLatin1String("codeHash")).toString();
    config.readOnlyWithoutCode = o.value(QLatin1String("readOnlyWithoutCode")).toBool(false);
    config.allowList = o.value(QLatin1String("allowList")).toString();
    // Only non-blank strings are kept, and they are stored trimmed. Numbers and blank entries in
    // the array are dropped.
    for (const QJsonValue &v : o.value(QLatin1String("hosts")).toArray()) {
        if (v.isString() && !v.toString().trimmed().isEmpty())
            config.hosts.append(v.toString().trimmed());
    }
    return config;
}

void SaveWebConfig(settings::ValueStore &store, const WebConfig &config) {
    QJsonObject o;
    o.insert(QLatin1String("enabled"), config.enabled);
    o.insert(QLatin1String("port"), int(config.port));
    o.insert(QLatin1String("codeHash"), config.codeHash);
    o.insert(QLatin1String("readOnlyWithoutCode"), config.readOnlyWithoutCode);
    o.insert(QLatin1String("allowList"), config.allowList);
    o.insert(QLatin1String("hosts"), QJsonArray::fromStringList(config.hosts));
    settings::RegWriteString(store, QLatin1String(kWebConfigValue),
                             QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

} // namespace web
