/*
 * Runs matrixctl's preset and schedule commands as child processes on preset files the test writes
 * or takes from the fixture folder. It checks the tab-separated list, the commands a dry run
 * prints, the charset report, usage errors, and sending over a simulated serial port.
 * initTestCase() writes the six-row hall.zqm that most tests share; other tests write their own
 * files into the same temporary folder. A dry run prints each command twice, as $-prefixed hex and
 * as plain space-separated hex, so the expected strings give the exact bytes sent. The serial test
 * runs SimulatorPty in this process and skips when no pseudo-terminal opens.
 */
#include "simulator/simulatorpty.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// code is -1 when the child crashed or was killed after the time limit, because exitCode() only
// has meaning after a normal exit.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// No environment is set, so children inherit this process's XDG_CONFIG_HOME;
// listNamesTheFixturesRight relies on that to plant a settings file.
Result matrixctl(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(MATRIXCTL_PATH), args);
    // After 30 s the child is killed and reaped; its exit status is then not normal, so code comes
    // out as -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A preset file in the program's own layout (UTF-8 with its mark, CR LF).
QByteArray presetFile(const QStringList &rows) {
    // Each row is "name|switch|timing", and value() turns a missing field into an empty one, so
    // "Lectern|9 9|" and "Lectern|9 9" give the same preset; each preset follows a blank CR LF
    // line below the two header lines.
    QString text = QStringLiteral("//This is Matrix preset file, DON'T modify this file!\r\n"
                                  "//Save time: 2026-12-13 10:00:00\r\n");
    for (const QString &row : rows) {
        const QStringList f = row.split('|');
        text += "\r\nPreset: " + f.value(0) + "\r\n" + f.value(1) + "\r\n" + f.value(2) + "\r\n";
    }
    // The mark is prepended to the bytes, since toUtf8() adds none itself.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

class TestMatrixctlPresets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listShowsEveryRowAsLoaded();
    void listReadsOtherEncodings();
    void listOfAMissingFileIsOneEmptyRow();
    void unreadableFileFails();
    void runDryPrintsTheCommandsInOrder_data();
    void runDryPrintsTheCommandsInOrder();
    void runWithoutCompletePairSendsNothing();
    void unknownRowIsAUsageError_data();
    void unknownRowIsAUsageError();
    void missingArgumentsAreUsageErrors_data();
    void missingArgumentsAreUsageErrors();
    void scheduleRefusesBadTransportOptionsAtOnce();
    void scheduleLogsSwitchedRowsAndStopsOnSignals_data();
    void scheduleLogsSwitchedRowsAndStopsOnSignals();
    void runAndScheduleSendThroughTheSerialPort();
    void listNamesTheFixturesRight_data();
    void listNamesTheFixturesRight();
    void encodingOptionChoosesTheCharset();
    void runTakesTheSwitchTextOfAShortLastPreset();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestMatrixctlPresets::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("hall.zqm");
    // Six rows: a name used twice (rows 2 and 4), a name padded with spaces (row 3), a name that
    // is also a row number ("2", row 5), and a row whose switch text "7" has no complete pair (row
    // 6).
    writeFile(m_file, presetFile({"Morning|1 1 2 2<|Timer:8:00 ContT:300", "Lectern|40 3 5 6|",
                                  "  讲台  |33 1[|定时:14:05 ", "Lectern|9 9|", "2|1 33 2 2|",
                                  "Empty|7|ContT:5"}));
}

void TestMatrixctlPresets::listShowsEveryRowAsLoaded() {
    const Result r = matrixctl({"preset", "list", m_file});
    QCOMPARE(r.code, 0);
    // Columns are row number, name, switch text and timing text, joined by tabs; names are
    // trimmed, while switch and timing texts keep trailing spaces, as in row 3's timing.
    QCOMPARE(r.out, QStringLiteral("1\tMorning\t1 1 2 2<\tTimer:8:00 ContT:300\n"
                                   "2\tLectern\t40 3 5 6\t\n"
                                   "3\t讲台\t33 1[\t定时:14:05 \n"
                                   "4\tLectern\t9 9\t\n"
                                   "5\t2\t1 33 2 2\t\n"
                                   "6\tEmpty\t7\tContT:5\n"));
}

