/*
 * Loads and stores the switcher's friendly name as a trimmed string value in the store, and builds
 * the default name from a model and a host name.
 */
#include "friendlyname.h"

#include "valuestore.h"

namespace settings {

QString FriendlyName::load(ValueStore &store) {
    QString name;
    if (!RegReadString(store, kValueName, &name))
        return QString();
    return name.trimmed();
}

void FriendlyName::save(ValueStore &store, const QString &name) {
    RegWriteString(store, kValueName, name.trimmed());
}

QString DefaultFriendlyName(const QString &model, const QString &host) {
    // A model made only of spaces counts as absent; otherwise its trimmed text follows the fixed
    // prefix after a single space.
    const QString who = model.trimmed().isEmpty() ? QStringLiteral("VuduDoro")
                                                  : QStringLiteral("VuduDoro ") + model.trimmed();
    return who + QStringLiteral(" on ") + host;
}

} // namespace settings
