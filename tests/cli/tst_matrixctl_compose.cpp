/*
 * Starts the built matrixctl binary at MATRIXCTL_PATH as a child process and checks what its
 * command composers print and how it exits. run() gives each process configuration and data homes
 * under one temporary directory, waits up to 30 seconds and collects both output streams. The rows
 * check that --dry-run prints each outgoing command as a log line followed by its bytes in hex,
 * that out-of-range or unreadable values exit with 2 and one error line, that command-line
 * mistakes exit with 2 and a usage, and that empty payloads exit with 1. One slot calls
 * cli::PrintDryRun directly to see how hex-flagged commands are shown.
 */
#include "cli/cli.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built matrixctl the way a user does and checks its composer commands' contract.
class TstMatrixctlCompose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRunPrintsTheLogLineAndTheBytes_data();
    void dryRunPrintsTheLogLineAndTheBytes();
    void badArgumentsExitWithStatus2_data();
    void badArgumentsExitWithStatus2();
    void unknownCommandsAndOptionsPrintUsage_data();
    void unknownCommandsAndOptionsPrintUsage();
    void nothingToSendExitsWithStatus1_data();
    void nothingToSendExitsWithStatus1();
    void helpAndVersion();
    void dryRunOfHexCommandsShowsTheDumpAndUndecodedBytes();

private:
    // exitCode stays -1 when the process did not start, did not finish in time or did not exit
    // normally, so none of these passes a check for 0, 1 or 2.
    struct Result {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Result run(const QStringList &args);

    // Root of the config and data directories handed to every run, so all runs in this test share
    // whatever the binary stores there.
    QTemporaryDir m_home;
};

// Stops the whole test early when the binary is missing, rather than failing each row with exit
// code -1.
void TstMatrixctlCompose::initTestCase() {
    QVERIFY(m_home.isValid());
    QVERIFY2(QFileInfo::exists(QStringLiteral(MATRIXCTL_PATH)), MATRIXCTL_PATH);
}