void TestMatrixctlPresets::listReadsOtherEncodings() {
    // No header lines, Simplified and Traditional preset keywords, and a second preset with
    // LF-only line ends; both encodings below must give the same list.
    const QString text = QStringLiteral("预案: 早上\r\n1 1\r\n定时:8:00 \r\n預案: 晚上\n2 2\n\n");
    // The GB18030 file carries no mark, so the reader must recognise the charset from the bytes
    // alone.
    QStringEncoder gb("GB18030");
    const QString path = m_dir.filePath("gb.zqm");
    writeFile(path, gb.encode(text));
    Result r = matrixctl({"preset", "list", path});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("1\t早上\t1 1\t定时:8:00 \n2\t晚上\t2 2\t\n"));

    QStringEncoder le("UTF-16LE");
    // UTF-16LE is written with its byte-order mark in front.
    writeFile(path, QByteArray("\xFF\xFE") + le.encode(text));
    r = matrixctl({"preset", "list", path});
    QCOMPARE(r.out, QStringLiteral("1\t早上\t1 1\t定时:8:00 \n2\t晚上\t2 2\t\n"));
}

void TestMatrixctlPresets::listOfAMissingFileIsOneEmptyRow() {
    const QString missing = m_dir.filePath("missing.zqm");
    const Result r = matrixctl({"preset", "list", missing});
    QCOMPARE(r.code, 0);
    // A missing file lists as one row numbered 1 with empty fields and still exits 0, with the
    // path named on standard error; listing must not create the file.
    QCOMPARE(r.out, QStringLiteral("1\t\t\t\n"));
    QVERIFY2(r.err.contains(missing), qPrintable(r.err));
    QVERIFY(!QFile::exists(missing));
}

void TestMatrixctlPresets::unreadableFileFails() {
    const QString directory = m_dir.filePath("folder.zqm");
    QVERIFY(QDir().mkpath(directory));
    // A directory cannot be read as a file, so list, a dry run and a dry schedule each exit 1,
    // name the path on standard error and print nothing on standard output.
    for (const QStringList &args : {QStringList{"preset", "list", directory},
                                    QStringList{"--dry-run", "preset", "run", directory, "1"},
                                    QStringList{"--dry-run", "schedule", directory}}) {
        const Result r = matrixctl(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(directory), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
}

void TestMatrixctlPresets::runDryPrintsTheCommandsInOrder_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("expected");
    // Row 1 "1 1 2 2<" becomes one command holding all four numbers and the '<', sent as 2A 01 01
    // 02 02 3C 23, where 2A is the '*' from --id.
    QTest::newRow("by number") << "1"
                               << "$2A$01$01$02$02$3C$23\n2A 01 01 02 02 3C 23\n";
    // The name matches rows 2 and 4, and the first, row 2 "40 3 5 6", runs. The pair 40 3 comes
    // out as the text command *I3O40!, its numbers swapped, and 5 6 as a byte command, in the
    // order written.
    QTest::newRow("by name, first match") << "Lectern"
                                          << "*I3O40!\n2A 49 33 4F 34 30 21\n"
                                             "$2A$05$06$23\n2A 05 06 23\n";
    // Row 3's stored name is padded with spaces, and the lookup matches it trimmed.
    QTest::newRow("trimmed name") << "讲台"
                                  << "*I1O33[!\n2A 49 31 4F 33 33 5B 21\n";
    // "2" is taken as a row number, so row 2 runs and not the row named "2" (row 5).
    QTest::newRow("a number before a name") << "2"
                                            << "*I3O40!\n2A 49 33 4F 34 30 21\n"
                                               "$2A$05$06$23\n2A 05 06 23\n";
    // "Empty" exists, but its switch text "7" has no pair, so the dry run prints nothing and still
    // exits 0.
    QTest::newRow("a name when no such row number") << "Empty"
                                                    << "";
    // Row 5 "1 33 2 2": the pair holding 33 comes out as a text command, the pair 2 2 as a byte
    // command, each followed by its hex.
    QTest::newRow("row 5") << "5"
                           << "*I33O1!\n2A 49 33 33 4F 31 21\n$2A$02$02$23\n2A 02 02 23\n";
}

void TestMatrixctlPresets::runDryPrintsTheCommandsInOrder() {
    QFETCH(QString, row);
    QFETCH(QString, expected);
    // --id "*" puts 2A, the '*' byte, at the start of every command.
    const Result r = matrixctl({"--dry-run", "--id", "*", "preset", "run", m_file, row});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, expected);
}

