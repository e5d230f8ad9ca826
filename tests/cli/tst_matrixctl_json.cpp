/*
 * Runs the matrixctl binary as a child process with --json and checks that each answer on standard
 * output parses as one JSON object. The object's keys and values must match the text form, the
 * switcher's state, the stored port mapping or a preset file. init() gives every test function a
 * fresh temporary folder as XDG_CONFIG_HOME, so settings written by one test never reach the next.
 * run() collects the exit code and both output streams, and document() turns standard output into
 * an object for comparison. The status test needs a Simulator, a second matrixctl process acting
 * as the switcher on a pseudo-terminal, and must wait for started() before sending commands to its
 * link.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// matrixctl --json: every answer is one JSON document on standard output, read here by a JSON
// parser as a control system would read it.
namespace {

// Outcome of one matrixctl run; code stays -1, and out and err stay empty, when the process did
// not finish within run()'s time limit.
struct Result {
    int code = -1;
    QByteArray out;
    QString err;
};

// Copies the caller's environment and only redirects XDG_CONFIG_HOME, so the child reads and
// writes its settings under home and not in the user's configuration.
QProcessEnvironment environment(const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    return env;
}

// The whole of `out` as one JSON object; a failed check when it is anything else.
QJsonObject document(const QByteArray &out) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    // On a parse error or a non-object the warning shows the raw output, and doc.object() yields
    // an empty object, so the caller's later field comparisons all fail.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not one JSON object (%s): %s", qPrintable(error.errorString()), out.constData());
    return doc.object();
}

// Builds the expected routing arrays, e.g. numbers({0, 3, 0, 0}) gives the JSON array [0,3,0,0].
QJsonArray numbers(std::initializer_list<int> values) {
    QJsonArray a;
    for (const int v : values)
        a.append(v);
    return a;
}

// A switcher simulator on a pseudo-terminal reached through `link`, stopped at the end.
class Simulator {
public:
    // Starts matrixctl simulate as a switcher answering to address A, which the status test
    // expects to report 8 inputs and 4 outputs; the same XDG_CONFIG_HOME keeps its settings inside
    // the test folder.
    Simulator(const QString &home, const QString &link) {
        m_process.setProcessEnvironment(environment(home));
        m_process.start(QStringLiteral(MATRIXCTL_PATH),
                        {"simulate", "--model", "VGA-8x4", "--id", "A", "--link", link});
    }
    ~Simulator() {
        // SIGTERM comes first so the simulator can end by itself; it is killed only when it has
        // not finished 10 s later.
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }
    // True once it has printed its device (the link exists then).
    bool started() {
        // Each wait allows 10 s for more output, and a line may arrive in pieces, so this loops
        // until a whole line is buffered and returns false as soon as one wait times out.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        return true;
    }

private:
    QProcess m_process;
};

} // namespace

class TestMatrixctlJson : public QObject {
    Q_OBJECT
private:
    // Held through a pointer so init() can replace it before each test function; replacing it
    // deletes the previous folder.
    std::unique_ptr<QTemporaryDir> m_home;

    Result run(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(environment(m_home->path()));
        p.start(QStringLiteral(MATRIXCTL_PATH), args);
        Result r;
        // A run over 30 s is killed and reaped, and the Result keeps code -1 with empty output.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    // Every field of the text form, with the same value, typed as a number, true/false or text.
    void settingsHoldTheFieldsOfTheTextForm() {
        // The text form is one "key: value" line per setting; the size comparison and the loop
        // together require the JSON form to have exactly those keys.
        const Result text = run({"settings"});
        const Result json = run({"settings", "--json"});
        QCOMPARE(json.code, 0);
        const QJsonObject o = document(json.out);
        const QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(o.size(), lines.size());
        for (const QString &line : lines) {
            // section() splits at the first ": " only, so a value that itself holds ": " stays
            // whole.
            const QString key = line.section(QStringLiteral(": "), 0, 0);
            const QString value = line.section(QStringLiteral(": "), 1);
            QVERIFY2(o.contains(key), qPrintable(key));
            const QJsonValue v = o.value(key);
            // Renders the JSON value as the text form would: booleans as true/false, numbers
            // through toInteger() so 4 reads "4", and anything else as its string.
            const QString shown = v.isBool()     ? (v.toBool() ? "true" : "false")
                                  : v.isDouble() ? QString::number(v.toInteger())
                                                 : v.toString();
            QCOMPARE(shown, value);
        }
        // With a fresh folder these are the stored defaults, and each must keep its JSON type: a
        // number, a boolean and a string.
        QCOMPARE(o.value("InPorts"), QJsonValue(4));
        QCOMPARE(o.value("UseRS232"), QJsonValue(false));
        QCOMPARE(o.value("MtrxKind"), QJsonValue("VGA-4x2"));
    }

    void statusAndModelFromTheSwitcher() {
        const QString link = m_home->filePath(QStringLiteral("switcher"));
        Simulator sim(m_home->path(), link);
        QVERIFY(sim.started());

        // Without --mode the switch reaches both routing tables: "switch 2 3" sets output 2 to
        // input 3, which shows below as the second entry, 3, in both video and audio.
        QCOMPARE(
            run({"--serial", link, "--id", "A", "--model", "VGA-8x4", "switch", "2", "3"}).code, 0);
        // With --mode audio only the audio table changes: output 4 takes input 7, so audio reads
        // 0,3,0,7 while video keeps 0 as its fourth entry.
        QCOMPARE(run({"--serial", link, "--id", "A", "--model", "VGA-8x4", "--mode", "audio",
                      "switch", "4", "7"})
                     .code,
                 0);

        // No --id is given here, yet the answer must carry address "A", read back from the
        // switcher.
        Result r = run({"--serial", link, "--model", "VGA-8x4", "status", "--json"});
        QCOMPARE(r.code, 0);
        QJsonObject o = document(r.out);
        QCOMPARE(o.value("address"), QJsonValue("A"));
        QCOMPARE(o.value("inputs"), QJsonValue(8));
        QCOMPARE(o.value("outputs"), QJsonValue(4));
        const QJsonObject routing = o.value("routing").toObject();
        // Arrays are indexed by output, starting at output 1; outputs not switched in this test
        // read 0.
        QCOMPARE(routing.value("video").toArray(), numbers({0, 3, 0, 0}));
        QCOMPARE(routing.value("audio").toArray(), numbers({0, 3, 0, 7}));

        r = run({"--serial", link, "--json", "model"}); // the option before the command word too
        QCOMPARE(r.code, 0);
        o = document(r.out);
        // The whole object is compared, so an extra key in the model answer fails the test as
        // well.
        QCOMPARE(o, QJsonObject(
                        {{"address", "A"}, {"model", "VGA-8x4"}, {"inputs", 8}, {"outputs", 4}}));
    }

    // A failure prints its message on standard error and nothing a parser would take for an
    // answer; --json and --raw ask for two different forms.
    void failuresLeaveStandardOutputEmpty() {
        // Port 1 on the local host is expected to refuse the connection: exit code 1, a message on
        // standard error and empty standard output.
        Result r = run({"--server", "127.0.0.1", "status", "--port", "1", "--json"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
        // Asking for both --raw and --json is a usage error with exit code 2, and standard output
        // stays empty.
        r = run({"--server", "127.0.0.1", "status", "--raw", "--json"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        r = run({"--json", "switch", "1", "2"}); // a command without a JSON form
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
    }

    void portsShowTheMapping() {
        // --map overrides COM3 only; the other seven of the eight entries keep their defaults,
        // such as COM1 on /dev/ttyS0.
        const Result r = run({"ports", "--map", "COM3=/dev/ttyUSB7", "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = document(r.out);
        const QJsonObject map = o.value("map").toObject();
        QCOMPARE(map.size(), 8);
        QCOMPARE(map.value("COM1"), QJsonValue("/dev/ttyS0"));
        QCOMPARE(map.value("COM3"), QJsonValue("/dev/ttyUSB7"));
        // Only its type is checked, not its entries.
        QVERIFY(o.value("devices").isArray());
        // The mapping was stored.
        QCOMPARE(document(run({"ports", "--json"}).out).value("map").toObject(), map);
    }

    void presetListHoldsNamesSwitchTextsAndTimings() {
        const QString path = m_home->filePath(QStringLiteral("list.zqm"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A UTF-8 file with its byte-order mark, CR LF line ends and two header comment lines. It
        // has an extra blank line after Night, and its third preset uses the Chinese keywords.
        f.write(QByteArray("\xEF\xBB\xBF") +
                QStringLiteral("//This is Matrix preset file, DON'T modify this file!\r\n"
                               "//Save time: 2026-12-13 10:00:00\r\n"
                               "\r\nPreset: Morning\r\n1 1 2 2<\r\nTimer:8:05 ContT:300\r\n"
                               "\r\nPreset: Night\r\n3 4\r\n\r\n"
                               "\r\n预案: 晚上 \"A\"\r\n1 2\r\n定时:21:30\r\n")
                    .toUtf8());
        f.close();
        const Result r = run({"preset", "list", path, "--json"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = document(r.out);
        QCOMPARE(o.value("file"), QJsonValue(path));
        const QJsonArray rows = o.value("presets").toArray();
        QCOMPARE(rows.size(), 3);
        // Row 1 shows the derived fields: "Timer:8:05" becomes time "08:05", padded to two digits,
        // and "ContT:300" becomes seconds 300; the switch and timing texts are kept verbatim.
        QCOMPARE(rows.at(0).toObject(), QJsonObject({{"row", 1},
                                                     {"name", "Morning"},
                                                     {"switch", "1 1 2 2<"},
                                                     {"timing", "Timer:8:05 ContT:300"},
                                                     {"time", "08:05"},
                                                     {"seconds", 300}}));
        // A row without timing text still has both keys, set to JSON null rather than left out.
        QCOMPARE(rows.at(1).toObject().value("time"), QJsonValue(QJsonValue::Null));
        QCOMPARE(rows.at(1).toObject().value("seconds"), QJsonValue(QJsonValue::Null));
        // The name loses the space before the line end but keeps its inner quotes, which must
        // survive JSON escaping.
        QCOMPARE(rows.at(2).toObject().value("name"), QJsonValue(QStringLiteral("晚上 \"A\"")));
        QCOMPARE(rows.at(2).toObject().value("time"), QJsonValue("21:30"));
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication, which QProcess needs for its event handling,
// without a display.
QTEST_GUILESS_MAIN(TestMatrixctlJson)
#include "tst_matrixctl_json.moc"
