/*
 * Publishes DNS-SD records through the Avahi daemon over D-Bus, one entry group per key, without
 * blocking: each call is asynchronous and its reply reaches a lambda through onReply. A service
 * watcher and the server's StateChanged signal drive askServerState, serverRunning,
 * serverNotRunning and daemonGone. Two counters drop stale replies: m_epoch drops anything sent
 * before the daemon went, and each entry's attempt drops AddService replies older than its latest
 * registration. A record goes up as EntryGroupNew, then AddService, then Commit; the group's
 * StateChanged signal reports the outcome.
 */
#include "avahiadvertiser.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace discovery {

namespace {

const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString kGroupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
const QString kCollisionError = QStringLiteral("org.freedesktop.Avahi.CollisionError");

// avahi-common/defs.h: AvahiServerState and AvahiEntryGroupState.
constexpr int kServerRunning = 2;
constexpr int kGroupEstablished = 2;
constexpr int kGroupCollision = 3;
constexpr int kGroupFailure = 4;
// Any interface, any protocol.
constexpr int kUnspecified = -1;

// Turns a failed call into the reason given with unavailable(). An unowned or unknown service
// means the daemon is not running, and no answer within the timeout means it hangs; anything else
// carries the daemon's own message.
QString absentReason(const QDBusError &error) {
    if (error.type() == QDBusError::ServiceUnknown ||
        error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QObject::tr("avahi-daemon is not running (%1 has no owner on the system bus)")
            .arg(AvahiAdvertiser::kService);
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
        error.type() == QDBusError::TimedOut)
        return QObject::tr("avahi-daemon does not answer");
    return QObject::tr("avahi-daemon: %1").arg(error.message());
}

} // namespace

AvahiAdvertiser::AvahiAdvertiser(const QDBusConnection &bus, QObject *parent)
    : ServiceAdvertiser(parent), m_bus(bus) {
    // Lets Qt D-Bus marshal the TXT strings of AddService as a list of byte arrays.
    qDBusRegisterMetaType<QList<QByteArray>>();
    if (!m_bus.isConnected()) {
        const QString reason =
            tr("no system D-Bus (%1)").arg(m_bus.lastError().message().trimmed());
        // Reported from the event loop, so an owner that connects to unavailable() after
        // construction still receives it.
        QTimer::singleShot(0, this, [this, reason] { reportUnavailable(reason); });
        return;
    }
    m_watcher =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // The daemon taking the bus name, at first start or on a restart, triggers a fresh GetState;
    // losing the name drops every group.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this,
            &AvahiAdvertiser::askServerState);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { daemonGone(tr("avahi-daemon stopped")); });
    // No service name on these: naming one would make Qt ask the bus for its owner and wait
    // for the answer. Only the daemon sends Avahi's signals, and the group paths are ours.
    m_bus.connect(QString(), QStringLiteral("/"), kServerInterface, QStringLiteral("StateChanged"),
                  this, SLOT(onServerStateChanged(int, QString)));
    m_bus.connect(QString(), QString(), kGroupInterface, QStringLiteral("StateChanged"), this,
                  SLOT(onGroupStateChanged(int, QString, QDBusMessage)));
    askServerState();
}

AvahiAdvertiser::~AvahiAdvertiser() {
    // The daemon frees a client's groups when it leaves the bus; a program that goes on (the
    // window closing a session) frees them now.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.path.isEmpty())
            callGroup(entry.path, QStringLiteral("Free"));
    }
}

QDBusMessage AvahiAdvertiser::serverCall(const QString &method) const {
    return QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface, method);
}

// Runs handler with the reply unless the daemon went (m_epoch raised) after the call was made; the
// watcher is deleted either way.
template <typename Handler>
void AvahiAdvertiser::onReply(const QDBusPendingCall &call, Handler handler) {
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [handler, epoch = m_epoch, this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (epoch == m_epoch)
                    handler(QDBusMessage(w->reply()));
            });
}

// Replies to Free, Reset and Commit are not read; the group's StateChanged signal reports what
// follows.
void AvahiAdvertiser::callGroup(const QString &path, const QString &method) {
    m_bus.asyncCall(QDBusMessage::createMethodCall(kService, path, kGroupInterface, method),
                    kCallTimeoutMs);
}

void AvahiAdvertiser::askServerState() {
    onReply(m_bus.asyncCall(serverCall(QStringLiteral("GetState")), kCallTimeoutMs),
            [this](const QDBusMessage &reply) {
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    daemonGone(absentReason(QDBusError(reply)));
                    return;
                }
                onServerStateChanged(reply.arguments().value(0).toInt(), QString());
            });
}

void AvahiAdvertiser::onServerStateChanged(int state, const QString &) {
    if (state == kServerRunning)
        serverRunning();
    else
        serverNotRunning();
}

