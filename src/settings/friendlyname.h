#pragma once

#include <QString>

namespace settings {

class ValueStore;

/// The switcher's friendly name: what the servers are called on the network (DNS-SD instance
/// names) and what router clients are told. Stored as the string value "FriendlyName" beside the
/// settings record; without it the name is DefaultFriendlyName().
struct FriendlyName {
    static inline const QString kValueName = QStringLiteral("FriendlyName");

    /// The stored name, trimmed; empty when none is stored.
    static QString load(ValueStore &store);
    /// Stores `name` (trimmed); an empty name goes back to the default.
    static void save(ValueStore &store, const QString &name);
};

/// "VuduDoro <model> on <host>" (without the model when it is empty).
QString DefaultFriendlyName(const QString &model, const QString &host);

} // namespace settings
