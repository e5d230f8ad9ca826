/*
 * Converts the router server's settings to and from one stored text value, and reads and writes
 * that value through a ValueStore. The shared allow-list has its own value and falls back to the
 * router settings' list when that value cannot be read.
 */
#include "routersettings.h"

#include "settings/valuestore.h"

#include <QStringList>

namespace router {

QString RouterSettings::toText() const {
    QString text =
        (enabled ? QStringLiteral("on ") : QStringLiteral("off ")) + QString::number(port);
    if (!allowList.isEmpty())
        text += QStringLiteral(" allow=") + allowList;
    return text;
}

RouterSettings RouterSettings::fromText(const QString &text) {
    RouterSettings s;
    const qsizetype allow = text.indexOf(QLatin1String(" allow="));
    const QString head = allow < 0 ? text : text.left(allow);
    // 7 is the length of " allow=", so the list is the rest of the text, trimmed.
    if (allow >= 0)
        s.allowList = text.mid(allow + 7).trimmed();
    const QStringList parts = head.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        s.enabled = parts.first() == QLatin1String("on");
    if (parts.size() > 1) {
        bool ok = false;
        const uint port = parts.at(1).toUInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            s.port = quint16(port);
    }
    return s;
}

RouterSettings RouterSettings::load(settings::ValueStore &store) {
    QString text;
    return settings::RegReadString(store, kValueName, &text) ? fromText(text) : RouterSettings();
}

bool RouterSettings::save(settings::ValueStore &store) const {
    if (!store.openKey())
        return false;
    const bool ok = store.writeString(kValueName, toText());
    store.closeKey();
    return ok;
}

QString SharedAllowList::load(settings::ValueStore &store) {
    QString text;
    if (settings::RegReadString(store, kValueName, &text))
        return text.trimmed();
    return RouterSettings::load(store).allowList;
}

bool SharedAllowList::save(settings::ValueStore &store, const QString &text) {
    if (!store.openKey())
        return false;
    const bool ok = store.writeString(kValueName, text);
    store.closeKey();
    return ok;
}

} // namespace router
