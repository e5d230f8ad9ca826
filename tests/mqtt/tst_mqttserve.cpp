// `matrixctl serve --mqtt` end to end: a real mosquitto broker on 127.0.0.1, the real program on a
// simulated switcher on a pseudo-terminal, and a subscriber that watches and commands it.
#include "mqtt/mqttclient.h"
#include "simulator/simulatorpty.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString kId = QStringLiteral("test-hall");

QString t(const QString &sub) {
    return QStringLiteral("vududoro/%1/%2").arg(kId, sub);
}

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Reads a process's output until `pattern` shows or the process ends.
QRegularExpressionMatch waitFor(QProcess &process, QString &seen, const QRegularExpression &pattern,
                                QProcess::ProcessChannel channel = QProcess::StandardOutput) {
    QRegularExpressionMatch match;
    (void)QTest::qWaitFor(
        [&] {
            seen += QString::fromLocal8Bit(channel == QProcess::StandardOutput
                                               ? process.readAllStandardOutput()
                                               : process.readAllStandardError());
            match = pattern.match(seen);
            return match.hasMatch() || process.state() == QProcess::NotRunning;
        },
        20000);
    return match;
}

} // namespace

class TestMqttServe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aPasswordInTheUrlIsRefusedWithAdvice();
    void discoveryConfigsParseAndHaveTheRequiredFields();
    void aRouteSetThroughMqttReachesTheSwitcherAndIsPublished();
    void aRouteChangedThroughTheRelayIsPublished();
    void aRefusedCommandIsAnsweredOnTheErrorTopic();
    void serveConnectsAgainWhenTheBrokerComesBack();
    void theLastWillMarksTheSwitcherOfflineWhenServeIsKilled();

private:
    // Starts the broker on its configuration and waits until it says it runs.
    void startBroker() {
        m_broker.start(m_mosquitto, {QStringLiteral("-c"), m_brokerConf});
        QString brokerLog;
        QVERIFY2(waitFor(m_broker, brokerLog, QRegularExpression(QStringLiteral(" running")),
                         QProcess::StandardError)
                     .hasMatch(),
                 qPrintable(brokerLog));
    }

    QJsonObject outputState(int output) const {
        return QJsonDocument::fromJson(m_last.value(t(QStringLiteral("output/%1").arg(output))))
            .object();
    }

    QTemporaryDir m_home;
    quint16 m_brokerPort = 0;
    QProcess m_broker;
    QString m_mosquitto;
    QString m_brokerConf;
    simulator::SimulatorPty m_sim{QStringLiteral("AV-8x4"), QLatin1Char('A')};
    QByteArray m_line; // what reached the switcher's serial line
    QProcess m_serve;
    quint16 m_relayPort = 0;
    std::unique_ptr<mqtt::MqttClient> m_sub;
    QHash<QString, QByteArray> m_last; // topic -> last payload seen
};