TstMatrixctlCompose::Result TstMatrixctlCompose::run(const QStringList &args) {
    // A private configuration home of its own, so no stored device address or model leaks in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MATRIXCTL_PATH), args);
    Result r;
    // If starting fails or the 30-second wait runs out, the process is killed and waited for so no
    // child outlives the test, and the Result keeps exitCode -1 with empty output.
    if (!p.waitForStarted() || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash counts as -1, since exitCode() has meaning only after a normal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Each expected output has two lines per command: the log line, then its bytes as two-digit
// uppercase hex separated by spaces.
void TstMatrixctlCompose::dryRunPrintsTheLogLineAndTheBytes_data() {
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("switch example") << QStringList{"--id", "*", "--model", "VGA-4x2", "--dry-run", "switch", "2", "3"}
        << QByteArray("*02<03!\n2A 30 32 3C 30 33 21\n");
    QTest::newRow("raw example") << QStringList{"--dry-run", "raw", "abc#13"}
        << QByteArray("abc#13\n61 62 63 0D\n");
    // No --id or --model is given, so the output shows what the binary uses in an empty
    // configuration home.
    QTest::newRow("stored defaults") << QStringList{"--dry-run", "switch", "1", "0"}
        << QByteArray("C01<00!\n43 30 31 3C 30 30 21\n");
    // The id " b " is trimmed to b before it is composed.
    QTest::newRow("options after the command") << QStringList{"switch", "2", "3", "--dry-run", "--id", " b "}
        << QByteArray("b02<03!\n62 30 32 3C 30 33 21\n");
    QTest::newRow("wide ports") << QStringList{"--model", "AV-128x16", "--id", "A", "--mode", "video", "--dry-run", "switch", "5", "100"}
        << QByteArray("A05[100!\n41 30 35 5B 31 30 30 21\n");
    QTest::newRow("list text mode") << QStringList{"--mode", "vga/rgb", "--dry-run", "switch", "1", "1"}
        << QByteArray("C01(01!\n43 30 31 28 30 31 21\n");
    QTest::newRow("select input") << QStringList{"--mode", "audio", "--dry-run", "select-input", "4"}
        << QByteArray("CI4!\n43 49 34 21\n");
    QTest::newRow("select output") << QStringList{"--mode", "Audio", "--dry-run", "select-output", "2"}
        << QByteArray("CO2{!\n43 4F 32 7B 21\n");
    QTest::newRow("all outputs") << QStringList{"--mode", "VGA+V", "--dry-run", "all-outputs"}
        << QByteArray("COAL@!\n43 4F 41 4C 40 21\n");
    QTest::newRow("save preset") << QStringList{"--dry-run", "save-preset", "0"}
        << QByteArray("CPS00!\n43 50 53 30 30 21\n");
    QTest::newRow("load preset") << QStringList{"--dry-run", "load-preset", "32"}
        << QByteArray("CPL32!\n43 50 4C 33 32 21\n");
    QTest::newRow("poll stop") << QStringList{"--dry-run", "poll-stop"}
        << QByteArray("CTT0:0!\n43 54 54 30 3A 30 21\n");
    QTest::newRow("poll time") << QStringList{"--dry-run", "poll-time", "256", "59"}
        << QByteArray("CTT256:59!\n43 54 54 32 35 36 3A 35 39 21\n");
    // In the input list, x is not a number and 9 lies above the 0-to-4 input range the error rows
    // show for the default model, so only 1, 2 and 3 are joined by commas.
    QTest::newRow("poll port") << QStringList{"--dry-run", "poll-port", "4", "1 2 x 9 3"}
        << QByteArray("CT4<1,2,3!\n43 54 34 3C 31 2C 32 2C 33 21\n");
    QTest::newRow("poll port, no inputs") << QStringList{"--dry-run", "poll-port", "1"}
        << QByteArray("CT1<!\n43 54 31 3C 21\n");
    // The log line writes each port as #NNN while the bytes carry the port values; the repeated 1
    // at the end is not sent twice.
    QTest::newRow("multi") << QStringList{"--dry-run", "multi", "1 2 3 4 1"}
        << QByteArray("C#001#002#003#004#\n43 01 02 03 04 23\n");
    // Ports 35 and 49 go out as the bytes 23 and 31, which are their values in hex.
    QTest::newRow("multi, port 35 before a digit") << QStringList{"--model", "AV-64x64", "--dry-run", "multi", "35 49"}
        << QByteArray("C##1#\n43 23 31 23\n");
    // Ports 10 and 13 go out as bytes 0A and 0D, while the log line writes them as #010 and #013
    // so it stays one line.
    QTest::newRow("multi, line-break ports stay on one line") << QStringList{"--model", "AV-16x16", "--dry-run", "multi", "10 13 13 10"}
        << QByteArray("C#010#013#013#010#\n43 0A 0D 0D 0A 23\n");
    // An inner carriage return and line feed go out as 0D 0A, while the log line shows them as
    // #013#010.
    QTest::newRow("raw, inner line break") << QStringList{"--dry-run", "raw", "a\r\nb"}
        << QByteArray("a#013#010b\n61 0D 0A 62\n");
    QTest::newRow("relocate") << QStringList{"--dry-run", "relocate", "200", "256"}
        << QByteArray("C&I200 256!\n43 26 49 32 30 30 20 32 35 36 21\n");
    QTest::newRow("relocate outport") << QStringList{"--dry-run", "relocate", "--out", "2", "1"}
        << QByteArray("C&O2 1!\n43 26 4F 32 20 31 21\n");
    // Leading and trailing blanks are trimmed; #300 is above FF and goes out as 3F, and ## becomes
    // a single 23.
    QTest::newRow("raw, trimmed, code above FF") << QStringList{"--dry-run", "raw", "  x#300##1 "}
        << QByteArray("x#300##1\n78 3F 23 31\n");
    QTest::newRow("set id") << QStringList{"--id", "B", "--dry-run", "set-id"}
        << QByteArray("*B!\n2A 42 21\n");
    QTest::newRow("get id") << QStringList{"--dry-run", "get-id"} << QByteArray("*!\n2A 21\n");
    QTest::newRow("get model") << QStringList{"--dry-run", "get-model"} << QByteArray("*?!\n2A 3F 21\n");
    QTest::newRow("crosspoint") << QStringList{"--id", "*", "--mode", "video", "--dry-run", "crosspoint", "2", "0"}
        << QByteArray("*02[00!\n2A 30 32 5B 30 30 21\n");
    QTest::newRow("crosspoint, vga") << QStringList{"--mode", "vga", "--dry-run", "crosspoint", "1", "4"}
        << QByteArray("C01(04!\n43 30 31 28 30 34 21\n");
    // clang-format on
}

void TstMatrixctlCompose::dryRunPrintsTheLogLineAndTheBytes() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    const Result r = run(args);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, out);
    QCOMPARE(r.exitCode, 0);
}

