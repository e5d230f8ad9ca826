/*
 * Tests the file-backed audit trail. AuditLog appends one JSON line per event to a file in a
 * folder it creates. When the next line would pass the size limit, it rotates the file into
 * numbered older copies and deletes copies beyond the kept count. ReadAuditLog reads the older
 * copies before the current file, applies an AuditFilter and can report how many unreadable lines
 * it skipped. Write failures come back through append's result and lastError.
 */
#include "protocol/auditlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using protocol::AuditEvent;
using protocol::AuditLog;

namespace {

// A lock of one output at a given time. Only the time digits vary, which the rotation test relies
// on for equal line sizes.
AuditEvent lockAt(qint64 ms, int output) {
    AuditEvent e;
    e.timeMs = ms;
    e.action = protocol::AuditAction::Lock;
    e.outputs = {output};
    e.origin = protocol::AuditOrigin::Router;
    e.peer = QStringLiteral("127.0.0.1:40000");
    return e;
}

// Reduces read-back events to their times so whole results compare as short lists.
QList<qint64> times(const QList<AuditEvent> &events) {
    QList<qint64> list;
    for (const AuditEvent &e : events)
        list.append(e.timeMs);
    return list;
}

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT
private slots:
    void linesAreAppendedAndReadBackInOrder();
    void aFullFileIsRotatedAndTheOldestDropped();
    void readingSpansRotatedFilesAndSkipsBrokenLines();
    void anUnwritableFolderIsReportedNotFatal();
};

void TestAuditLog::linesAreAppendedAndReadBackInOrder() {
    QTemporaryDir dir;
    // Neither folder level exists yet, so the first append must create both.
    const QString folder = dir.path() + QStringLiteral("/new/folder");
    AuditLog log(folder);
    QVERIFY2(log.append(lockAt(1000, 1)), qPrintable(log.lastError()));
    // A second writer (another process) appends to the same file.
    AuditLog other(folder);
    QVERIFY(other.append(lockAt(2000, 2)));
    // Appends from two AuditLog objects on one file interleave in call order.
    QVERIFY(log.append(lockAt(3000, 3)));
    QFile file(log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 3);
    QCOMPARE(times(protocol::ReadAuditLog(folder, {})), (QList<qint64>{1000, 2000, 3000}));
    protocol::AuditFilter filter;
    filter.sinceMs = 1500;
    QCOMPARE(times(protocol::ReadAuditLog(folder, filter)), (QList<qint64>{2000, 3000}));
    // Filters combine: both the time bound and the output must hold.
    filter.output = 3;
    QCOMPARE(times(protocol::ReadAuditLog(folder, filter)), (QList<qint64>{3000}));
}

void TestAuditLog::aFullFileIsRotatedAndTheOldestDropped() {
    QTemporaryDir dir;
    // All seven lines have the same size because the times 1000 to 7000 all have four digits. The
    // +1 counts the newline.
    const qint64 lineSize = protocol::AuditJsonLine(lockAt(1000, 1)).size() + 1;
    // Room for two lines per file, two old files kept.
    AuditLog log(dir.path(), 2 * lineSize + 1, 2);
    for (int i = 1; i <= 7; ++i)
        QVERIFY(log.append(lockAt(1000 * i, 1)));
    // 7 lines: [1 2] [3 4] [5 6] [7] -> the first file went, two old files and the current.
    QVERIFY(QFileInfo::exists(log.path() + QStringLiteral(".1")));
    QVERIFY(QFileInfo::exists(log.path() + QStringLiteral(".2")));
    // Higher suffixes are older, and only two are kept, so no .3 may remain.
    QVERIFY(!QFileInfo::exists(log.path() + QStringLiteral(".3")));
    // No file, current or rotated, may grow past the configured limit.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY2(QFileInfo(dir.path() + QLatin1Char('/') + name).size() <= 2 * lineSize + 1,
                 qPrintable(name));
    QCOMPARE(times(protocol::ReadAuditLog(dir.path(), {})),
             (QList<qint64>{3000, 4000, 5000, 6000, 7000}));
}

void TestAuditLog::readingSpansRotatedFilesAndSkipsBrokenLines() {
    QTemporaryDir dir;
    // Writes raw bytes under a chosen name, to plant a trail by hand.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.path() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The .2 file is read first, then .1, then the current file, as the expected order 1, 2, 3
    // shows.
    write(QStringLiteral("audit.jsonl.2"), protocol::AuditJsonLine(lockAt(1, 1)) + "\nnot json\n");
    write(QStringLiteral("audit.jsonl.1"), protocol::AuditJsonLine(lockAt(2, 1)) + "\n\n");
    // The current file was cut off mid-line (a crash while writing).
    write(QStringLiteral("audit.jsonl"), protocol::AuditJsonLine(lockAt(3, 1)) + "\n" +
                                             protocol::AuditJsonLine(lockAt(4, 1)).left(20));
    int skipped = -1;
    QCOMPARE(times(protocol::ReadAuditLog(dir.path(), {}, &skipped)), (QList<qint64>{1, 2, 3}));
    // The two skipped lines are "not json" and the cut-off tail; the empty line in .1 is not
    // counted.
    QCOMPARE(skipped, 2);
    // No trail at all reads as empty.
    QTemporaryDir empty;
    // The counter is reset from the previous 2 to 0, not left as it was.
    QVERIFY(protocol::ReadAuditLog(empty.path(), {}, &skipped).isEmpty());
    QCOMPARE(skipped, 0);
}

void TestAuditLog::anUnwritableFolderIsReportedNotFatal() {
    QTemporaryDir dir;
    // A file where the folder should be.
    const QString blocked = dir.path() + QStringLiteral("/blocked");
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The parent path is a plain file, so the folder cannot be created.
    AuditLog log(blocked + QStringLiteral("/trail"));
    QVERIFY(!log.append(lockAt(1, 1)));
    // The error text names the failing path.
    QVERIFY(log.lastError().contains(QStringLiteral("blocked")));
}

QTEST_GUILESS_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
