#pragma once

#include "mqtt/mqttclient.h"

#include <QList>
#include <QStringList>

namespace testsupport {

/// An MQTT client without a broker: records what is published and subscribed, connects and
/// drops when told, and delivers messages on deliver().
class FakeMqttClient : public mqtt::MqttClient {
    Q_OBJECT
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retain = false;
    };

    using mqtt::MqttClient::MqttClient;

    bool connectToBroker(const mqtt::MqttConnectOptions &o) override {
        options = o;
        ++connectCalls;
        return startResult;
    }
    void disconnectFromBroker() override {
        ++disconnectCalls;
        if (up) {
            up = false;
            emit disconnected(QStringLiteral("disconnected"));
        }
    }
    bool isConnected() const override { return up; }
    bool publish(const QString &topic, const QByteArray &payload, bool retain, int) override {
        if (!up)
            return false;
        published.append({topic, payload, retain});
        return true;
    }
    bool subscribe(const QString &filter, int) override {
        subscriptions.append(filter);
        return true;
    }
    QString errorString() const override { return error; }

    /// The broker took the connection.
    void accept() {
        up = true;
        emit connected();
    }
    /// The broker went away.
    void drop() {
        up = false;
        emit disconnected(QStringLiteral("connection lost"));
    }
    /// A message from the broker.
    void deliver(const QString &topic, const QByteArray &payload, bool retained = false) {
        emit messageReceived(topic, payload, retained);
    }

    /// The messages published to `topic`, oldest first.
    QList<QByteArray> payloadsOf(const QString &topic) const {
        QList<QByteArray> list;
        for (const Message &m : published) {
            if (m.topic == topic)
                list.append(m.payload);
        }
        return list;
    }

    mqtt::MqttConnectOptions options;
    QList<Message> published;
    QStringList subscriptions;
    int connectCalls = 0;
    int disconnectCalls = 0;
    bool up = false;
    bool startResult = true;
    QString error;
};

} // namespace testsupport
