// What the session advertises on the network for each of its servers: a record while the server
// listens, with its port, type and TXT, withdrawn when it stops, published again on a change.
#include "discovery/serviceadvertiser.h"
#include "protocol/relayserver.h"
#include "router/routerserver.h"
#include "router/videohubprotocol.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "support/memoryvaluestore.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QMap>
#include <QTcpServer>
#include <QTest>

using discovery::ServiceRecord;
using session::MatrixSession;

namespace {

// Keeps what is published, as the network would see it, and every call that changes it, in
// order (the same record again, or withdrawing what is not published, changes nothing).
class FakeAdvertiser : public discovery::ServiceAdvertiser {
public:
    // Compares with the live record by value; only a new key or a changed record is logged and
    // stored.
    void publish(const QString &key, const ServiceRecord &record) override {
        if (live.contains(key) && live.value(key) == record)
            return;
        calls << QStringLiteral("publish ") + key;
        live[key] = record;
    }
    void withdraw(const QString &key) override {
        // QMap::remove returns how many entries it removed, so withdrawing an unknown key logs
        // nothing.
        if (live.remove(key))
            calls << QStringLiteral("withdraw ") + key;
    }
    // The current record of each key, as a client on the network would find it.
    QMap<QString, ServiceRecord> live;
    QStringList calls;
};

QByteArray txtValue(const ServiceRecord &record, const QByteArray &key) {
    for (const auto &[k, v] : record.txt) {
        if (k == key)
            return v;
    }
    return "<none>";
}

struct Rig {
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    testsupport::FakeTimers timers;
    testsupport::MemoryValueStore store;
    // The session is built from the members declared above it, which C++ constructs first because
    // members are constructed in declaration order.
    MatrixSession session{data, comm, tcp, nullptr, &timers};
    FakeAdvertiser *advertiser = nullptr;

    Rig() {
        session.model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
        session.setHostName(QStringLiteral("studio"));
        session.router().setUniqueId(QStringLiteral("00112233AABB"));
        // The loopback address with port 0 lets the system pick a free local port for each server,
        // which the tests read back with serverPort.
        session.router().setListenAddress(QHostAddress::LocalHost);
        session.router().setPort(0);
        session.relay().setListenAddress(QHostAddress::LocalHost);
        session.relay().setPort(0);
        session.web().setStore(&store);
        // The session takes ownership of the fake, and the raw pointer is kept so tests can
        // inspect it for as long as the Rig lives.
        auto fake = std::make_unique<FakeAdvertiser>();
        advertiser = fake.get();
        session.setAdvertiser(std::move(fake));
    }

    bool startWeb() {
        web::WebRemoteOptions options;
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        options.codeHash = web::HashAccessCode(QStringLiteral("4711-lectern"), 10);
        return session.web().start(options);
    }
};

} // namespace

class TestAdvertising : public QObject {
    Q_OBJECT
private slots:
    void nothingIsPublishedWhileNoServerListens();
    void eachServerIsPublishedWhileItListens_data();
    void eachServerIsPublishedWhileItListens();
    void aServerStoppedIsWithdrawnAndTheOthersStay();
    void aNewPortIsPublishedAgain();
    void theFriendlyNameRenamesEveryRecordAndTheRouterClients();
    void theDefaultNameFollowsTheModel();
};

void TestAdvertising::nothingIsPublishedWhileNoServerListens() {
    Rig rig;
    // Setting addresses and ports alone starts no server, so no record goes out.
    QVERIFY(rig.advertiser->live.isEmpty());
}

void TestAdvertising::eachServerIsPublishedWhileItListens_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("txt"); // "key=value" strings expected, in order
    // The model text, the vendor name plus the model kind applied in Rig, appears both in the
    // router's name entry and in the relay's model entry.
    const QString model = QStringLiteral("VuduDoro AV-8x4");
    QTest::newRow("router") << MatrixSession::kRouterRecord << QStringLiteral("_blackmagic._tcp")
                            << QStringList{QStringLiteral("txtvers=1"),
                                           "name=" + model,
                                           QStringLiteral("class=Videohub"),
                                           QStringLiteral("protocol version=") +
                                               QLatin1String(router::kProtocolVersion),
                                           QStringLiteral("internal version=") +
                                               QLatin1String(VUDUDORO_TEST_VERSION),
                                           QStringLiteral("unique id=00112233AABB")};
    QTest::newRow("web") << MatrixSession::kWebRecord << QStringLiteral("_http._tcp")
                         << QStringList{QStringLiteral("path=/")};
    QTest::newRow("relay") << MatrixSession::kRelayRecord << QStringLiteral("_vududoro._tcp")
                           << QStringList{QStringLiteral("txtvers=1"), "model=" + model,
                                          QStringLiteral("id=00112233AABB")};
}