void TestMatrixctlPresets::runWithoutCompletePairSendsNothing() {
    // There is no --dry-run here, yet nothing is sent, because row 6 has no complete pair; the
    // program reports "nothing to send" and exits 0.
    const Result r = matrixctl({"--id", "*", "preset", "run", m_file, "6"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains("nothing to send"), qPrintable(r.err));
}

void TestMatrixctlPresets::unknownRowIsAUsageError_data() {
    QTest::addColumn<QString>("row");
    // Names match case-sensitively, so "morning" finds no row, and rows run from 1 to 6, so 0 and
    // 7 fail; every case exits 2 and quotes the row in the message.
    QTest::newRow("unknown name") << "Evening";
    QTest::newRow("name in another case") << "morning";
    QTest::newRow("row 0") << "0";
    QTest::newRow("past the last row") << "7";
    QTest::newRow("empty") << "";
}

void TestMatrixctlPresets::unknownRowIsAUsageError() {
    QFETCH(QString, row);
    const Result r = matrixctl({"--dry-run", "preset", "run", m_file, row});
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains("no row \"" + row + '"'), qPrintable(r.err));
}

void TestMatrixctlPresets::missingArgumentsAreUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    // preset needs a subcommand, list and run need their file and row, an unknown subcommand
    // fails, and schedule takes exactly one file; every case gives exit code 2 and the usage text.
    QTest::newRow("preset") << QStringList{"preset"};
    QTest::newRow("preset list") << QStringList{"preset", "list"};
    QTest::newRow("preset run FILE") << QStringList{"preset", "run", "x.zqm"};
    QTest::newRow("preset frobnicate") << QStringList{"preset", "frobnicate", "x.zqm"};
    QTest::newRow("schedule") << QStringList{"schedule"};
    QTest::newRow("schedule two files") << QStringList{"schedule", "a.zqm", "b.zqm"};
}

void TestMatrixctlPresets::missingArgumentsAreUsageErrors() {
    QFETCH(QStringList, args);
    const Result r = matrixctl(args);
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("Usage:"));
}

void TestMatrixctlPresets::scheduleRefusesBadTransportOptionsAtOnce() {
    // Without the check the schedule would start and fail at every switched row for hours.
    const Result r = matrixctl({"--serial", "/dev/null", "--baud", "1234", "schedule", "x.zqm"});
    // The bad baud value gives exit code 2 and is named in the message.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("1234"), qPrintable(r.err));
}

void TestMatrixctlPresets::scheduleLogsSwitchedRowsAndStopsOnSignals_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestMatrixctlPresets::scheduleLogsSwitchedRowsAndStopsOnSignals() {
    QFETCH(int, signal);
    // Starting the schedule steps the sequence one second later to the first untimed row; a
    // row without a duration ends the sequence there.
    const QString path = m_dir.filePath("sequence.zqm");
    // Row 1 has a timer, so the first untimed row is row 2, "First"; it has no duration, so the
    // sequence stops there and "Second" is never sent.
    writeFile(path, presetFile({"Timed|1 1|Timer:25:00 ContT:5", "First|1 2|", "Second|3 4|"}));
    QProcess p;
    p.start(QStringLiteral(MATRIXCTL_PATH), {"--dry-run", "--id", "*", "schedule", path});
    QVERIFY(p.waitForStarted());
    QString out;
    // Reads until three lines have arrived: the log line and the two forms of First's command. A
    // 10 s gap without output ends the loop, and the count below then fails.
    while (out.count('\n') < 3 && p.waitForReadyRead(10000))
        out += QString::fromUtf8(p.readAllStandardOutput());
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The log line is clock time, row number, name and the word "sequence", separated by tabs.
    const QStringList log = lines.at(0).split('\t');
    QCOMPARE(log.size(), 4);
    QVERIFY2(QTime::fromString(log.at(0), "HH:mm:ss").isValid(), qPrintable(log.at(0)));
    QCOMPARE(log.mid(1), (QStringList{"2", "First", "sequence"}));
    // First's pair "1 2" as one byte command, in $-hex and in plain hex.
    QCOMPARE(lines.mid(1), (QStringList{"$2A$01$02$23", "2A 01 02 23"}));

    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    // SIGTERM and SIGINT must both end the schedule normally, with exit code 0, "schedule stopped"
    // on standard error and no further output.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("schedule stopped"));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString());
}