// Does nothing while already running. available() follows only an earlier unavailable(), and then
// every kept record is registered again.
void AvahiAdvertiser::serverRunning() {
    if (m_running)
        return;
    m_running = true;
    if (m_unavailable) {
        m_unavailable = false;
        emit available();
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        registerEntry(it.key());
}

void AvahiAdvertiser::serverNotRunning() {
    // The host name is being (re)established: records wait for it, then go up again.
    if (!m_running)
        return;
    m_running = false;
    // Raising each attempt drops AddService replies still on the way. Reset empties the group but
    // keeps its path, so serverRunning adds the service into the same group.
    for (Entry &entry : m_entries) {
        ++entry.attempt;
        if (!entry.path.isEmpty())
            callGroup(entry.path, QStringLiteral("Reset"));
    }
}

void AvahiAdvertiser::daemonGone(const QString &reason) {
    // Its groups went with it; replies still on their way are of no use.
    ++m_epoch;
    m_running = false;
    for (Entry &entry : m_entries) {
        // Paths and pending creations are forgotten because the daemon's groups no longer exist;
        // an EntryGroupNew reply would be dropped by the epoch check anyway.
        entry.path.clear();
        entry.creating = 0;
        ++entry.attempt;
    }
    reportUnavailable(reason);
}

void AvahiAdvertiser::reportUnavailable(const QString &reason) {
    // The same reason twice in a row is reported once; a new reason while unavailable is reported
    // again.
    if (m_unavailable && reason == m_lastReason)
        return;
    m_unavailable = true;
    m_lastReason = reason;
    emit unavailable(reason);
}

void AvahiAdvertiser::publish(const QString &key, const ServiceRecord &record) {
    auto it = m_entries.find(key);
    // An identical record under the same key changes nothing. Otherwise the name is reset to the
    // record's and the rename count starts over.
    if (it != m_entries.end() && it->record == record)
        return;
    if (it == m_entries.end())
        it = m_entries.insert(key, Entry{});
    it->record = record;
    it->name = record.name;
    it->renames = 0;
    registerEntry(key);
}

void AvahiAdvertiser::withdraw(const QString &key) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    if (!it->path.isEmpty())
        callGroup(it->path, QStringLiteral("Free"));
    // A group still being made is freed when it arrives (its entry is gone then).
    m_entries.erase(it);
}

// Raising attempt first makes any pending AddService reply for this key stale, even when nothing
// is sent now.
void AvahiAdvertiser::registerEntry(const QString &key) {
    Entry &entry = m_entries[key];
    ++entry.attempt;
    // While the daemon is not running, the record waits for serverRunning. While a group is being
    // made, its reply will add the service.
    if (!m_running || entry.creating)
        return;
    if (!entry.path.isEmpty()) {
        callGroup(entry.path, QStringLiteral("Reset"));
        addService(key);
        return;
    }
    // A ticket unique among all requests, so the reply can tell whether it is still wanted.
    // Example: publish A (ticket 1), withdraw A, publish A (ticket 2); reply 1 then finds 2 and
    // frees its own group.
    entry.creating = ++m_groupsAsked;
    onReply(m_bus.asyncCall(serverCall(QStringLiteral("EntryGroupNew")), kCallTimeoutMs),
            [this, key, asked = entry.creating](const QDBusMessage &reply) {
                const QString path =
                    reply.type() == QDBusMessage::ReplyMessage
                        ? qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path()
                        : QString();
                const auto it = m_entries.find(key);
                // Withdrawn meanwhile (and perhaps published anew): the group is not its.
                if (it == m_entries.end() || it->creating != asked) {
                    if (!path.isEmpty())
                        callGroup(path, QStringLiteral("Free"));
                    return;
                }
                it->creating = 0;
                if (path.isEmpty()) {
                    daemonGone(absentReason(QDBusError(reply)));
                    return;
                }
                it->path = path;
                // The server may have stopped meanwhile; the kept path gets its service on the
                // next serverRunning.
                if (m_running)
                    addService(key);
            });
}

void AvahiAdvertiser::addService(const QString &key) {
    Entry &entry = m_entries[key];
    // The reply is handled only if no newer registration, rename or server state change raised
    // attempt in between.
    const quint64 attempt = ++entry.attempt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, entry.path, kGroupInterface,
                                                       QStringLiteral("AddService"));
    // Interface and protocol are unspecified and flags are 0, followed by the name, the type, an
    // empty domain and host, the port forced to a 16-bit D-Bus value, and the TXT strings.
    call << kUnspecified << kUnspecified << 0u << entry.name << entry.record.type << QString()
         << QString() << QVariant::fromValue<quint16>(entry.record.port)
         << QVariant::fromValue(entry.record.txtStrings());
    onReply(m_bus.asyncCall(call, kCallTimeoutMs), [this, key, attempt](const QDBusMessage &reply) {
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->attempt != attempt)
            return;
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Another record of this daemon (another program) holds the name.
            if (reply.errorName() == kCollisionError) {
                rename(key);
                return;
            }
            emit failed(key, tr("'%1' (%2) is not advertised: %3")
                                 .arg(it->name, it->record.type, reply.errorMessage()));
            return;
        }
        callGroup(it->path, QStringLiteral("Commit"));
    });
}

void AvahiAdvertiser::rename(const QString &key) {
    Entry &entry = m_entries[key];
    // renames counts from the last publish. With kMaxRenames 32, collisions 1 to 32 each try a new
    // name, and the 33rd collision gives up.
    if (++entry.renames > kMaxRenames) {
        emit failed(key, tr("'%1' (%2) is not advertised: no free name")
                             .arg(entry.record.name, entry.record.type));
        return;
    }
    entry.name = AlternativeServiceName(entry.name);
    callGroup(entry.path, QStringLiteral("Reset"));
    addService(key);
}

void AvahiAdvertiser::onGroupStateChanged(int state, const QString &error,
                                          const QDBusMessage &message) {
    // The first entry whose group has this path takes the signal. Other states are ignored, and a
    // path that no entry holds is dropped.
    const QString path = message.path();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->path != path)
            continue;
        if (state == kGroupEstablished) {
            emit published(it.key(), it->name);
        } else if (state == kGroupCollision) {
            // Someone else on the network has the name.
            rename(it.key());
        } else if (state == kGroupFailure) {
            emit failed(
                it.key(),
                tr("'%1' (%2) is not advertised: %3").arg(it->name, it->record.type, error));
        }
        return;
    }
}

// On this build the system advertiser is the Avahi one on the system bus.
std::unique_ptr<ServiceAdvertiser> CreateSystemAdvertiser(QObject *parent) {
    return std::make_unique<AvahiAdvertiser>(QDBusConnection::systemBus(), parent);
}

} // namespace discovery
