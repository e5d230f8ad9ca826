/*
 * Records which owner holds each output as a map from output number to owner name. The map is
 * persisted in a ValueStore as one string of "number=owner" items joined by ';'. Every change
 * rereads the store first and writes it back after, so several processes sharing the store decide
 * on the same data. A StoreWatch, either created for file stores or supplied by the caller, calls
 * reload when the store changes; replaceOwners then emits lockChanged for each output whose owner
 * differs.
 */
#include "outputlocks.h"

#include "settings/filevaluestore.h"
#include "settings/valuestore.h"
#include "storewatch.h"

namespace router {

OutputLocks::OutputLocks(QObject *parent) : QObject(parent) {}

OutputLocks::~OutputLocks() = default;

bool OutputLocks::lock(int output, const QString &owner) {
    // An empty owner is refused: fromText drops items with an empty owner, so such a lock could
    // not be stored.
    if (owner.isEmpty())
        return false;
    reload(); // decide on what is stored now, not on what was read earlier
    const auto it = m_owners.constFind(output);
    // Locking again by the holder returns true without writing or signalling; any other owner gets
    // false.
    if (it != m_owners.constEnd())
        return *it == owner;
    m_owners.insert(output, owner);
    store();
    emit lockChanged(output);
    return true;
}

bool OutputLocks::unlock(int output, const QString &owner, bool force) {
    reload();
    const auto it = m_owners.find(output);
    // Unlocking a free output counts as success. With `force`, the lock is removed whatever owner
    // holds it.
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
    // A watch given by setStoreWatch, even a null one, is kept. Otherwise only a FileValueStore
    // gets a file watch; any other store gets none.
    if (!m_watchSet) {
        const auto *file = dynamic_cast<settings::FileValueStore *>(store);
        m_watch.reset(file ? new FileStoreWatch(file->filePath()) : nullptr);
        if (m_watch)
            connect(m_watch.get(), &StoreWatch::changed, this, &OutputLocks::reload);
    }
    reload();
}

void OutputLocks::setStoreWatch(std::unique_ptr<StoreWatch> watch) {
    m_watch = std::move(watch);
    m_watchSet = true;
    if (m_watch)
        connect(m_watch.get(), &StoreWatch::changed, this, &OutputLocks::reload);
}

void OutputLocks::reload() {
    if (!m_store)
        return;
    QString text;
    // A missing value reads as no locks at all, so every held output is released and signalled.
    replaceOwners(settings::RegReadString(*m_store, kValueName, &text) ? fromText(text)
                                                                       : QMap<int, QString>());
}

void OutputLocks::replaceOwners(const QMap<int, QString> &owners) {
    // Equal maps return early, so an unchanged store emits nothing.
    if (owners == m_owners)
        return;
    const QMap<int, QString> before = m_owners;
    m_owners = owners;
    // The first pass catches removed and changed owners: value() gives an empty string for a
    // missing key, and stored owners are never empty. The second pass adds new keys. For example,
    // {1:a, 2:b} replaced by {2:c, 3:d} emits 1 and 2, then 3.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (m_owners.value(it.key()) != it.value())
            emit lockChanged(it.key());
    }
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it) {
        if (!before.contains(it.key()))
            emit lockChanged(it.key());
    }
}

QString OutputLocks::toText() const {
    QStringList items;
    // QMap iterates in key order, so the same locks always give the same text, e.g. "1=a;4=b".
    for (auto it = m_owners.cbegin(); it != m_owners.cend(); ++it)
        items.append(QString::number(it.key()) + QLatin1Char('=') + it.value());
    return items.join(QLatin1Char(';'));
}

QMap<int, QString> OutputLocks::fromText(const QString &text) {
    QMap<int, QString> owners;
    for (const QString &item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Items with no '=', an '=' first or an '=' last are skipped; the owner is everything
        // after the first '=', so it may itself contain '='.
        if (eq <= 0 || eq == item.size() - 1)
            continue;
        bool ok = false;
        const int output = item.left(eq).toInt(&ok);
        // Outputs below 1 and non-numeric keys are dropped, and a repeated output keeps its last
        // owner. For example, "3=x;0=y;=z;5=;3=w" gives {3:w}.
        if (ok && output >= 1)
            owners.insert(output, item.mid(eq + 1));
    }
    return owners;
}

void OutputLocks::store() {
    // When the key cannot be opened, nothing is written, but the in-memory change and its signal
    // still stand until the next reload.
    if (!m_store || !m_store->openKey())
        return;
    m_store->writeString(kValueName, toText());
    m_store->closeKey();
}

} // namespace router
