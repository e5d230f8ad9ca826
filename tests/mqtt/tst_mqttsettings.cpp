// The MQTT settings: the broker address, the stored settings and the password file.
#include "mqtt/mqttbridge.h"
#include "mqtt/mqttsettings.h"
#include "support/memoryvaluestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMqttSettings : public QObject {
    Q_OBJECT
private slots:
    void brokerAddressesAreRead_data();
    void brokerAddressesAreRead();
    void refusedAddressesSayWhy_data();
    void refusedAddressesSayWhy();
    void theSettingsUserWinsOverTheAddresses();
    void settingsSurviveTheStore();
    void thePasswordFileIsTheUsersAlone();
    void theSwitcherIdIsStableAndTopicSafe();
};

void TestMqttSettings::brokerAddressesAreRead_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::newRow("plain") << "mqtt://broker.local"
                           << "broker.local" << 1883 << false << "";
    QTest::newRow("port") << "mqtt://10.0.0.5:1884"
                          << "10.0.0.5" << 1884 << false << "";
    QTest::newRow("tls") << "mqtts://broker.local"
                         << "broker.local" << 8883 << true << "";
    QTest::newRow("user") << "mqtt://hall@broker.local:1900/"
                          << "broker.local" << 1900 << false << "hall";
    QTest::newRow("scheme in capitals") << "MQTTS://b:9000"
                                        << "b" << 9000 << true << "";
}

void TestMqttSettings::brokerAddressesAreRead() {
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QString error;
    const std::optional<mqtt::BrokerUrl> broker = mqtt::ParseBrokerUrl(url, &error);
    QVERIFY2(broker, qPrintable(error));
    QCOMPARE(broker->host, host);
    QCOMPARE(int(broker->port), port);
    QCOMPARE(broker->tls, tls);
    QCOMPARE(broker->user, user);
}

void TestMqttSettings::refusedAddressesSayWhy_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("says");
    QTest::newRow("password") << "mqtt://hall:s3cret@broker.local"
                              << "--mqtt-password-file";
    QTest::newRow("other scheme") << "http://broker.local"
                                  << "mqtt://";
    QTest::newRow("no host") << "mqtt://"
                             << "host";
    QTest::newRow("port too large") << "mqtt://b:70000"
                                    << "mqtt://";
    QTest::newRow("path") << "mqtt://b/topic"
                          << "path";
    QTest::newRow("empty") << ""
                           << "mqtt://";
}

void TestMqttSettings::refusedAddressesSayWhy() {
    QFETCH(QString, url);
    QFETCH(QString, says);
    QString error;
    QVERIFY(!mqtt::ParseBrokerUrl(url, &error));
    QVERIFY2(error.contains(says), qPrintable(error));
    // The password is never repeated back.
    QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
}

void TestMqttSettings::theSettingsUserWinsOverTheAddresses() {
    mqtt::MqttSettings config;
    config.url = QStringLiteral("mqtts://url-user@broker.local");
    config.caFile = QStringLiteral("/etc/ca.pem");
    QString error;
    std::optional<mqtt::MqttConnectOptions> o = mqtt::ConnectOptionsFor(config, "pw", &error);
    QVERIFY(o);
    QCOMPARE(o->user, QStringLiteral("url-user"));
    QCOMPARE(o->password, QStringLiteral("pw"));
    QCOMPARE(o->caFile, QStringLiteral("/etc/ca.pem"));
    QVERIFY(o->tls);
    QCOMPARE(int(o->port), 8883);
    config.user = QStringLiteral("setting-user");
    o = mqtt::ConnectOptionsFor(config, QString(), &error);
    QCOMPARE(o->user, QStringLiteral("setting-user"));
}

void TestMqttSettings::settingsSurviveTheStore() {
    testsupport::MemoryValueStore store;
    QCOMPARE(mqtt::LoadMqttSettings(store), mqtt::MqttSettings{});
    const mqtt::MqttSettings config{true, QStringLiteral("mqtt://b:1884"), QStringLiteral("hall"),
                                    QStringLiteral("/ca.pem")};
    mqtt::SaveMqttSettings(store, config);
    QCOMPARE(mqtt::LoadMqttSettings(store), config);
    QString text;
    QVERIFY(settings::RegReadString(store, QLatin1String(mqtt::kMqttSettingsValue), &text));
    QVERIFY(!text.contains(QLatin1String("password")));
}

void TestMqttSettings::thePasswordFileIsTheUsersAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/mqtt-password"));
    QCOMPARE(mqtt::SaveMqttPassword(QStringLiteral("pä ss"), path), QString());
#ifndef Q_OS_WIN
    // Windows has no such modes: there the user's own profile folder keeps the file private.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
    QCOMPARE(mqtt::LoadMqttPassword(path), QStringLiteral("pä ss"));
    QCOMPARE(mqtt::SaveMqttPassword(QString(), path), QString());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(mqtt::LoadMqttPassword(path), QString());
    // Beside the settings file, never in it.
    QVERIFY(mqtt::MqttPasswordPath().endsWith(QLatin1String("/Harnoke/ZqVuduDoro/mqtt-password")));
}

void TestMqttSettings::theSwitcherIdIsStableAndTopicSafe() {
    testsupport::MemoryValueStore store;
    const QString id = mqtt::MqttSwitcherId(store);
    QCOMPARE(id.size(), 12);
    for (const QChar c : id)
        QVERIFY2((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), qPrintable(id));
    QCOMPARE(mqtt::MqttSwitcherId(store), id);
}

QTEST_MAIN(TestMqttSettings)
#include "tst_mqttsettings.moc"
