#pragma once

#include <QString>
#include <QStringList>

namespace settings {
class ValueStore;
}

namespace web {

/// The web remote's settings, stored beside the settings record as the string value
/// "WebRemote" (JSON). The access code is kept only as its hash.
struct WebConfig {
    static constexpr quint16 kDefaultPort = 8080;

    bool enabled = false;
    quint16 port = kDefaultPort;
    QString codeHash;                 ///< HashAccessCode() of the access code; empty: none set
    bool readOnlyWithoutCode = false; ///< pages without the code may watch, not switch
    QString allowList;                ///< addresses and subnets that may connect; empty: all
    QStringList hosts; ///< names a request's Host may give besides this computer's own
};

/// Name of the stored value.
inline constexpr char kWebConfigValue[] = "WebRemote";

/// The stored web settings; the defaults for a missing or unreadable value.
WebConfig LoadWebConfig(settings::ValueStore &store);
/// Writes the web settings; errors are ignored, as for every stored value.
void SaveWebConfig(settings::ValueStore &store, const WebConfig &config);

} // namespace web
