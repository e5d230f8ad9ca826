/*
 * Checks the settings command and the stored-defaults loader against records written the way the
 * program stores them. Every test gets a fresh temporary directory as XDG_CONFIG_HOME, both for
 * this process and for each matrixctl child, so both sides see the same store and every test
 * starts empty. Records are written in-process with storeRecord through a FileValueStore before
 * the child runs. The child's standard output is then compared field by field, except in one test,
 * which calls cli::LoadStoredDefaults directly.
 */
#include "cli/cli.h"
#include "settings/filevaluestore.h"
#include "settings/systemdata.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace settings;

class TstMatrixctlSettings : public QObject {
    Q_OBJECT

private:
    // Replaced by init before every test, so each test's directory is dropped when the next one is
    // made.
    std::unique_ptr<QTemporaryDir> m_home;

    // Gives an empty string and leaves *exitCode untouched if the child hasn't finished within 30
    // seconds; callers preset the code to -1 so a hung child fails the exit-code check instead of
    // passing by accident.
    QString runSettings(int *exitCode) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MATRIXCTL_PATH), {QStringLiteral("settings")});
        if (!p.waitForFinished(30000))
            return QString();
        *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Stores the record's binary image under the value name SystemData in this process; the child
    // reads it only because init pointed this process's XDG_CONFIG_HOME at the same directory it
    // passes to the child.
    static void storeRecord(const SystemData &d) {
        FileValueStore s;
        const QByteArray image = d.image();
        RegWriteBinary(s, QStringLiteral("SystemData"), image.constData(), int(image.size()));
    }

private slots:
    // The variable is set in this process as well as in each child's environment, because
    // storeRecord and LoadStoredDefaults run here rather than in the child.
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    }

    // With nothing stored, the program prints every field of the default record in a fixed order,
    // one "Name: value" line each, and also creates the settings file in the empty home.
    void freshAccountShowsTheDefaultsAndCreatesTheKey() {
        int code = -1;
        const QString out = runSettings(&code);
        QCOMPARE(code, 0);
        QCOMPARE(out, QStringLiteral("InPorts: 4\n"
                                     "OutPorts: 2\n"
                                     "WinLeft: 100\n"
                                     "WinTop: 100\n"
                                     "UseRS232: false\n"
                                     "UseAsServer: false\n"
                                     "ServerName: \n"
                                     "ComPortIndex: 1\n"
                                     "BaudRateIndex: 0\n"
                                     "DeviceID: C\n"
                                     "SwitchOutput: 1\n"
                                     "SwitchInput: 1\n"
                                     "MtrxKind: VGA-4x2\n"
                                     "OtherCmd: \n"
                                     "ActivePage: 0\n"
                                     "Language: 1\n"
                                     "WinWidth: 800\n"
                                     "WinHeight: 600\n"
                                     "CmdKindIndex: 0\n"));
        QVERIFY(
            QFile::exists(m_home->path() + QStringLiteral("/Harnoke/ZqVuduDoro/settings.json")));
    }

    // Fields are located by position, using the same order the defaults test prints them in.
    void storedRecordIsShownAsTheProgramSeesIt() {
        SystemData d;
        d.UseRS232 = true;
        d.ServerName = QStringLiteral("relay host");
        d.DeviceID = u'D';
        d.MtrxKind = QStringLiteral("AV-16x16");
        d.Language = 7;
        d.WinWidth = 150; // the window-size rule applies
        d.WinHeight = 900;
        storeRecord(d);
        int code = -1;
        const QStringList lines = runSettings(&code).split(QLatin1Char('\n'));
        QCOMPARE(code, 0);
        QCOMPARE(lines.size(), 20); // 19 fields and the final line end
        QCOMPARE(lines.at(4), QStringLiteral("UseRS232: true"));
        QCOMPARE(lines.at(6), QStringLiteral("ServerName: relay host"));
        QCOMPARE(lines.at(9), QStringLiteral("DeviceID: D"));
        QCOMPARE(lines.at(12), QStringLiteral("MtrxKind: AV-16x16"));
        QCOMPARE(lines.at(15), QStringLiteral("Language: 7"));
        // A stored width of 150 is shown as 720, so the program shows a replacement value rather
        // than the stored one; the stored height of 900 comes back unchanged.
        QCOMPARE(lines.at(16), QStringLiteral("WinWidth: 720"));
        QCOMPARE(lines.at(17), QStringLiteral("WinHeight: 900"));
    }

    // Stored DeviceID and MtrxKind fill Context id and model only while idSet and modelSet are
    // false; a context with both flags set keeps the values it was given.
    void idAndModelDefaultToTheStoredOnes() {
        SystemData d;
        d.DeviceID = u'E';
        d.MtrxKind = QStringLiteral("VGA-8x4");
        storeRecord(d);
        QString outText, errText;
        // Streams write into strings, so nothing from the contexts reaches the console.
        QTextStream out(&outText), err(&errText);

        cli::Context stored(out, err);
        cli::LoadStoredDefaults(stored);
        QCOMPARE(stored.id, QStringLiteral("E"));
        QCOMPARE(stored.model, QStringLiteral("VGA-8x4"));

        cli::Context given(out, err);
        given.id = QStringLiteral("*");
        given.idSet = true;
        given.model = QStringLiteral("AV-4x4");
        given.modelSet = true;
        cli::LoadStoredDefaults(given);
        QCOMPARE(given.id, QStringLiteral("*"));
        QCOMPARE(given.model, QStringLiteral("AV-4x4"));
    }

    // A single extra word after settings is enough to make the run a usage error, with nothing
    // printed on standard output.
    void settingsTakesNoArguments() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MATRIXCTL_PATH), {QStringLiteral("settings"), QStringLiteral("x")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), int(cli::kExitUsage));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(TstMatrixctlSettings)
#include "tst_matrixctl_settings.moc"