void TestAdvertising::eachServerIsPublishedWhileItListens() {
    QFETCH(QString, key);
    QFETCH(QString, type);
    QFETCH(QStringList, txt);
    Rig rig;
    quint16 port = 0;
    // Each row starts only its own server, so exactly one record must be live afterwards.
    if (key == MatrixSession::kRouterRecord) {
        QVERIFY(rig.session.router().setActive(true));
        port = rig.session.router().serverPort();
    } else if (key == MatrixSession::kWebRecord) {
        QVERIFY(rig.startWeb());
        port = rig.session.web().serverPort();
    } else {
        QVERIFY(rig.session.relay().UpdateServerState(true));
        port = rig.session.relay().serverPort();
    }
    QCOMPARE(rig.advertiser->live.keys(), QStringList{key});
    const ServiceRecord record = rig.advertiser->live.value(key);
    QCOMPARE(record.type, type);
    // Port 0 was requested, so a zero port here would mean the server never got a real one.
    QVERIFY(port != 0);
    QCOMPARE(record.port, port);
    // The default name joins the model text and the host name set in Rig with " on ".
    QCOMPARE(record.name, QStringLiteral("VuduDoro AV-8x4 on studio"));
    QStringList strings;
    for (const QByteArray &s : record.txtStrings())
        strings << QString::fromUtf8(s);
    // TXT strings are compared as an ordered list, so their order in the record matters as well as
    // their content.
    QCOMPARE(strings, txt);
}

void TestAdvertising::aServerStoppedIsWithdrawnAndTheOthersStay() {
    Rig rig;
    QVERIFY(rig.session.router().setActive(true));
    QVERIFY(rig.session.relay().UpdateServerState(true));
    QVERIFY(rig.startWeb());
    // All three servers running give three records under three keys.
    QCOMPARE(rig.advertiser->live.size(), 3);

    rig.session.router().setActive(false);
    QVERIFY(!rig.advertiser->live.contains(MatrixSession::kRouterRecord));
    rig.session.web().stop();
    QVERIFY(!rig.advertiser->live.contains(MatrixSession::kWebRecord));
    // Stopping two servers leaves the relay record alone.
    QCOMPARE(rig.advertiser->live.keys(), QStringList{MatrixSession::kRelayRecord});
    rig.session.relay().UpdateServerState(false);
    QVERIFY(rig.advertiser->live.isEmpty());
}

void TestAdvertising::aNewPortIsPublishedAgain() {
    Rig rig;
    router::RouterServer &server = rig.session.router();
    QVERIFY(server.setActive(true));
    const quint16 first = server.serverPort();
    // The probe listens while the router still holds its first port, so the probe's port cannot be
    // that one; closing the probe frees it for the router.
    QTcpServer probe; // a port free now, other than the first
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 second = probe.serverPort();
    probe.close();
    // Earlier calls are cleared so only the restart's calls are compared.
    rig.advertiser->calls.clear();

    server.setActive(false);
    server.setPort(second);
    QVERIFY(server.setActive(true));
    QVERIFY(second != first);
    QCOMPARE(rig.advertiser->live.value(MatrixSession::kRouterRecord).port, second);
    // The restart must withdraw the old record before it publishes the new port, with no other
    // calls.
    QCOMPARE(rig.advertiser->calls,
             (QStringList{QStringLiteral("withdraw router"), QStringLiteral("publish router")}));
}

void TestAdvertising::theFriendlyNameRenamesEveryRecordAndTheRouterClients() {
    Rig rig;
    QVERIFY(rig.session.router().setActive(true));
    QVERIFY(rig.session.relay().UpdateServerState(true));
    rig.advertiser->calls.clear();

    rig.session.setFriendlyName(QStringLiteral("  Hall B router  "));
    // Leading and trailing blanks are trimmed from the name.
    QCOMPARE(rig.session.friendlyName(), QStringLiteral("Hall B router"));
    for (const ServiceRecord &record : std::as_const(rig.advertiser->live))
        QCOMPARE(record.name, QStringLiteral("Hall B router"));
    // The web server was not started, so only the router and relay records are published again.
    QVERIFY(rig.advertiser->calls.contains(QStringLiteral("publish router")));
    QVERIFY(rig.advertiser->calls.contains(QStringLiteral("publish relay")));
    QCOMPARE(rig.session.router().friendlyName(), QStringLiteral("Hall B router"));
    // The router's status dump carries the same name, so connected router clients see it too.
    QVERIFY(rig.session.router().statusDump(QString()).contains("Friendly name: Hall B router\n"));

    // An empty name is the default again.
    rig.session.setFriendlyName(QString());
    QCOMPARE(rig.advertiser->live.value(MatrixSession::kRouterRecord).name,
             QStringLiteral("VuduDoro AV-8x4 on studio"));
}

void TestAdvertising::theDefaultNameFollowsTheModel() {
    Rig rig;
    QVERIFY(rig.session.router().setActive(true));
    // Changing the model publishes the router record again with the new name and a new TXT name.
    rig.session.model().ApplyMtrxKind(QStringLiteral("VGA-16x16"));
    const ServiceRecord record = rig.advertiser->live.value(MatrixSession::kRouterRecord);
    QCOMPARE(record.name, QStringLiteral("VuduDoro VGA-16x16 on studio"));
    QCOMPARE(txtValue(record, "name"), QByteArray("VuduDoro VGA-16x16"));

    // A name of the operator's own stays whatever the model.
    rig.session.setFriendlyName(QStringLiteral("Hall B"));
    rig.session.model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
    // Once a name of the operator's own is set, a model change leaves the record name as it is.
    QCOMPARE(rig.advertiser->live.value(MatrixSession::kRouterRecord).name,
             QStringLiteral("Hall B"));
}

QTEST_MAIN(TestAdvertising)
#include "tst_advertising.moc"
