#pragma once

#include "serviceadvertiser.h"

#include <QDBusConnection>
#include <QHash>

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;

namespace discovery {

/// Publishes service records through the Avahi daemon's D-Bus interface (org.freedesktop.Avahi on
/// the given bus, normally the system bus): one entry group per record. Every call is
/// asynchronous; a daemon that does not answer within kCallTimeoutMs counts as absent. Follows
/// the daemon: records are registered again when it (re)appears or its host name settles, and a
/// name that collides on the network is replaced by its alternative (AlternativeServiceName).
class AvahiAdvertiser : public ServiceAdvertiser {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 5000;
    /// Alternative names tried for one record before it is given up.
    static constexpr int kMaxRenames = 32;
    static inline const QString kService = QStringLiteral("org.freedesktop.Avahi");

    explicit AvahiAdvertiser(const QDBusConnection &bus, QObject *parent = nullptr);
    ~AvahiAdvertiser() override;

    void publish(const QString &key, const ServiceRecord &record) override;
    void withdraw(const QString &key) override;

private slots:
    void onServerStateChanged(int state, const QString &error);
    void onGroupStateChanged(int state, const QString &error, const QDBusMessage &message);

private:
    struct Entry {
        ServiceRecord record;
        QString name;         // the name asked for now (the record's, or its alternative)
        QString path;         // the entry group, once the daemon made one
        quint64 attempt = 0;  // raised by every registration; older replies are stale
        quint64 creating = 0; // the group being made for it (0: none)
        int renames = 0;
    };

    void askServerState();
    void serverRunning();
    void serverNotRunning();
    void daemonGone(const QString &reason);
    void reportUnavailable(const QString &reason);
    void registerEntry(const QString &key);
    void addService(const QString &key);
    void rename(const QString &key);
    void callGroup(const QString &path, const QString &method);
    QDBusMessage serverCall(const QString &method) const;
    template <typename Handler> void onReply(const QDBusPendingCall &call, Handler handler);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    QHash<QString, Entry> m_entries;
    bool m_running = false; // the daemon answers and its server state is "running"
    bool m_unavailable = false;
    QString m_lastReason;
    quint64 m_epoch = 0; // raised whenever the daemon goes; replies from before are stale
    quint64 m_groupsAsked = 0;
};

} // namespace discovery
