/*
 * Tests the program's settings saving, end-of-run handling and command-line handling. Some tests
 * build a window in-process through WindowFixture; others re-run this same executable as a child
 * process. main checks for a leading --program argument: with it, the executable drops the switch
 * and runs ui::RunProgram with a start hook that changes the model and prints "ready"; without it,
 * it runs the Qt test slots. The child-process tests point XDG_CONFIG_HOME and XDG_DATA_HOME into
 * a temporary directory, so the child's settings file lands where the parent can read it back with
 * a FileValueStore.
 */
#include "session/matrixsession.h"
#include "settings/filevaluestore.h"
#include "settings/systemdata.h"
#include "support/windowfixture.h"
#include "ui/mainwindow.h"
#include "ui/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include <csignal>

using testsupport::WindowFixture;

namespace {

// The model the program is switched to after its start, stored nowhere before.
constexpr char kChangedModel[] = "AV-16x16";

// The record in `store` as the program reads it at start.
QString storedModel(settings::ValueStore &store) {
    // Loads the whole SystemData record with LoadSystemData and returns only its model field, so
    // the tests compare one value however the record is laid out in the store.
    settings::SystemData data;
    settings::LoadSystemData(store, data);
    return data.MtrxKind;
}

// The store file of a program run with `home` as its configuration home.
QString storePath(const QTemporaryDir &home) {
    // This path holds only for children whose XDG_CONFIG_HOME is home/config, as the launchers in
    // this file set it.
    return home.filePath(QStringLiteral("config/Harnoke/ZqVuduDoro/settings.json"));
}

// Starts the real program in a child process (this executable with --program) with `home` as
// its private configuration and data home; it changes the model once started and says so.
// True once it has said so.
bool startProgram(QProcess &program, const QTemporaryDir &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window come up with no real display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    // ForwardedErrorChannel sends the child's stderr to this process's stderr, while stdout stays
    // readable here for the ready line.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
    if (!program.waitForStarted(10000))
        return false;
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the whole line is present.
    // waitForReadyRead returns false after 30 s without data or when the child ends; that stops
    // the loop and the function returns false.
    while (!out.contains("ready\n") && program.waitForReadyRead(30000))
        out += program.readAllStandardOutput();
    return out.contains("ready\n");
}

} // namespace

// In Qt Test, each slot ending in _data supplies rows for the slot of the same name, and QTest
// runs that slot once per row.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void changedSettingsAreStoredWithinASecond();
    void endSignalStoresTheSettingsAndEndsCleanly_data();
    void endSignalStoresTheSettingsAndEndsCleanly();
    void changedSettingsReachTheStoreWhileTheProgramRuns();
    void endWritesSettingsAndLogsWithoutABox_data();
    void endWritesSettingsAndLogsWithoutABox();
    void infoOptionsAreAnsweredWithoutAWindow_data();
    void infoOptionsAreAnsweredWithoutAWindow();
    void unknownOptionsAreRefused_data();
    void unknownOptionsAreRefused();
    void withoutADisplayTheProgramSaysSoAndEnds_data();
    void withoutADisplayTheProgramSaysSoAndEnds();
};

void TestProgram::changedSettingsAreStoredWithinASecond() {
    WindowFixture f;
    // Fake timers let the test step past the save delay exactly, with no real waiting.
    f.useFakeTimers = true;
    f.create();
    f.form->session().model().ApplyMtrxKind(QLatin1String(kChangedModel));
    // Before kSettingsSaveMs has passed, the change must not have reached the store yet.
    QVERIFY(storedModel(*f.store) != QLatin1String(kChangedModel));
    f.timers.advance(ui::TForm1::kSettingsSaveMs);
    QCOMPARE(storedModel(*f.store), QLatin1String(kChangedModel));
    // Settings that did not change are not written again.
    f.store->writeString(QStringLiteral("SystemData"), QStringLiteral("marker"));
    f.timers.advance(ui::TForm1::kSettingsSaveMs);
    QString text;
    QVERIFY(f.store->readString(QStringLiteral("SystemData"), &text));
    QCOMPARE(text, QStringLiteral("marker"));
}

void TestProgram::endSignalStoresTheSettingsAndEndsCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (service manager, shutdown)") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGHUP (terminal or session gone)") << int(SIGHUP);
}