void TestMatrixctlPresets::runAndScheduleSendThroughTheSerialPort() {
    // The simulator runs in this process as a 64x64 switcher with address A. Its bytesReceived
    // signal is handled while the QTRY macros spin the event loop.
    simulator::SimulatorPty pty(QStringLiteral("VGA-64x64"), QLatin1Char('A'));
    if (!pty.start())
        QSKIP(qPrintable("no pseudo-terminal: " + pty.errorString()));
    QByteArray received;
    connect(&pty, &simulator::SimulatorPty::bytesReceived,
            [&](const QByteArray &bytes) { received += bytes; });

    QProcess run;
    run.start(QStringLiteral(MATRIXCTL_PATH),
              {"--serial", pty.devicePath(), "--id", "A", "preset", "run", m_file, "Lectern"});
    QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning, 30000);
    QCOMPARE(run.exitCode(), 0);
    // Over the serial line the address is the byte 'A' and commands go out as raw bytes: the text
    // command AI3O40! and then the byte command with 05, 06 and a closing '#', in the same order
    // as the dry run.
    const QByteArray lectern = QByteArray("AI3O40!") + "A\x05\x06#";
    QTRY_COMPARE_WITH_TIMEOUT(received, lectern, 10000);

    received.clear();
    const QString path = m_dir.filePath("serial.zqm");
    // In "33 1 1 2<" the pair holding 33 becomes a text command with the '<' before '!', and the
    // pair 1 2 becomes a byte command with the '<' before '#'.
    writeFile(path, presetFile({"First|33 1 1 2<|"}));
    QProcess schedule;
    schedule.start(QStringLiteral(MATRIXCTL_PATH),
                   {"--serial", pty.devicePath(), "--id", "A", "schedule", path});
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("AI1O33<!") + "A\x01\x02<#", 10000);
    ::kill(pid_t(schedule.processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(schedule.state() == QProcess::NotRunning, 10000);
    QCOMPARE(schedule.exitStatus(), QProcess::NormalExit);
    QCOMPARE(schedule.exitCode(), 0);
    const QStringList log = QString::fromUtf8(schedule.readAllStandardOutput()).split('\n');
    // The first log line, without its clock time, names row 1, "First", and the sequence.
    QCOMPARE(log.first().section('\t', 1), QStringLiteral("1\tFirst\tsequence"));
}

// Fixture files live under TEST_DATA_DIR, a macro fixed at build time.
static QString fixture(const char *name) {
    return QStringLiteral(TEST_DATA_DIR "/presets/") + QLatin1String(name);
}

void TestMatrixctlPresets::listNamesTheFixturesRight_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("report"); // on stderr, in English (Language 0)
    // GBK text is reported as GB18030, undecodable bytes become U+FFFD and are counted, and a file
    // mixing UTF-8 and GBK lines reports how many lines were read as UTF-8.
    QTest::newRow("Windows-1252")
        << fixture("windows-1252.zqm")
        << "1\tRéunion Müller\t1 1 2 2<\tTimer:8:00 \n2\tCafé Señor\t3 5\tContT:300\n"
        << "Read as Windows-1252.";
    QTest::newRow("Big5, Traditional keywords")
        << fixture("big5-traditional.zqm")
        << "1\t會議室\t1 1 2 2<\t定時:8:00 \n2\t大廳\t3 5\t持續時間:300\n"
        << "Read as Big5.";
    QTest::newRow("GBK with a 0xFF byte")
        << fixture("gbk-ff.zqm")
        << "1\t会议室\t1 1\t\n2\t大厅\uFFFD\t2 2\t定时:8:00 \n3\t讲台\t3 5\t\n"
        << "Read as GB18030. 1 bytes could not be read and will be replaced if you save.";
    QTest::newRow("UTF-8 part and GBK part")
        << fixture("mixed-utf8-gbk.zqm")
        << "1\t早上\t1 1\t\n2\t晚上\t2 2\t\n3\t会议室\t3 3\t定时:9:00 \n4\t讲台\t4 4\t\n"
        << "Read as GB18030; 4 lines as UTF-8.";
}

