/*
 * Writes three audit events into a private data folder through protocol::AuditLog, then runs
 * matrixctl log as a child process. It checks the readable table, the JSON-line output with its
 * --output and --since filters, and exit code 2 for bad arguments. The children get XDG_DATA_HOME
 * and XDG_CONFIG_HOME under the same temporary folder, so folder() is where they look for the
 * trail. The events are written once in initTestCase() and shared by every filter row.
 * matrixctlsOwnLocksAreTraced uses a folder of its own so its two events stay apart.
 */
#include "protocol/auditlog.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using protocol::AuditEvent;

// matrixctl log over a trail written into a private data folder.
class TstMatrixctlLog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // The trail folder below the XDG_DATA_HOME that run() hands to the children.
    QString folder() const { return m_home.path() + QStringLiteral("/data/Harnoke/VuduDoro"); }

    int run(const QStringList &args, QString *out = nullptr, QString *err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        // Fixed to UTC so the clock times the child prints equal the UTC instants written in
        // initTestCase(), whatever the machine's zone.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MATRIXCTL_PATH), args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

    // Turns an ISO time with milliseconds and a trailing Z into milliseconds since the epoch.
    // Result and reason stay at their defaults unless the caller sets them, and an unset result
    // prints as sent.
    static AuditEvent event(const char *isoUtc, protocol::AuditAction action, QList<int> outputs,
                            QList<int> inputs, protocol::AuditOrigin origin,
                            const QString &peer = {}) {
        AuditEvent e;
        e.timeMs =
            QDateTime::fromString(QLatin1String(isoUtc), Qt::ISODateWithMs).toMSecsSinceEpoch();
        e.action = action;
        e.outputs = outputs;
        e.inputs = inputs;
        e.origin = origin;
        e.peer = peer;
        return e;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        protocol::AuditLog log(folder());
        // Event 1: this station's matrixctl locking output 3, with no input.
        QVERIFY(log.append(event("2026-12-14T09:00:00.000Z", protocol::AuditAction::Lock, {3}, {},
                                 protocol::AuditOrigin::Matrixctl)));
        // Event 2: a web switch of input 0 to output 3, with the peer and session the table must
        // show; its extra half second is dropped in the table's whole seconds.
        AuditEvent web = event("2026-12-14T10:02:00.500Z", protocol::AuditAction::Switch, {3}, {0},
                               protocol::AuditOrigin::Web, QStringLiteral("192.0.2.7:5123"));
        web.session = QStringLiteral("s1");
        QVERIFY(log.append(web));
        // Event 3: a router client's switch to output 4, marked refused with the reason the table
        // prints after "refused:".
        AuditEvent refused =
            event("2026-12-14T10:05:00.000Z", protocol::AuditAction::Switch, {4}, {2},
                  protocol::AuditOrigin::Router, QStringLiteral("127.0.0.1:40000"));
        refused.result = protocol::AuditResult::Refused;
        refused.reason = QStringLiteral("output 4 is locked");
        QVERIFY(log.append(refused));
    }

    void theTableSaysWhenWhoWhatAndResult() {
        QString out;
        QCOMPARE(run({"log"}, &out), 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One line per event, in the order written.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("2026-12-14 10:02:00  web 192.0.2.7:5123 "
                                                       "session s1")),
                 qPrintable(out));
        // The input stands before the arrow and the output after it.
        QVERIFY2(lines.at(1).contains(QStringLiteral("switch 0→3")), qPrintable(out));
        // The web event's result was never set, and it prints as sent.
        QVERIFY2(lines.at(1).endsWith(QStringLiteral("  sent")), qPrintable(out));
        QVERIFY2(lines.at(2).endsWith(QStringLiteral("refused: output 4 is locked")),
                 qPrintable(out));
    }

    void filtersAndJsonLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("times"); // the "time" fields printed, in order
        // Without filters all three events come out, each as one JSON line.
        QTest::newRow("all") << QStringList{"log", "--json"}
                             << QStringList{"2026-12-14T09:00:00.000Z", "2026-12-14T10:02:00.500Z",
                                            "2026-12-14T10:05:00.000Z"};
        // Output 3 matches the lock and the web switch but not the refused switch to output 4.
        QTest::newRow("output 3") << QStringList{"log", "--json", "--output", "3"}
                                  << QStringList{"2026-12-14T09:00:00.000Z",
                                                 "2026-12-14T10:02:00.500Z"};
        // The bound is one second after the whole second of the web event, which lies half a
        // second before it, so only the refused switch remains.
        QTest::newRow("since iso") << QStringList{"log", "--json", "--since", "2026-12-14T10:02:01"}
                                   << QStringList{"2026-12-14T10:05:00.000Z"};
        // Options may come before the command word and as --output=3. The minute-only bound leaves
        // out the earlier lock, and the output filter drops the refused switch on output 4.
        QTest::newRow("since and output")
            << QStringList{"--since", "2026-12-14 10:00", "log", "--output=3", "--json"}
            << QStringList{"2026-12-14T10:02:00.500Z"};
        // A date alone is accepted as a bound; every event lies before it, so nothing is printed
        // and the exit code is still 0.
        QTest::newRow("since a later day")
            << QStringList{"log", "--since", "2026-12-15", "--json"} << QStringList{};
    }

    void filtersAndJsonLines() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, times);
        QString out;
        QCOMPARE(run(args, &out), 0);
        QStringList printed;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Each printed line must parse as a trail line, so the JSON form is the one the log
            // reader itself understands.
            const auto e = protocol::ParseAuditLine(line.toUtf8());
            QVERIFY2(e.has_value(), qPrintable(line));
            // Converted back to ISO text in UTC with milliseconds so it can be compared with the
            // times column.
            printed
                << QDateTime::fromMSecsSinceEpoch(e->timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
        }
        QCOMPARE(printed, times);
    }

    void matrixctlsOwnLocksAreTraced() {
        // A fresh folder, so the trail read below holds only this test's lock and unlock.
        QTemporaryDir home;
        const QString data = home.path() + QStringLiteral("/data");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MATRIXCTL_PATH), {"--model", "VGA-8x4", "lock", "2"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        p.start(QStringLiteral(MATRIXCTL_PATH), {"--model", "VGA-8x4", "unlock", "2"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // An empty filter reads every event in the folder.
        const QList<AuditEvent> events =
            protocol::ReadAuditLog(data + QStringLiteral("/Harnoke/VuduDoro"), {});
        QCOMPARE(events.size(), 2);
        QCOMPARE(protocol::AuditWho(events.at(0)), QStringLiteral("matrixctl"));
        QCOMPARE(protocol::AuditWhat(events.at(0)), QStringLiteral("lock 2"));
        QCOMPARE(protocol::AuditWhat(events.at(1)), QStringLiteral("unlock 2"));
        // Unlocking an output this station had locked is recorded as sent.
        QCOMPARE(events.at(1).result, protocol::AuditResult::Sent);
    }

    void badArgumentsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("since words") << QStringList{"log", "--since", "last tuesday"};
        // Outputs are counted from 1, so 0 is refused just like text.
        QTest::newRow("output zero") << QStringList{"log", "--output", "0"};
        QTest::newRow("output text") << QStringList{"log", "--output", "beamer"};
        // log takes no positional argument.
        QTest::newRow("an argument") << QStringList{"log", "3"};
    }

    void badArgumentsAreUsageErrors() {
        QFETCH(QStringList, args);
        QString out, err;
        // A usage error is exit code 2, with the message on standard error and nothing on standard
        // output.
        QCOMPARE(run(args, &out, &err), 2);
        QVERIFY(out.isEmpty());
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstMatrixctlLog)
#include "tst_matrixctl_log.moc"
