/*
 * Tests the journal export of audit events. AuditJournalFields turns an event into KEY=value
 * fields. JournalDatagram packs a field list into one datagram, and SendJournalDatagram sends it
 * to a Unix datagram socket at a path. The delivery test binds its own socket in a temporary
 * folder, so it needs no system journal. A missing socket makes sending return false, and the last
 * test treats that as an ordinary outcome.
 */
#include "protocol/auditjournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using protocol::AuditEvent;

namespace {

// File and row stay unset here, so the field test can also check that unset fields are omitted.
AuditEvent refusedWebSwitch() {
    AuditEvent e;
    e.timeMs = 1;
    e.outputs = {2, 4};
    e.inputs = {1, 3};
    e.origin = protocol::AuditOrigin::Web;
    e.peer = QStringLiteral("192.0.2.7");
    e.session = QStringLiteral("3f2a");
    e.result = protocol::AuditResult::Refused;
    e.reason = QStringLiteral("output-locked");
    return e;
}

} // namespace

class TestAuditJournal : public QObject {
    Q_OBJECT
private slots:
    void fieldsNameWhoWhatAndResult();
    void valuesWithLineBreaksGoInBinaryForm();
    void aDatagramReachesTheSocketWhole();
    void noSocketIsNoError();
};

void TestAuditJournal::fieldsNameWhoWhatAndResult() {
    const QList<QByteArray> fields = protocol::AuditJournalFields(refusedWebSwitch());
    for (const char *f :
         {"MESSAGE=web 192.0.2.7 session 3f2a: switch 1→2, 3→4: refused: output-locked",
          "PRIORITY=4", "SYSLOG_IDENTIFIER=vududoro-audit", "VUDUDORO_ACTION=switch",
          "VUDUDORO_ORIGIN=web", "VUDUDORO_RESULT=refused", "VUDUDORO_OUTPUTS=2 4",
          "VUDUDORO_INPUTS=1 3", "VUDUDORO_PEER=192.0.2.7", "VUDUDORO_SESSION=3f2a",
          "VUDUDORO_REASON=output-locked"})
        QVERIFY2(fields.contains(QByteArray(f)), f);
    // Unset fields are left out.
    for (const QByteArray &f : fields)
        QVERIFY2(!f.startsWith("VUDUDORO_FILE") && !f.startsWith("VUDUDORO_ROW"), f.constData());
}

void TestAuditJournal::valuesWithLineBreaksGoInBinaryForm() {
    // A value holding a newline cannot use KEY=value. It is written as the key, a newline, the
    // value length as a 64-bit little-endian number, the raw bytes and a closing newline. Here
    // "two\nlines" is 9 bytes.
    const QByteArray d = protocol::JournalDatagram({"A=one", "B=two\nlines", "C=three"});
    char size[8];
    qToLittleEndian<quint64>(9, size);
    QCOMPARE(d, QByteArray("A=one\nB\n") + QByteArray(size, 8) + "two\nlines\nC=three\n");
}

void TestAuditJournal::aDatagramReachesTheSocketWhole() {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("journal")));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict less-than leaves room in sun_path for the terminating zero, which the
    // zero-initialised address already holds.
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const QByteArray datagram =
        protocol::JournalDatagram(protocol::AuditJournalFields(refusedWebSwitch()));
    QVERIFY(protocol::SendJournalDatagram(datagram, QFile::decodeName(path)));
    // The buffer is far larger than this datagram, so one recv takes it whole. MSG_DONTWAIT keeps
    // the call from blocking if nothing arrived.
    QByteArray received(65536, '\0');
    const ssize_t n = ::recv(fd, received.data(), size_t(received.size()), MSG_DONTWAIT);
    ::close(fd);
    QCOMPARE(received.left(n), datagram);
}

void TestAuditJournal::noSocketIsNoError() {
    QTemporaryDir dir;
    // A path with no socket and an empty path both just return false.
    QVERIFY(!protocol::SendJournalDatagram("MESSAGE=x\n", dir.filePath(QStringLiteral("none"))));
    QVERIFY(!protocol::SendJournalDatagram("MESSAGE=x\n", QString()));
}

QTEST_GUILESS_MAIN(TestAuditJournal)
#include "tst_auditjournal.moc"