void TestMqttServe::initTestCase() {
    QVERIFY(m_home.isValid());
    // The broker from Debian's package, with a configuration of its own: this test fails, not
    // skips, when it cannot run.
    m_mosquitto = QStandardPaths::findExecutable(
        QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    QVERIFY2(!m_mosquitto.isEmpty(), "mosquitto is not installed (Debian package mosquitto)");
    m_brokerPort = freePort();
    QVERIFY(m_brokerPort != 0);
    m_brokerConf = m_home.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(m_brokerConf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                              "log_dest stderr\n")
                   .arg(m_brokerPort)
                   .toUtf8());
    file.close();
    startBroker();
    if (QTest::currentTestFailed())
        return;

    // The subscriber: our own client on libmosquitto.
    m_sub = mqtt::CreateMqttClient();
    connect(
        m_sub.get(), &mqtt::MqttClient::messageReceived, this,
        [this](const QString &topic, const QByteArray &payload) { m_last.insert(topic, payload); });
    m_sub->subscribe(QStringLiteral("vududoro/%1/#").arg(kId), 1);
    m_sub->subscribe(QStringLiteral("homeassistant/+/%1/+/config").arg(kId), 1);
    mqtt::MqttConnectOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_brokerPort;
    options.clientId = QStringLiteral("e2e-watcher");
    QVERIFY2(m_sub->connectToBroker(options), qPrintable(m_sub->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_sub->isConnected(), 10000);

    QVERIFY(m_sim.start());
    connect(&m_sim, &simulator::SimulatorPty::bytesReceived, this,
            [this](const QByteArray &bytes) { m_line += bytes; });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    m_serve.setProcessEnvironment(env);
    m_serve.setWorkingDirectory(m_home.path());
    m_serve.start(QStringLiteral(MATRIXCTL_PATH),
                  {"serve", "--serial", m_sim.devicePath(), "--listen", "127.0.0.1", "--port", "0",
                   "--model", "AV-8x4", "--id", "A", "--mqtt",
                   QStringLiteral("mqtt://127.0.0.1:%1").arg(m_brokerPort), "--mqtt-id", kId});
    QString banner;
    const QRegularExpression relay(QStringLiteral("serving .* on 127\\.0\\.0\\.1:(\\d+)\\n"));
    const QRegularExpressionMatch served = waitFor(m_serve, banner, relay);
    QVERIFY2(served.hasMatch(),
             qPrintable(banner + QString::fromLocal8Bit(m_serve.readAllStandardError())));
    m_relayPort = served.captured(1).toUShort();
    QVERIFY2(
        waitFor(m_serve, banner, QRegularExpression(QStringLiteral("mqtt: connected"))).hasMatch(),
        qPrintable(banner + QString::fromLocal8Bit(m_serve.readAllStandardError())));
    QTRY_COMPARE_WITH_TIMEOUT(m_last.value(t(QStringLiteral("link"))), QByteArray("online"), 10000);
}

void TestMqttServe::cleanupTestCase() {
    if (m_sub)
        m_sub->disconnectFromBroker();
    if (m_serve.state() != QProcess::NotRunning) {
        m_serve.terminate();
        m_serve.waitForFinished(10000);
    }
    if (m_broker.state() != QProcess::NotRunning) {
        m_broker.terminate();
        m_broker.waitForFinished(10000);
    }
}

void TestMqttServe::aPasswordInTheUrlIsRefusedWithAdvice() {
    QProcess serve;
    serve.start(QStringLiteral(MATRIXCTL_PATH),
                {"serve", "--serial", m_sim.devicePath(), "--listen", "127.0.0.1", "--port", "0",
                 "--mqtt", QStringLiteral("mqtt://hall:s3cret@127.0.0.1:%1").arg(m_brokerPort)});
    QVERIFY(serve.waitForFinished(20000));
    QVERIFY(serve.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(serve.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("--mqtt-password-file")), qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("VUDUDORO_MQTT_PASSWORD")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("s3cret")), qPrintable(err));
}

void TestMqttServe::discoveryConfigsParseAndHaveTheRequiredFields() {
    const QString root = QStringLiteral("homeassistant/%1/") + kId + QStringLiteral("/%2/config");
    QStringList topics;
    for (int o = 1; o <= 4; ++o)
        topics << root.arg(QStringLiteral("select"), QStringLiteral("output_%1").arg(o));
    topics << root.arg(QStringLiteral("binary_sensor"), QStringLiteral("link"));
    for (const QString &topic : std::as_const(topics)) {
        QTRY_VERIFY2_WITH_TIMEOUT(m_last.contains(topic), qPrintable(topic), 10000);
        QJsonParseError error;
        const QJsonObject config = QJsonDocument::fromJson(m_last.value(topic), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(topic));
        QVERIFY(!config.value("unique_id").toString().isEmpty());
        QCOMPARE(config.value("availability_topic").toString(), t(QStringLiteral("link")));
        const QJsonObject device = config.value("device").toObject();
        QVERIFY(!device.value("identifiers").toArray().isEmpty());
        QCOMPARE(device.value("manufacturer").toString(), QStringLiteral("Harnoke"));
        QCOMPARE(device.value("model").toString(), QStringLiteral("AV-8x4"));
        if (topic.contains(QLatin1String("/select/"))) {
            QVERIFY(config.value("command_topic").toString().endsWith(QLatin1String("/set")));
            QVERIFY(!config.value("state_topic").toString().isEmpty());
            QCOMPARE(config.value("options").toArray().size(), 9);
        } else {
            QCOMPARE(config.value("device_class").toString(), QStringLiteral("connectivity"));
            QCOMPARE(config.value("payload_on").toString(), QStringLiteral("online"));
        }
    }
    // No others of this switcher: no presets file in the working folder.
    int configs = 0;
    for (auto it = m_last.cbegin(); it != m_last.cend(); ++it)
        configs += it.key().startsWith(QLatin1String("homeassistant/")) ? 1 : 0;
    QCOMPARE(configs, topics.size());
}

