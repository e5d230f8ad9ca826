#include "mqttclient.h"

namespace mqtt {

namespace {

// The Windows build has no MQTT library: the bridge's settings stay, connecting is refused.
class UnavailableMqttClient : public MqttClient {
public:
    using MqttClient::MqttClient;
    bool connectToBroker(const MqttConnectOptions &) override { return false; }
    void disconnectFromBroker() override {}
    bool isConnected() const override { return false; }
    bool publish(const QString &, const QByteArray &, bool, int) override { return false; }
    bool subscribe(const QString &, int) override { return false; }
    QString errorString() const override {
        return QStringLiteral("MQTT is not available in this build");
    }
};

} // namespace

std::unique_ptr<MqttClient> CreateMqttClient(QObject *parent) {
    return std::make_unique<UnavailableMqttClient>(parent);
}

} // namespace mqtt
