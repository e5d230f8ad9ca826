#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <memory>

// Making the program's servers findable on the local network (DNS-SD over multicast DNS).
namespace discovery {

/// One DNS-SD service instance: "<name>.<type>.local" on `port` of this host, with its TXT.
struct ServiceRecord {
    QString name; ///< the instance name, as people read it ("VuduDoro AV0808 on studio")
    QString type; ///< the service type, e.g. "_http._tcp"
    quint16 port = 0;
    /// TXT strings in order, each a key and its value ("key=value" on the wire).
    QList<QPair<QByteArray, QByteArray>> txt;

    /// The TXT strings as they go on the wire.
    QList<QByteArray> txtStrings() const;
    bool operator==(const ServiceRecord &other) const = default;
};

/// The name to try after `name` collided with another instance on the network: " #2" appended,
/// or the number after a trailing " #" raised by one ("Name" → "Name #2" → "Name #3"), cut so
/// the result fits a DNS label (63 bytes of UTF-8) without splitting a character.
QString AlternativeServiceName(const QString &name);

/// Publishes service records on the local network and withdraws them. Each record is held under
/// a key of the caller's; publishing under a key again replaces its record (an identical record
/// changes nothing). What is published is kept and registered again whenever the system's
/// service comes back.
class ServiceAdvertiser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Publishes `record` under `key`, replacing the record the key held.
    virtual void publish(const QString &key, const ServiceRecord &record) = 0;
    /// Withdraws the record held under `key`; nothing when it holds none.
    virtual void withdraw(const QString &key) = 0;

signals:
    /// The records cannot be published (now or any more): `reason` says why.
    void unavailable(const QString &reason);
    /// Publishing works (again) after unavailable().
    void available();
    /// The record under `key` is on the network as `name` (after a collision: its alternative).
    void published(const QString &key, const QString &name);
    /// The record under `key` could not be published: `reason` says why.
    void failed(const QString &key, const QString &reason);
};

/// The advertiser of this system: Avahi over the system D-Bus on Linux; on a system without one,
/// an advertiser that reports unavailable() once the event loop runs.
std::unique_ptr<ServiceAdvertiser> CreateSystemAdvertiser(QObject *parent = nullptr);

/// An advertiser that publishes nothing and says why, once, from the event loop.
class UnavailableAdvertiser : public ServiceAdvertiser {
    Q_OBJECT
public:
    explicit UnavailableAdvertiser(const QString &reason, QObject *parent = nullptr);
    void publish(const QString &, const ServiceRecord &) override {}
    void withdraw(const QString &) override {}
};

} // namespace discovery
