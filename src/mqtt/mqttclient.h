#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// The MQTT client behind an interface of our own: the bridge speaks to this, libmosquitto sits
// behind it on Linux, and the tests hand the bridge a fake.
namespace mqtt {

/// Where and how to connect to a broker.
struct MqttConnectOptions {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString caFile; ///< PEM file of the CAs that may sign the broker's certificate; empty: system
    QString user;   ///< empty: anonymous
    QString password;
    QString clientId;
    int keepAliveSeconds = 30;
    /// The broker publishes this when the connection is lost without a goodbye.
    QString willTopic; ///< empty: no last will
    QByteArray willPayload;
    bool willRetain = true;
};

/// An asynchronous MQTT client living on the thread that owns it: connecting, publishing and
/// subscribing never block that thread, and a lost connection is tried again with a growing
/// pause until disconnectFromBroker().
class MqttClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Starts connecting; connected() or disconnected() tells how it went. False with
    /// errorString() when it cannot even start (bad options, no MQTT in this build).
    virtual bool connectToBroker(const MqttConnectOptions &options) = 0;
    /// Leaves the broker cleanly (no last will) and stops trying again.
    virtual void disconnectFromBroker() = 0;
    virtual bool isConnected() const = 0;
    /// Queues one message; false when it cannot be queued (not connected).
    virtual bool publish(const QString &topic, const QByteArray &payload, bool retain,
                         int qos = 0) = 0;
    /// Subscribes to a topic filter; subscriptions are made again after a reconnect.
    virtual bool subscribe(const QString &filter, int qos = 0) = 0;
    virtual QString errorString() const = 0;

signals:
    void connected();
    /// The connection ended or could not be made; `reason` for people.
    void disconnected(const QString &reason);
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
};

/// The client of this build: libmosquitto on Linux; on Windows one that refuses to connect
/// ("MQTT is not available in this build").
std::unique_ptr<MqttClient> CreateMqttClient(QObject *parent = nullptr);

} // namespace mqtt