// Each row gives arguments and a fragment of the one-line error; ranges follow the model, so
// default rows allow outputs 1 to 2 and inputs 0 to 4, while AV-16x8 allows outputs 1 to 8.
void TstMatrixctlCompose::badArgumentsExitWithStatus2_data() {
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("output above the model") << QStringList{"--dry-run", "switch", "3", "1"} << "OUTPUT must be a number from 1 to 2";
    QTest::newRow("output 0") << QStringList{"--dry-run", "switch", "0", "1"} << "OUTPUT must be a number from 1 to 2";
    QTest::newRow("input above the model") << QStringList{"--dry-run", "switch", "1", "5"} << "INPUT must be a number from 0 to 4";
    QTest::newRow("not a number") << QStringList{"--dry-run", "switch", "x", "1"} << "OUTPUT must be a number from 1 to 2";
    // A value beyond 32 bits gets the same range message as any other out-of-range number.
    QTest::newRow("beyond 32 bits") << QStringList{"--dry-run", "switch", "1", "99999999999"} << "INPUT must be a number from 0 to 4";
    QTest::newRow("model counts") << QStringList{"--model", "AV-16x8", "--dry-run", "switch", "9", "1"} << "OUTPUT must be a number from 1 to 8";
    QTest::newRow("select input") << QStringList{"--dry-run", "select-input", "5"} << "N must be a number from 0 to 4";
    QTest::newRow("select output") << QStringList{"--dry-run", "select-output", "0"} << "N must be a number from 1 to 2";
    QTest::newRow("save preset") << QStringList{"--dry-run", "save-preset", "33"} << "N must be a number from 0 to 32";
    QTest::newRow("load preset") << QStringList{"--dry-run", "load-preset", "0"} << "N must be a number from 1 to 32";
    QTest::newRow("minutes") << QStringList{"--dry-run", "poll-time", "257", "0"} << "MIN must be a number from 0 to 256";
    QTest::newRow("seconds") << QStringList{"--dry-run", "poll-time", "0", "60"} << "SEC must be a number from 0 to 59";
    // poll-port's OUTPUT is checked against 1 to 4, the same count that bounds INPUT in the other
    // rows.
    QTest::newRow("poll output uses the input count") << QStringList{"--dry-run", "poll-port", "5"} << "OUTPUT must be a number from 1 to 4";
    QTest::newRow("relocate before a kind") << QStringList{"--dry-run", "relocate", "257", "1"} << "PORT must be a number from 1 to 256";
    QTest::newRow("relocate inport") << QStringList{"--dry-run", "relocate", "--in", "1", "5"} << "NEWPORT must be a number from 1 to 4";
    QTest::newRow("relocate outport") << QStringList{"--dry-run", "relocate", "--out", "3", "1"} << "PORT must be a number from 1 to 2";
    QTest::newRow("crosspoint") << QStringList{"--dry-run", "crosspoint", "1", "-1"} << "INPUT must be a number from 0 to 4";
    // Without --dry-run the range check still refuses the line with status 2 and this message.
    QTest::newRow("checked also when sending") << QStringList{"switch", "9", "9"} << "OUTPUT must be a number from 1 to 2";
    QTest::newRow("unreadable model") << QStringList{"--model", "AV-8x8 V2", "--dry-run", "switch", "1", "1"} << "is not a valid integer value";
    QTest::newRow("unknown mode") << QStringList{"--mode", "hdmi", "--dry-run", "switch", "1", "1"} << "unknown mode 'hdmi'";
    QTest::newRow("crosspoint mode") << QStringList{"--mode", "av", "--dry-run", "crosspoint", "1", "1"} << "all, video, vga or audio";
    // clang-format on
}