void TestMqttServe::aRouteSetThroughMqttReachesTheSwitcherAndIsPublished() {
    QTRY_VERIFY_WITH_TIMEOUT(m_last.contains(t(QStringLiteral("output/2"))), 10000);
    QCOMPARE(outputState(2).value("input").toInt(), 0);
    m_line.clear();
    QVERIFY(m_sub->publish(t(QStringLiteral("output/2/set")), "5", false, 1));
    QTRY_VERIFY_WITH_TIMEOUT(m_line.contains("A02<05!"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outputState(2).value("input").toInt(), 5, 10000);
    QCOMPARE(outputState(2).value("name").toString(), QStringLiteral("5"));
}

void TestMqttServe::aRouteChangedThroughTheRelayIsPublished() {
    QCOMPARE(outputState(3).value("input").toInt(), 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_relayPort);
    QVERIFY(client.waitForConnected(10000));
    client.write("A03<04!");
    QVERIFY(client.waitForBytesWritten(10000));
    // Within a second here; the benchmark measures how fast.
    QTRY_COMPARE_WITH_TIMEOUT(outputState(3).value("input").toInt(), 4, 5000);
    QVERIFY(m_line.contains("A03<04!"));
}

void TestMqttServe::aRefusedCommandIsAnsweredOnTheErrorTopic() {
    QVERIFY(m_sub->publish(t(QStringLiteral("output/1/set")), "Nowhere", false, 1));
    QTRY_VERIFY_WITH_TIMEOUT(m_last.contains(t(QStringLiteral("error"))), 10000);
    const QJsonObject error = QJsonDocument::fromJson(m_last.value(t("error"))).object();
    QCOMPARE(error.value("error").toString(), QStringLiteral("bad-input"));
    QCOMPARE(outputState(1).value("input").toInt(), 0);
}

void TestMqttServe::serveConnectsAgainWhenTheBrokerComesBack() {
    // The broker goes away and forgets everything (no persistence): serve notices, keeps trying,
    // and once it is back publishes the whole state again.
    m_broker.terminate();
    QVERIFY(m_broker.waitForFinished(10000));
    QString banner;
    QVERIFY(waitFor(m_serve, banner, QRegularExpression(QStringLiteral("mqtt: not connected")))
                .hasMatch());
    m_last.clear();
    startBroker();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(
        waitFor(m_serve, banner, QRegularExpression(QStringLiteral("mqtt: connected"))).hasMatch());
    QTRY_VERIFY_WITH_TIMEOUT(m_sub->isConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_last.value(t(QStringLiteral("link"))), QByteArray("online"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outputState(2).value("input").toInt(), 5, 10000);
}

void TestMqttServe::theLastWillMarksTheSwitcherOfflineWhenServeIsKilled() {
    QCOMPARE(m_last.value(t(QStringLiteral("link"))), QByteArray("online"));
    QVERIFY(m_serve.processId() > 0);
    QCOMPARE(::kill(pid_t(m_serve.processId()), SIGKILL), 0);
    QVERIFY(m_serve.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_last.value(t(QStringLiteral("link"))), QByteArray("offline"),
                              10000);
}

QTEST_MAIN(TestMqttServe)
#include "tst_mqttserve.moc"
