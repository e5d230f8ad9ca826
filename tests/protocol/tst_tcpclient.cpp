/*
 * Tests QtTcpClient: the static ResolveIPv4 turns a host text into an IPv4 address or a null one,
 * and Connect, SendBuf and Disconnect are checked against a QTcpServer on 127.0.0.1.
 */
#include "protocol/qttcpclient.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using protocol::QtTcpClient;

class TestTcpClient : public QObject {
    Q_OBJECT
private slots:
    void hostsResolveToIPv4_data();
    void hostsResolveToIPv4();
    void connectSendDisconnectDeliversTheBytes();
    void refusedConnectionFailsAndSendsNothing();
};

void TestTcpClient::hostsResolveToIPv4_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::newRow("dotted") << "127.0.0.1"
                            << "127.0.0.1";
    QTest::newRow("dotted with blanks") << " 10.0.0.7 "
                                        << "10.0.0.7";
    // Text that starts with a digit but is no valid IPv4 address, IPv6 included, resolves to
    // nothing.
    QTest::newRow("digit first but not an address") << "1.2.3.999"
                                                    << "";
    QTest::newRow("digit first, IPv6 is not taken") << "0::1"
                                                    << "";
    QTest::newRow("name") << "localhost"
                          << "127.0.0.1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTcpClient::hostsResolveToIPv4() {
    QFETCH(QString, host);
    QFETCH(QString, address);
    const QHostAddress got = QtTcpClient::ResolveIPv4(host);
    // A null result is compared as an empty string, matching the rows that expect no address.
    QCOMPARE(got.isNull() ? QString() : got.toString(), address);
}

void TestTcpClient::connectSendDisconnectDeliversTheBytes() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QtTcpClient client;
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), server.serverPort()));
    const QByteArray bytes("A\x01\x00\x02#", 5);
    // SendBuf returns the number of bytes written, zero byte included.
    QCOMPARE(client.SendBuf(bytes), qint64(bytes.size()));
    client.Disconnect();
    client.Disconnect(); // harmless when nothing is connected
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray got;
    // The client disconnected before the accept, so reading runs until the peer's state leaves
    // ConnectedState; the last readAll takes what remains.
    while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(5000))
        got += peer->readAll();
    got += peer->readAll();
    QCOMPARE(got, bytes);
}

void TestTcpClient::refusedConnectionFailsAndSendsNothing() {
    quint16 port = 0;
    {
        QTcpServer probe; // a port that was free a moment ago and is closed now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QtTcpClient client;
    QVERIFY(!client.Connect(QStringLiteral("127.0.0.1"), port));
    // With no connection, SendBuf returns -1, and Disconnect stays harmless.
    QCOMPARE(client.SendBuf("x"), qint64(-1));
    client.Disconnect();
}

QTEST_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