// Besides containing the message, standard error must be a single line and standard output must
// stay empty.
void TstMatrixctlCompose::badArgumentsExitWithStatus2() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Result r = run(args);
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1); // one line
    QCOMPARE(r.exitCode, 2);
}

// Each row is a command-line mistake rather than a bad value, and each must print a usage on
// standard error with status 2.
void TstMatrixctlCompose::unknownCommandsAndOptionsPrintUsage_data() {
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown command") << QStringList{"--dry-run", "frobnicate"};
    QTest::newRow("unknown option") << QStringList{"--dry-run", "switch", "1", "1", "--bogus"};
    QTest::newRow("missing argument") << QStringList{"--dry-run", "switch", "1"};
    QTest::newRow("extra argument") << QStringList{"--dry-run", "get-id", "x"};
    QTest::newRow("no command") << QStringList{"--dry-run"};
    QTest::newRow("option without value") << QStringList{"--dry-run", "switch", "1", "1", "--id"};
    // clang-format on
}

void TstMatrixctlCompose::unknownCommandsAndOptionsPrintUsage() {
    QFETCH(QStringList, args);
    const Result r = run(args);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("Usage: matrixctl"), r.err.constData());
    QCOMPARE(r.exitCode, 2);
}

// Rows whose arguments parse but leave nothing to send: ports above the input count are dropped,
// so "5 6" leaves none, and a single port is also refused.
void TstMatrixctlCompose::nothingToSendExitsWithStatus1_data() {
    // clang-format off
    QTest::addColumn<QStringList>("args");
    QTest::newRow("empty multi") << QStringList{"--dry-run", "multi", ""};
    QTest::newRow("one port") << QStringList{"--dry-run", "multi", "3"};
    QTest::newRow("ports above the input count") << QStringList{"--dry-run", "multi", "5 6"};
    QTest::newRow("blank raw") << QStringList{"--dry-run", "raw", " \t "};
    // clang-format on
}

// Exit status 1, distinct from the usage status 2, with exactly this one message and no output.
void TstMatrixctlCompose::nothingToSendExitsWithStatus1() {
    QFETCH(QStringList, args);
    const Result r = run(args);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.err, QByteArray("matrixctl: nothing to send\n"));
    QCOMPARE(r.exitCode, 1);
}

// Top-level --help and --version both succeed without a command.
void TstMatrixctlCompose::helpAndVersion() {
    const Result help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("switch OUTPUT INPUT"));
    const Result version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith("matrixctl "));
}

// Runs in process: cli::Context wraps two string streams, and PrintDryRun writes its lines to the
// output stream.
void TstMatrixctlCompose::dryRunOfHexCommandsShowsTheDumpAndUndecodedBytes() {
    // The preset switch sends its port-character commands with the hex flag: the log shows the
    // dump and the '#' escapes are not decoded.
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    cli::Context ctx(outStream, errStream);
    // The text mixes control characters, '#', digits and '<', so the dump must show each byte
    // unchanged.
    const QString portChars = QStringLiteral("A") + QChar(1) + QChar(2) + QStringLiteral("#13<#");
    cli::PrintDryRun(ctx, {cli::OutgoingCommand{portChars, true},
                           cli::OutgoingCommand{QStringLiteral("x#13"), false}});
    outStream.flush();
    // The hex-flagged command's log line is "$" plus each byte's hex code, and its "#13" stays as
    // the three bytes 23 31 33; the unflagged "x#13" is decoded to 78 0D.
    QCOMPARE(out, QStringLiteral("$41$01$02$23$31$33$3C$23\n"
                                 "41 01 02 23 31 33 3C 23\n"
                                 "x#13\n"
                                 "78 0D\n"));
    // Printing a dry run writes nothing to the error stream.
    QCOMPARE(err, QString());
}

QTEST_MAIN(TstMatrixctlCompose)
#include "tst_matrixctl_compose.moc"