void TestMatrixctlPresets::listNamesTheFixturesRight() {
    QFETCH(QString, file);
    QFETCH(QString, out);
    QFETCH(QString, report);
    // The report follows the stored language: English here.
    const QString store =
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Harnoke/ZqVuduDoro/settings.json";
    QDir().mkpath(QFileInfo(store).absolutePath());
    // Plants a settings file in the inherited config folder with a SystemData binary record of 220
    // zero bytes, stored as space-separated hex, from which matrixctl takes its report language.
    QByteArray record(220, '\0');
    record[206] = 0; // Language: English
    writeFile(store, R"({"values": {"SystemData": {"type": "binary", "data": ")" +
                         record.toHex(' ') + R"("}}})");
    const Result r = matrixctl({"preset", "list", file});
    // Removed right after the run, so later tests find no settings file from it.
    QFile::remove(store);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
    // Standard error holds exactly one line: the program name, the file path and the report.
    QCOMPARE(r.err, "matrixctl: " + file + ": " + report + "\n");
}

void TestMatrixctlPresets::encodingOptionChoosesTheCharset() {
    const QString big5 = fixture("big5-traditional.zqm");
    // --encoding may stand before or after the file.
    Result r = matrixctl({"preset", "list", "--encoding", "big5", big5});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("1\t會議室\t"), qPrintable(r.out));
    // Read as the user says, even where that is wrong: the names change, and it is said.
    r = matrixctl({"preset", "list", big5, "--encoding", "GB18030"});
    QCOMPARE(r.code, 0);
    QVERIFY2(!r.out.contains("會議室"), qPrintable(r.out));
    QVERIFY2(r.err.contains("GB18030"), qPrintable(r.err));
    // "auto" detects Big5 again, so the Traditional name finds row 2 "3 5", sent as one byte
    // command.
    r = matrixctl({"--dry-run", "--id", "*", "preset", "run", "--encoding", "auto", big5, "大廳"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("$2A$03$05$23\n2A 03 05 23\n"));
    // An unknown charset name, or --encoding with no value, is a usage error: exit code 2, no
    // output, and the option named on standard error.
    for (const QStringList &args : {QStringList{"preset", "list", big5, "--encoding", "klingon"},
                                    QStringList{"preset", "list", big5, "--encoding"}}) {
        r = matrixctl(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("--encoding"), qPrintable(r.err));
    }
}

void TestMatrixctlPresets::runTakesTheSwitchTextOfAShortLastPreset() {
    // "Preset: Lectern" / "3 5" ends the file: the switch text is there, the timing is empty.
    const Result r =
        matrixctl({"--dry-run", "--id", "*", "preset", "run", fixture("lobby-lectern.zqm"), "2"});
    QCOMPARE(r.code, 0);
    // Row 2's "3 5" still gives one byte command, even though the file ends right after it.
    QCOMPARE(r.out, QStringLiteral("$2A$03$05$23\n2A 03 05 23\n"));
}

QTEST_MAIN(TestMatrixctlPresets)
#include "tst_matrixctl_presets.moc"
