#include "session/matrixsession.h"
#include "settings/filevaluestore.h"
#include "settings/systemdata.h"
#include "support/windowfixture.h"
#include "ui/mainwindow.h"
#include "ui/program.h"

#include <QApplication>
#include <QProcess>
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
    settings::SystemData data;
    settings::LoadSystemData(store, data);
    return data.MtrxKind;
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void changedSettingsAreStoredWithinASecond();
    void endSignalStoresTheSettingsAndEndsCleanly_data();
    void endSignalStoresTheSettingsAndEndsCleanly();
};

void TestProgram::changedSettingsAreStoredWithinASecond() {
    WindowFixture f;
    f.useFakeTimers = true;
    f.create();
    f.form->session().model().ApplyMtrxKind(QLatin1String(kChangedModel));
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
    // The real program in a child process (this executable with --program), with a private
    // configuration home; it changes the model once started and says so.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
    QVERIFY(program.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("ready\n") && program.waitForReadyRead(30000))
        out += program.readAllStandardOutput();
    QVERIFY2(out.contains("ready\n"), out.constData());

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    settings::FileValueStore store(
        home.filePath(QStringLiteral("config/Harnoke/ZqVuduDoro/settings.json")));
    QCOMPARE(storedModel(store), QLatin1String(kChangedModel));
}

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--program") == 0) {
        // The child: the program as `vududoro` runs it, without the switch.
        std::vector<char *> args{argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        int count = static_cast<int>(args.size()) - 1;
        return ui::RunProgram(count, args.data(), [](ui::TForm1 &form) {
            form.session().model().ApplyMtrxKind(QLatin1String(kChangedModel));
            std::puts("ready");
            std::fflush(stdout);
        });
    }
    QApplication app(argc, argv);
    TestProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program.moc"