void TestProgram::endSignalStoresTheSettingsAndEndsCleanly() {
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QVERIFY(startProgram(program, home));

    // POSIX kill sends the row's signal to the child's pid; a return of 0 means it was delivered.
    // The child must then end on its own, normally and with code 0, rather than be killed by the
    // signal.
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A fresh FileValueStore reads the file the child left behind after it ended.
    settings::FileValueStore store(storePath(home));
    QCOMPARE(storedModel(store), QLatin1String(kChangedModel));
}

void TestProgram::changedSettingsReachTheStoreWhileTheProgramRuns() {
    // What matrixctl reads from the store while the window runs (the port counts of the model
    // in force, say) is what the window shows.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QVERIFY(startProgram(program, home));
    // The lambda reopens the file on every try, so each poll sees the child's latest write. QTRY
    // keeps retrying for up to 10 s before it fails.
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            settings::FileValueStore store(storePath(home));
            return storedModel(store);
        }(),
        QLatin1String(kChangedModel), 10000);
    // kill ends the child at once, with no orderly save; by this point the test only needs it
    // gone.
    program.kill();
    program.waitForFinished(30000);
}

void TestProgram::endWritesSettingsAndLogsWithoutABox_data() {
    QTest::addColumn<bool>("logBlocked");
    QTest::newRow("logs written") << false;
    QTest::newRow("a log cannot be written") << true;
}

void TestProgram::endWritesSettingsAndLogsWithoutABox() {
    QFETCH(bool, logBlocked);
    WindowFixture f;
    ui::TForm1 &w = f.create();
    // One sent and one received entry give SaveOnEnd something to write to each of the two logs.
    w.session().log().appendSent(QStringLiteral("*01<02!"));
    w.session().log().appendReceived(QStringLiteral("A:OK"));
    // A folder in the log's place cannot be replaced by a file.
    if (logBlocked) {
        // A directory named MC_recv.log in the fixture directory makes writing that log fail.
        // ignoreMessage declares the warning naming it in advance; the test then also fails if
        // that warning is never emitted.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("MC_recv.log")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("MC_recv\\.log")));
    }
    // Clearing the recorded writes leaves only what SaveOnEnd itself writes for the comparison
    // below.
    f.store->writes.clear();

    // SaveOnEnd returns false only in the blocked row. Even then, both settings records must still
    // be written, in the order .Memo, then SystemData.
    QCOMPARE(w.SaveOnEnd(), !logBlocked);
    QVERIFY(f.boxes.boxes.isEmpty()); // nobody may be there to answer one
    QCOMPARE(f.store->writes, QStringList({QStringLiteral(".Memo"), QStringLiteral("SystemData")}));
    QFile sent(f.path(QStringLiteral("MC_send.log")));
    QVERIFY(sent.open(QIODevice::ReadOnly));
    // Each line with the time it was logged.
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    // Reading as Latin-1 and removing the date, time-with-milliseconds and space prefix leaves the
    // exact logged text with its CR LF ending.
    QString line = QString::fromLatin1(sent.readAll());
    QVERIFY2(line.contains(stamped), qPrintable(line));
    QCOMPARE(line.remove(stamped), QStringLiteral("*01<02!\r\n"));
    if (!logBlocked) {
        QFile received(f.path(QStringLiteral("MC_recv.log")));
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(received.readAll()).remove(stamped),
                 QStringLiteral("A:OK\r\n"));
    }
}

void TestProgram::infoOptionsAreAnsweredWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // the first line printed, or empty: the window starts
    QTest::newRow("--version") << QStringList{"--version"} << "vududoro 4.1.2";
    QTest::newRow("-v") << QStringList{"-v"} << "vududoro 4.1.2";
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: vududoro [OPTION] [PRESETFILE]";
    QTest::newRow("-h after a Qt option")
        << QStringList{"-reverse", "-h"} << "Usage: vududoro [OPTION] [PRESETFILE]";
    QTest::newRow("a preset file first") << QStringList{"list.zqm", "--version"} << "";
    QTest::newRow("-- ends the options") << QStringList{"--", "--help"} << "";
    QTest::newRow("no arguments") << QStringList{} << "";
}

void TestProgram::infoOptionsAreAnsweredWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);
    QString out;
    // AnswerInfoOption returns a value only when it handles an info option. An empty answer column
    // means it must return nothing, as when a preset file comes before the option or -- ends the
    // options.
    const std::optional<int> code = ui::AnswerInfoOption(arguments, &out);
    QCOMPARE(code.has_value(), !answer.isEmpty());
    if (code) {
        QCOMPARE(*code, 0);
        QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), answer);
    }

    // The real program prints it and ends, with no display to connect to.
    if (answer.isEmpty())
        return;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, the child can pass only if it answers before it tries
    // to reach a display. Its whole stdout must equal the in-process out.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--program")} + arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), out);
}

void TestProgram::unknownOptionsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments"); // what Qt left
    QTest::addColumn<QStringList>("window");    // the window's arguments
    QTest::addColumn<bool>("refused");
    QTest::newRow("none") << QStringList{} << QStringList{} << false;
    QTest::newRow("a preset file") << QStringList{"hall.zqm"} << QStringList{"hall.zqm"} << false;
    QTest::newRow("-- before a dashed name")
        << QStringList{"--", "-odd.zqm"} << QStringList{"-odd.zqm"} << false;
    QTest::newRow("unknown long option") << QStringList{"--bogus"} << QStringList{} << true;
    QTest::newRow("unknown short option") << QStringList{"-x", "hall.zqm"} << QStringList{} << true;
}

// Returns the child's exit code, or a negative value the tests never expect. It returns -1 when
// the child does not finish within 30 s, -2 when the settings folder under config was created, and
// -3 when the child crashed. err is filled only once the child has finished.
static int runWithOffscreen(const QStringList &arguments, QString *err) {
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--program")} + arguments);
    if (!program.waitForFinished(30000))
        return -1;
    *err = QString::fromLocal8Bit(program.readAllStandardError());
    // Nothing of the user's was made for an option nobody knows.
    if (QFileInfo::exists(home.filePath(QStringLiteral("config/Harnoke"))))
        return -2;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -3;
}

void TestProgram::unknownOptionsAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, window);
    QFETCH(bool, refused);
    QString error;
    // In the refused rows the unknown option comes first, so the error text must name
    // arguments.first(). A leading -- is dropped, so a dashed preset name after it passes through
    // as a file name.
    const std::optional<QStringList> got = ui::WindowArguments(arguments, &error);
    QCOMPARE(!got.has_value(), refused);
    if (got)
        QCOMPARE(*got, window);
    else
        QVERIFY(error.contains(arguments.first()));
    if (!refused)
        return;
    // The real program: Qt's own options (-reverse) go to Qt, the unknown one is refused with
    // exit code 2 before any window or settings exist.
    QString err;
    // -reverse is a Qt option. Reaching exit code 2 shows that Qt took it, that only the unknown
    // option was refused, and that no settings folder was created.
    QCOMPARE(runWithOffscreen(QStringList{"-reverse"} + arguments, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("unknown option ") + arguments.first()), qPrintable(err));
}

void TestProgram::withoutADisplayTheProgramSaysSoAndEnds_data() {
    QTest::addColumn<QString>("display"); // DISPLAY, or empty: none set
    QTest::newRow("nothing set") << QString();
    // A display that is set but cannot be reached: Qt gives up, and the program says why
    // instead of aborting.
    QTest::newRow("display not reachable") << ":77";
}

void TestProgram::withoutADisplayTheProgramSaysSoAndEnds() {
    QFETCH(QString, display);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All display variables are removed first, so only the row's DISPLAY value, if any, can reach
    // the child.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // not an abort
    // Exit code 1 with NormalExit shows the program reported the missing display itself, rather
    // than being aborted inside Qt.
    QCOMPARE(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("vududoro: ")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("display"), Qt::CaseInsensitive), qPrintable(err));
}

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--program") == 0) {
        // The child: the program as `vududoro` runs it, without the switch.
        std::vector<char *> args{argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        int count = static_cast<int>(args.size()) - 1;
        // The hook gets the started window, applies the changed model and prints ready. It flushes
        // at once because stdout to a pipe is buffered, and startProgram blocks until it reads
        // that line.
        return ui::RunProgram(count, args.data(), [](ui::TForm1 &form) {
            form.session().model().ApplyMtrxKind(QLatin1String(kChangedModel));
            std::puts("ready");
            std::fflush(stdout);
        });
    }
    // Only the test run reaches here. The in-process window tests need this QApplication.
    QApplication app(argc, argv);
    TestProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program.moc"
