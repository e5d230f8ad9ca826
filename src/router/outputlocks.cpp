#include "outputlocks.h"

#include "settings/valuestore.h"

namespace router {

bool OutputLocks::lock(int output, const QString &owner) {
    if (owner.isEmpty())
        return false;
    const auto it = m_owners.constFind(output);
    if (it != m_owners.constEnd())
        return *it == owner;
    m_owners.insert(output, owner);
    store();
    emit lockChanged(output);
    return true;
}

bool OutputLocks::unlock(int output, const QString &owner, bool force) {
    const auto it = m_owners.find(output);
    if (it == m_owners.end())
        return true;
    if (*it != owner && !force)
        return false;
    m_owners.erase(it);
    store();
    emit lockChanged(output);
    return true;
}

void OutputLocks::attachStore(settings::ValueStore *store) {
    m_store = store;
    if (!m_store)
        return;
    QString text;
    const QMap<int, QString> stored = settings::RegReadString(*m_store, kValueName, &text)
                                          ? fromText(text)
                                          : QMap<int, QString>();
    const QList<int> before = m_owners.keys();
    m_owners = stored;
    for (int output : before) {
        if (!m_owners.contains(output))
            emit lockChanged(output);
    }
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it)
        emit lockChanged(it.key());
}

QString OutputLocks::toText() const {
    QStringList items;
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it)
        items.append(QString::number(it.key()) + QLatin1Char('=') + it.value());
    return items.join(QLatin1Char(';'));
}

QMap<int, QString> OutputLocks::fromText(const QString &text) {
    QMap<int, QString> owners;
    for (const QString &item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == item.size() - 1)
            continue;
        bool ok = false;
        const int output = item.left(eq).toInt(&ok);
        if (ok && output >= 1)
            owners.insert(output, item.mid(eq + 1));
    }
    return owners;
}

void OutputLocks::store() {
    if (!m_store || !m_store->openKey())
        return;
    m_store->writeString(kValueName, toText());
    m_store->closeKey();
}

} // namespace router
