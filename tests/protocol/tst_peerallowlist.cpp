#include "protocol/peerallowlist.h"

#include <QHostAddress>
#include <QTest>

// The list as an integrator types it: what is accepted prints as the networks it stands for and
// reads back the same; a bad entry is named and leaves the list as it was.
class TestPeerAllowList : public QObject {
    Q_OBJECT
private slots:
    void readsAndPrints_data();
    void readsAndPrints();
    void refusingAllLetsNoOneInUntilAListIsRead();
};

void TestPeerAllowList::readsAndPrints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed"); // empty with `bad` set: refused
    QTest::addColumn<QString>("bad");

    QTest::newRow("empty: everyone") << QString() << QString() << QString();
    QTest::newRow("address") << "192.168.1.7"
                             << "192.168.1.7/32" << QString();
    QTest::newRow("host bits of a subnet") << "10.1.2.3/8"
                                           << "10.0.0.0/8" << QString();
    QTest::newRow("separators") << " ::1, 10.0.0.0/8;fe80::1/10\t"
                                << "::1/128, 10.0.0.0/8, fe80::/10" << QString();
    QTest::newRow("name") << "10.0.0.1, lectern.local" << QString() << "lectern.local";
    QTest::newRow("prefix too long") << "10.0.0.0/33" << QString() << "10.0.0.0/33";
    // The address parser stops at a zero character; "4" alone would read as 0.0.0.4.
    const QString zero = QString::fromLatin1("4\0/10", 5);
    QTest::newRow("zero character") << zero << QString() << zero;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("10.0.0.\xd9\xa1") << QString()
                                     << QString::fromUtf8("10.0.0.\xd9\xa1");
}

void TestPeerAllowList::readsAndPrints() {
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QFETCH(QString, bad);

    protocol::PeerAllowList list;
    QVERIFY(list.parse(QStringLiteral("192.0.2.7")));
    QString refused;
    QCOMPARE(list.parse(text, &refused), bad.isEmpty());
    if (!bad.isEmpty()) {
        QCOMPARE(refused, bad);
        QCOMPARE(list.toText(), QStringLiteral("192.0.2.7/32"));
        QVERIFY(!list.allows(QHostAddress(QStringLiteral("10.0.0.1"))));
        return;
    }
    QCOMPARE(list.toText(), printed);
    protocol::PeerAllowList again;
    QVERIFY(again.parse(list.toText()));
    QCOMPARE(again.toText(), printed);
    QCOMPARE(list.allows(QHostAddress(QStringLiteral("10.200.0.1"))),
             printed.isEmpty() || printed.contains(QStringLiteral("10.0.0.0/8")));
}

void TestPeerAllowList::refusingAllLetsNoOneInUntilAListIsRead() {
    protocol::PeerAllowList list;
    QVERIFY(list.allows(QHostAddress(QStringLiteral("127.0.0.1")))); // empty: everyone
    list.refuseAll();
    QVERIFY(!list.isEmpty());
    QVERIFY(!list.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(!list.parse(QStringLiteral("lectern.local")));
    QVERIFY(!list.allows(QHostAddress(QStringLiteral("::1")))); // a failed parse changes nothing
    QVERIFY(list.parse(QStringLiteral("127.0.0.0/8")));
    QVERIFY(list.allows(QHostAddress(QStringLiteral("127.0.0.1"))));
}

QTEST_GUILESS_MAIN(TestPeerAllowList)
#include "tst_peerallowlist.moc"
