#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

namespace settings {
class ValueStore;
}

namespace router {

class StoreWatch;

/// The output locks of the switcher. A locked output is not switched by clicks, presets, the
/// schedule or router clients. Each lock has an owner: kStation for this station (the window and
/// matrixctl), or the owner key of a router client. Only the owner unlocks; a forced unlock
/// (a router client's 'F') releases any lock. With a store attached every change is stored as
/// the value "OutputLocks" and survives a restart. Other programs (matrixctl, a second window)
/// change the same value: every change here starts from the stored value as it is now, and a
/// watch on the store makes their changes show at once.
class OutputLocks : public QObject {
    Q_OBJECT
public:
    static inline const QString kStation = QStringLiteral("station");
    static inline const QString kValueName = QStringLiteral("OutputLocks");

    explicit OutputLocks(QObject *parent = nullptr);
    ~OutputLocks() override;

    /// The owner of `output`'s lock; empty when it is unlocked.
    QString owner(int output) const { return m_owners.value(output); }
    bool isLocked(int output) const { return m_owners.contains(output); }
    /// Locked outputs in increasing order.
    QList<int> lockedOutputs() const { return m_owners.keys(); }

    /// Locks `output` for `owner`; true when it is now locked by `owner` (already locked by
    /// someone else: false, nothing changes).
    bool lock(int output, const QString &owner);
    /// Unlocks `output`; true when it is unlocked now. Someone else's lock stays unless `force`.
    bool unlock(int output, const QString &owner, bool force = false);

    /// Reads the stored locks (replacing the current ones) and keeps `store` for later changes;
    /// the store must outlive this object. Null detaches. When `store` is the per-user file,
    /// the file is watched (FileStoreWatch) unless a watch was set.
    void attachStore(settings::ValueStore *store);
    /// The watch whose changed() re-reads the stored locks (replacing one made by
    /// attachStore); null: none.
    void setStoreWatch(std::unique_ptr<StoreWatch> watch);
    /// Re-reads the stored locks; every output whose lock differs is announced.
    void reload();

    /// The stored form: "output=owner" items joined by ';'.
    QString toText() const;
    /// Reads the stored form; unreadable items are skipped.
    static QMap<int, QString> fromText(const QString &text);

signals:
    /// The lock of `output` was taken, released or passed to another owner.
    void lockChanged(int output);

private:
    void store();
    void replaceOwners(const QMap<int, QString> &owners);

    QMap<int, QString> m_owners;
    settings::ValueStore *m_store = nullptr;
    std::unique_ptr<StoreWatch> m_watch;
    bool m_watchSet = false; // set through setStoreWatch: attachStore keeps it
};

} // namespace router
