#pragma once

#include <QString>

namespace settings {
class ValueStore;
}

namespace router {

/// The router server's settings of the Setup page, stored as the string value "RouterServer"
/// beside the settings record ("on 9990" or "off 9990", then optionally " allow=" and the
/// allow-list), so the 220-byte record keeps its layout.
struct RouterSettings {
    static inline const QString kValueName = QStringLiteral("RouterServer");

    bool enabled = false;
    quint16 port = 9990;
    QString allowList; ///< addresses and subnets; empty: everyone

    QString toText() const;
    /// Reads the stored form; what cannot be read keeps its default.
    static RouterSettings fromText(const QString &text);

    static RouterSettings load(settings::ValueStore &store);
    bool save(settings::ValueStore &store) const;

    bool operator==(const RouterSettings &other) const = default;
};

/// The allow-list of every server of the program (matrix control, router panels, web remote):
/// addresses and subnets in PeerAllowList's text form, stored as the string value
/// "PeerAllowList"; empty lets every address in.
struct SharedAllowList {
    static inline const QString kValueName = QStringLiteral("PeerAllowList");

    /// The stored list; without the value, the " allow=" list of the RouterServer value (where
    /// the router server kept it before the list was shared).
    static QString load(settings::ValueStore &store);
    static bool save(settings::ValueStore &store, const QString &text);
};

} // namespace router
