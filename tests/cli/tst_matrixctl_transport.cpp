/*
 * Drives matrixctl's serial and network transports end to end by starting the built binary as
 * child processes, each with a private XDG_CONFIG_HOME. Short runs go through run, which gathers
 * the exit code and both output streams into a Result. Long-running simulate and serve children
 * are held by Background, whose first output line gives the pseudo-terminal path or the listening
 * port that later runs are pointed at. Some tests store settings in this process through
 * FileValueStore before starting children. Others start an in-process SimulatorPty that never
 * answers, because the test blocks without running its event loop. Exit code 1 marks runtime
 * failures and 2 usage errors throughout.
 */
#include "protocol/comportmap.h"
#include "router/routersettings.h"
#include "settings/filevaluestore.h"
#include "settings/systemdata.h"
#include "settings/valuestore.h"
#include "simulator/simulatorpty.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// code stays -1 when the child does not finish in time, so a hang can't match an expected 0, 1 or
// 2.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// A private configuration home for every matrixctl started by this test.
QProcessEnvironment environment(const QString &home) {
    // The rest of the system environment is kept so the child still finds its libraries and
    // devices.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    return env;
}

// A long-running matrixctl (simulate, serve) whose first line of output is waited for.
class Background {
public:
    // Starts the child without waiting; firstLine is what blocks until the child has reported in.
    Background(const QString &home, const QStringList &args) {
        process.setProcessEnvironment(environment(home));
        process.start(QStringLiteral(MATRIXCTL_PATH), args);
    }
    // Kills only a child still running, so after a successful stop nothing is signalled twice.
    ~Background() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Each wait is up to 10 seconds for more output; a child that stays silent gives an empty
    // string, which callers check with isEmpty or startsWith.
    QString firstLine() {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return QString();
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    // Sends the signal with POSIX kill to the child's pid. Returns -1 if the child hasn't ended
    // within 10 seconds, and -2 if it died from the signal instead of exiting. Only a child that
    // handles the signal and exits normally gives its own exit code, so 0 means it shut down
    // cleanly.
    int stop(int signal) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(10000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    // Public so tests can read the output left after the first line and check the child's state.
    QProcess process;
};

} // namespace

class TestMatrixctlTransport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_home;

    // A child still running after 30 seconds leaves r at its defaults: code -1 and empty outputs.
    Result run(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(environment(m_home->path()));
        p.start(QStringLiteral(MATRIXCTL_PATH), args);
        Result r;
        if (!p.waitForFinished(30000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    // Same setup as the settings tests: the in-process stores and every child share this
    // directory.
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    }

    // simulate with --link makes a symbolic link to its pseudo-terminal and prints the device path
    // first. Commands sent through the link and through the device both reach the same simulated
    // switcher.
    void simulatorAnswersCommandsAndQueriesOverItsPseudoTerminal() {
        const QString link = m_home->filePath(QStringLiteral("switcher"));
        Background sim(m_home->path(),
                       {"simulate", "--model", "VGA-8x4", "--id", "A", "--link", link});
        const QString device = sim.firstLine();
        QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));
        QCOMPARE(QFileInfo(link).symLinkTarget(), device);

        Result r = run({"--serial", link, "--id", "A", "switch", "2", "3"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        r = run({"--serial", device, "--baud", "19200", "--id", "A", "--model", "VGA-8x4", "--mode",
                 "video", "switch", "4", "7"});
        QCOMPARE(r.code, 0);

        r = run({"--serial", device, "--model", "VGA-8x4", "status"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("address: A\noutput 1: input 0\noutput 2: input 3\n"
                                       "output 3: input 0\noutput 4: input 7\n"));
        // --raw prints the switcher's answer as received, without the per-output parsing used
        // above.
        r = run({"--serial", device, "status", "--raw"});
        QCOMPARE(r.out, QStringLiteral("A:0003000700030000\n"));
        // model reports the address, the model name and the model's input and output counts.
        r = run({"--serial", device, "model", "--timeout", "2000"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("address: A\nmodel: VGA-8x4\ninputs: 8\noutputs: 4\n"));

        // Stopped by SIGTERM, it removes its link.
        QCOMPARE(sim.stop(SIGTERM), 0);
        // exists follows the link, so a dangling link would already fail it; isSymLink catches a
        // link left behind whose target has gone.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    // A port that cannot be opened and a port that never answers both end with exit 1, with the
    // reason on standard error.
    void unopenablePortAndSilentSwitcherFail() {
        Result r = run({"--serial", "/dev/no-such-serial-port", "--id", "A", "switch", "1", "2"});
        QCOMPARE(r.code, 1);
        // With the reason and what to do about it.
        QVERIFY2(r.err.contains(QLatin1String("Can't open Comm Port: /dev/no-such-serial-port. "
                                              "No such device: check the cable")),
                 qPrintable(r.err));
        // status fails the same way as a command when the port is missing.
        r = run({"--serial", "/dev/no-such-serial-port", "status"});
        QCOMPARE(r.code, 1);

        // A pseudo-terminal nobody answers on (this test does not run its event loop meanwhile).
        simulator::SimulatorPty quiet;
        QVERIFY(quiet.start());
        // A 300 ms timeout keeps the wait for the silent switcher short.
        r = run({"--serial", quiet.devicePath(), "status", "--timeout", "300"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("no answer")), qPrintable(r.err));

        // A baud rate of 1200 is refused as a usage error, exit 2, not a runtime failure.
        r = run({"--serial", quiet.devicePath(), "--baud", "1200", "status"});
        QCOMPARE(r.code, 2);
    }

    void unreachableServerFails() {
        // Port 1 on 127.0.0.1: nothing listens there, the connection is refused at once.
        Result r = run({"--server", "127.0.0.1", "status", "--port", "1"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("cannot reach")), qPrintable(r.err));
        // Commands go to the fixed port 64710: refused too, unless something else holds it here.
        {
            // If this process can listen on 64710, nothing else holds it; the probe is closed at
            // the end of the block, before matrixctl tries to connect.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 64710))
                QSKIP("port 64710 of 127.0.0.1 is in use on this machine");
        }
        // Without --port, a command goes to port 64710, which is why the probe above had to find
        // it free.
        r = run({"--server", "127.0.0.1", "--id", "A", "switch", "1", "2"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("cannot reach")), qPrintable(r.err));
    }

    // Each row is one wrong word for one command: an unknown option, a stray word after model, and
    // an option that a command doesn't take, such as --raw for simulate or --timeout for ports.
    void unknownOptionsPrintUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("status") << QStringList{"status", "--bogus"};
        QTest::newRow("model, stray word") << QStringList{"model", "now"};
        QTest::newRow("serve") << QStringList{"serve", "--serial", "/dev/null", "--bogus"};
        QTest::newRow("simulate") << QStringList{"simulate", "--raw"};
        QTest::newRow("ports") << QStringList{"ports", "--timeout", "5"};
    }

    // Every row must fail as a usage error: exit 2, nothing on standard output, and the usage text
    // on standard error.
    void unknownOptionsPrintUsage() {
        QFETCH(QStringList, args);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("Usage: matrixctl")), qPrintable(r.err));
    }

    // ports --map stores a COM name to device mapping that later runs read back. Names never
    // mapped show a default device. The stored record then picks serial mode, the port and the
    // baud rate, so later runs need no transport options.
    void storedSettingsAndPortMapChooseTheTransport() {
        Background sim(m_home->path(), {"simulate", "--id", "A"});
        const QString device = sim.firstLine();
        QVERIFY(!device.isEmpty());

        Result r = run({"ports", "--map", "COM3=" + device});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("COM3 = " + device + "\n"), qPrintable(r.out));
        // Unmapped names fall back to /dev/ttyS devices numbered one below the COM number: COM1
        // gives /dev/ttyS0.
        QVERIFY(r.out.contains(QLatin1String("COM1 = /dev/ttyS0\n")));
        r = run({"ports"});
        QVERIFY(r.out.contains("COM3 = " + device + "\n"));
        QVERIFY(r.out.contains(QLatin1String("devices present:")));
        // COM9 is refused with exit 2, so mapping names stop at COM8.
        QCOMPARE(run({"ports", "--map", "COM9=/dev/x"}).code, 2);

        // Serial mode on COM3 at 9600, stored as the window would store it.
        {
            settings::FileValueStore store;
            settings::SystemData d = settings::SystemData::defaults();
            d.UseRS232 = true;
            // Index 2 selects COM3 because the index is zero-based, with 0 for COM1; BaudRateIndex
            // 1 gives the 9600 named above.
            d.ComPortIndex = 2;
            d.BaudRateIndex = 1;
            d.DeviceID = u'A';
            d.MtrxKind = QStringLiteral("VGA-8x4");
            const QByteArray image = d.image();
            settings::RegWriteBinary(store, QStringLiteral("SystemData"), image.constData(),
                                     int(image.size()));
        }
        // With no transport, id or model options, all of them come from the stored record and the
        // COM3 mapping.
        r = run({"switch", "3", "5"});
        QCOMPARE(r.code, 0);
        r = run({"status"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QLatin1String("output 3: input 5\n")), qPrintable(r.out));
        // --serial also takes a COM name, which is resolved through the stored port map.
        r = run({"--serial", "COM3", "model"});
        QVERIFY2(r.out.contains(QLatin1String("model: VGA-8x4")), qPrintable(r.out));

        // A COM name whose device is missing names the device in the message.
        run({"ports", "--map", "COM4=/dev/no-such-adapter"});
        // COM4 is mapped to a device that doesn't exist, so opening it fails; the message shows
        // both the COM name and the device it stands for.
        r = run({"--serial", "COM4", "--id", "A", "switch", "1", "1"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("COM4 (/dev/no-such-adapter)")), qPrintable(r.err));
    }

    // A line break inside a device path would store a second line mapping a port the user never
    // mapped; any control character in the path is refused and nothing is stored.
    void portMapRefusesControlCharacters_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("line feed") << QStringLiteral("/dev/ttyUSB0\nCOM1=/dev/null");
        QTest::newRow("carriage return") << QStringLiteral("/dev/ttyUSB0\rCOM1=/dev/null");
        QTest::newRow("tab inside") << QStringLiteral("/dev/tty\tUSB0");
        QTest::newRow("trailing line feed") << QStringLiteral("/dev/ttyUSB0\n");
        // U+0085 is a C1 control character, so the refusal also covers characters beyond the ASCII
        // control range.
        QTest::newRow("next line (C1)") << QStringLiteral("/dev/ttyUSB0\u0085COM1=/dev/null");
    }

    // A valid COM2 mapping is stored first so the test can show that the refused write left the
    // earlier map unchanged.
    void portMapRefusesControlCharacters() {
        QFETCH(QString, path);
        QCOMPARE(run({"ports", "--map", "COM2=/dev/ttyACM1"}).code, 0);
        const Result r = run({"ports", "--map", "COM8=" + path});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("COM8 must not contain control characters")),
                 qPrintable(r.err));
        // COM8 still shows its default device, /dev/ttyS7, one below its COM number, so no part of
        // the refused path was stored.
        const Result shown = run({"ports"});
        QVERIFY2(shown.out.startsWith(QLatin1String("COM1 = /dev/ttyS0\nCOM2 = /dev/ttyACM1\n")),
                 qPrintable(shown.out));
        QVERIFY(shown.out.contains(QLatin1String("COM8 = /dev/ttyS7\n")));
        // What is stored reads back as exactly the mapping written.
        QString raw;
        settings::FileValueStore store;
        // The raw stored text must survive parsing and re-serialising unchanged, and device(2)
        // gives COM2's device, so the stored map holds only the COM2 line.
        QVERIFY(settings::RegReadString(store, QStringLiteral("ComPortMap"), &raw));
        QCOMPARE(protocol::ComPortMap::fromText(raw).toText(), raw);
        QCOMPARE(protocol::ComPortMap::fromText(raw).device(2), QStringLiteral("/dev/ttyACM1"));
    }

    // Stored indices are used as the window would use them. Indices past the end of the port and
    // rate lists still give a working run, while -1 in either one means nothing is chosen and
    // fails with exit 1.
    void storedIndicesSelectLikeTheWindow_data() {
        QTest::addColumn<int>("comPortIndex");
        QTest::addColumn<int>("baudRateIndex");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Index 7 is COM8 and index 2 is 19200.
        QTest::newRow("COM8, 19200") << 7 << 2 << 0 << QString();
        // This row expects the same raw answer as the COM8 row, so indices 12 and 9 still reach
        // the simulator mapped to COM8.
        QTest::newRow("indices beyond the last item") << 12 << 9 << 0 << QString();
        QTest::newRow("no port chosen") << -1 << 1 << 1 << "no COM port is chosen";
        QTest::newRow("no rate chosen") << 7 << -1 << 1 << "no baud rate is chosen";
    }

    void storedIndicesSelectLikeTheWindow() {
        QFETCH(int, comPortIndex);
        QFETCH(int, baudRateIndex);
        QFETCH(int, code);
        QFETCH(QString, message);
        Background sim(m_home->path(), {"simulate", "--model", "VGA-4x2", "--id", "A"});
        const QString device = sim.firstLine();
        QVERIFY(!device.isEmpty());
        // COM8 is mapped to this test's simulator, so every row that succeeds talks to it.
        QCOMPARE(run({"ports", "--map", "COM8=" + device}).code, 0);
        {
            settings::FileValueStore store;
            settings::SystemData d = settings::SystemData::defaults();
            d.UseRS232 = true;
            d.ComPortIndex = comPortIndex;
            d.BaudRateIndex = baudRateIndex;
            const QByteArray image = d.image();
            settings::RegWriteBinary(store, QStringLiteral("SystemData"), image.constData(),
                                     int(image.size()));
        }
        // status --raw with no options relies entirely on the stored indices and the port map.
        const Result r = run({"status", "--raw"});
        QCOMPARE(r.code, code);
        if (code == 0) {
            QCOMPARE(r.out, QStringLiteral("A:00000000\n"));
        } else {
            QVERIFY(r.out.isEmpty());
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
        }
    }

    // serve's servers share one allow-list: --allow for the run, over the stored one. Only
    // 127.0.0.1 is ever connected to; the other entries (TEST-NET 192.0.2.0/24) are only named.
    void serveLetsInOnlyTheAllowedPeers_data() {
        QTest::addColumn<QString>("stored"); // the router server's stored allow-list
        QTest::addColumn<QStringList>("allow");
        QTest::addColumn<bool>("answered");
        // clang-format off
        QTest::newRow("another address only") << QString() << QStringList{"--allow", "192.0.2.7"} << false;
        QTest::newRow("other subnets") << QString() << QStringList{"--allow", "192.0.2.0/24,10.0.0.0/8"} << false;
        QTest::newRow("this host among others") << QString() << QStringList{"--allow", "192.0.2.7, 127.0.0.0/8"} << true;
        QTest::newRow("none stored, none given") << QString() << QStringList{} << true;
        QTest::newRow("the stored list") << "192.0.2.7" << QStringList{} << false;
        QTest::newRow("--allow over the stored list") << "192.0.2.7" << QStringList{"--allow", "127.0.0.1"} << true;
        QTest::newRow("empty --allow lets everyone in") << "192.0.2.7" << QStringList{"--allow", ""} << true;
        // clang-format on
    }

    void serveLetsInOnlyTheAllowedPeers() {
        QFETCH(QString, stored);
        QFETCH(QStringList, allow);
        QFETCH(bool, answered);
        // Router settings are saved only for rows with a stored list; the other rows leave the
        // store empty.
        if (!stored.isEmpty()) {
            settings::FileValueStore store;
            router::RouterSettings router;
            router.allowList = stored;
            QVERIFY(router.save(store));
        }
        // The switcher never answers, so the model reply can come only from serve's own --model
        // and --id.
        simulator::SimulatorPty quiet;
        QVERIFY(quiet.start());
        Background serve(m_home->path(), QStringList{"serve", "--serial", quiet.devicePath(),
                                                     "--listen", "127.0.0.1", "--port", "0",
                                                     "--model", "VGA-8x4", "--id", "A"} +
                                             allow);
        const QString banner = serve.firstLine();
        // With --port 0, the banner's text after its last colon gives the port actually used; a
        // non-number converts to 0 and fails the check.
        const QString port = banner.section(QLatin1Char(':'), -1);
        QVERIFY2(port.toUShort() != 0, qPrintable(banner));
        // A refused peer is closed unread: the query gets no answer.
        const Result r =
            run({"--server", "127.0.0.1", "model", "--port", port, "--timeout", "2000"});
        // A refused peer gets exit 1 and "no answer", the same as a switcher that stays silent.
        if (answered) {
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, QStringLiteral("address: A\nmodel: VGA-8x4\ninputs: 8\noutputs: 4\n"));
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY(r.out.isEmpty());
            QVERIFY2(r.err.contains(QLatin1String("no answer")), qPrintable(r.err));
        }
        // 0 means serve caught SIGTERM and exited normally rather than being killed by the signal.
        QCOMPARE(serve.stop(SIGTERM), 0);
    }

    // An unreadable allow-list entry is an error, never treated as an empty list: 300 is out of
    // range for an IPv4 octet, and a /200 prefix is longer than any IPv6 prefix.
    void serveRefusesAnAllowListItCannotRead() {
        {
            settings::FileValueStore store;
            router::RouterSettings router;
            router.allowList = QStringLiteral("127.0.0.1, 192.0.2.300");
            QVERIFY(router.save(store));
        }
        simulator::SimulatorPty quiet;
        QVERIFY(quiet.start());
        const QStringList serve{"serve",  "--serial", quiet.devicePath(), "--listen", "127.0.0.1",
                                "--port", "0"};
        // Stored: not run open to everyone; the run fails and says what to fix.
        Result r = run(serve);
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("'192.0.2.300'")), qPrintable(r.err));
        // Given: a usage error.
        r = run(serve + QStringList{"--allow", "127.0.0.1;fe80::/200"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("--allow: 'fe80::/200'")), qPrintable(r.err));
    }

    // Address texts of one letter, the broadcast "*" and two letters are each given back unchanged
    // in the answers.
    void serverAnswersAreReadWhateverItsAddressText_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("letter") << "C";
        QTest::newRow("broadcast") << "*";
        QTest::newRow("two letters") << "AB";
    }

    void serverAnswersAreReadWhateverItsAddressText() {
        // The server answers from its address box until its switcher has answered; here the
        // switcher never does (a pseudo-terminal nobody reads).
        QFETCH(QString, id);
        simulator::SimulatorPty quiet;
        QVERIFY(quiet.start());
        Background serve(m_home->path(),
                         {"serve", "--serial", quiet.devicePath(), "--listen", "127.0.0.1",
                          "--port", "0", "--model", "VGA-8x4", "--id", id});
        const QString banner = serve.firstLine();
        const QString port = banner.section(QLatin1Char(':'), -1);
        QVERIFY2(port.toUShort() != 0, qPrintable(banner));

        // No switcher answer has arrived, so every output shows input 0, taken from serve's own
        // state.
        Result r = run({"--server", "127.0.0.1", "--model", "VGA-8x4", "status", "--port", port});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("address: %1\noutput 1: input 0\noutput 2: input 0\n"
                                       "output 3: input 0\noutput 4: input 0\n")
                            .arg(id));
        r = run({"--server", "127.0.0.1", "model", "--port", port});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral("address: %1\nmodel: VGA-8x4\ninputs: 8\noutputs: 4\n").arg(id));
        QCOMPARE(serve.stop(SIGTERM), 0);
    }

    // A real simulator behind serve: commands are relayed to the switcher, and its answers update
    // the state serve replies from. Requests and answers both appear in serve's log.
    void serveRelaysToTheSwitcherAndAnswersFromItsState() {
        Background sim(m_home->path(), {"simulate", "--model", "VGA-8x4", "--id", "B"});
        const QString device = sim.firstLine();
        QVERIFY(!device.isEmpty());
        Background serve(m_home->path(), {"serve", "--serial", device, "--listen", "127.0.0.1",
                                          "--port", "0", "--model", "VGA-8x4", "--id", "B"});
        const QString banner = serve.firstLine();
        // The banner names the device being served and the address and port it listens on; capture
        // 2 is the port.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^serving (.+) on 127\\.0\\.0\\.1:(\\d+)$"))
                .match(banner);
        QVERIFY2(m.hasMatch(), qPrintable(banner));
        const QString port = m.captured(2);

        // A command through the relay reaches the switcher.
        {
            // The raw command is sent without reading a reply; waiting for serve to close the
            // connection ends the exchange before the status queries start.
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port.toUShort());
            QVERIFY(client.waitForConnected(5000));
            client.write("*01<06!");
            QVERIFY(client.waitForBytesWritten(5000));
            QVERIFY(client.waitForDisconnected(5000));
        }
        // The first status query is answered from the relay's state; the switcher's answer to
        // the forwarded query updates that state for the next one.
        Result r = run({"--server", "127.0.0.1", "--model", "VGA-8x4", "status", "--port", port});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QLatin1String("address: B\n")));
        // Reruns status, processing events between attempts, until the relayed route appears or 10
        // seconds pass, since the first reply may still show the old state.
        QTRY_VERIFY_WITH_TIMEOUT(
            run({"--server", "127.0.0.1", "--model", "VGA-8x4", "status", "--port", port})
                .out.contains(QLatin1String("output 1: input 6\n")),
            10000);
        r = run({"--server", "127.0.0.1", "model", "--port", port});
        QCOMPARE(r.out, QStringLiteral("address: B\nmodel: VGA-8x4\ninputs: 8\noutputs: 4\n"));
        // --port reaches the server for every command sent through it, before or after the
        // command word.
        r = run({"--server", "127.0.0.1", "--port", port, "--id", "B", "switch", "2", "3"});
        QCOMPARE(r.code, 0);
        r = run({"--server", "127.0.0.1", "--id", "B", "raw", "B03<04!", "--port", port});
        QCOMPARE(r.code, 0);

        // SIGINT, like SIGTERM, ends serve with exit code 0.
        QCOMPARE(serve.stop(SIGINT), 0);
        // Read after exit, this holds everything serve printed after its banner. The checks need
        // an entry for each request sent and one for the answer received from the switcher.
        const QString log = QString::fromLocal8Bit(serve.process.readAllStandardOutput());
        QVERIFY2(log.contains(QLatin1String("request from 127.0.0.1: $2A$30$31$3C$30$36$21")),
                 qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("received: B:0600000006000000")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("request from 127.0.0.1: $42$30$32$3C$30$33$21")),
                 qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("request from 127.0.0.1: $42$30$33$3C$30$34$21")),
                 qPrintable(log));
        QVERIFY(log.contains(QLatin1String("stopped")));
    }

    // Unlike the silent pseudo-terminals, this one is serviced: QTRY_VERIFY_WITH_TIMEOUT processes
    // events while polling, so sim sees the query and unplugs. matrixctl must then fail with exit
    // 1 well before its 60-second timeout.
    void lostPortEndsAQueryAtOnce() {
        // A switcher whose plug is pulled as soon as the query reaches it.
        simulator::SimulatorPty sim;
        QVERIFY(sim.start());
        // Using sim as the context object ties the connection to sim's lifetime, so the lambda
        // never runs after sim is gone.
        connect(&sim, &simulator::SimulatorPty::bytesReceived, &sim, [&] { sim.unplug(); });
        Background status(m_home->path(),
                          {"--serial", sim.devicePath(), "status", "--timeout", "60000"});
        QTRY_VERIFY_WITH_TIMEOUT(status.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(status.process.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(status.process.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("serial port lost")), qPrintable(err));
    }

    // A reply left waiting on the line from an earlier run must not be taken as the answer to a
    // later query.
    void anEarlierAnswerIsNotTakenForTheReply() {
        Background sim(m_home->path(), {"simulate", "--model", "VGA-8x4", "--id", "A"});
        const QString device = sim.firstLine();
        QVERIFY(!device.isEmpty());
        // get-model leaves the switcher's answer waiting on the line after matrixctl is gone.
        Result r = run({"--serial", device, "--id", "A", "get-model"});
        QCOMPARE(r.code, 0);
        // The wait lets the get-model answer reach the line before status starts, so status meets
        // the stale reply first.
        QTest::qWait(300); // the simulator, another process, answers meanwhile
        r = run({"--serial", device, "--model", "VGA-8x4", "status"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QLatin1String("address: A\noutput 1: input 0\n")),
                 qPrintable(r.out + r.err));
    }

    void dryRunShowsControlCharactersEscaped() {
        // Multi-switch ports 27 (escape) and 7 (bell) become characters of the command.
        const Result r = run({"--dry-run", "--id", "A", "--model", "VGA-32x32", "multi", "27 7"});
        QCOMPARE(r.code, 0);
        QVERIFY2(!r.out.contains(QChar(27)) && !r.out.contains(QChar(7)), qPrintable(r.out));
        // Each control character is written as # followed by three decimal digits.
        QVERIFY2(r.out.startsWith(QLatin1String("A#027#007")), qPrintable(r.out));
    }

    void serveTellsWhenItHoldsBackForASlowSerialLine() {
        // A switcher that does not read (this test runs no event loop while the clients send):
        // what waits for its line grows until serve holds back.
        simulator::SimulatorPty stalled;
        QVERIFY(stalled.start());
        Background serve(m_home->path(), {"serve", "--serial", stalled.devicePath(), "--listen",
                                          "127.0.0.1", "--port", "0"});
        const QString port = serve.firstLine().section(QLatin1Char(':'), -1);
        QVERIFY(port.toUShort() != 0);
        // Raw sockets on their own thread, because the main thread is blocked in waitForReadyRead.
        // Twelve connections each send 8001 bytes, 8000 of 'x' and then '!', and close without
        // reading. MSG_NOSIGNAL keeps a connection already closed by serve from raising SIGPIPE in
        // this process.
        std::thread clients([p = port.toUShort()] {
            for (int i = 0; i < 12; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(p);
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    const QByteArray request = QByteArray(8000, 'x') + '!';
                    ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
                }
                ::close(fd);
            }
        });
        // Reads serve's output line by line until one starts with "holding back", or until serve
        // stays silent for 20 seconds.
        QString line;
        while (!line.startsWith(QLatin1String("holding back")) &&
               serve.process.waitForReadyRead(20000))
            while (serve.process.canReadLine() && !line.startsWith(QLatin1String("holding back")))
                line = QString::fromLocal8Bit(serve.process.readLine());
        // Joined before the check so the thread never outlives the test function, whatever the
        // result.
        clients.join();
        QVERIFY2(line.startsWith(QLatin1String("holding back")), qPrintable(line));
        // The switcher reads again: the line drains and serve says so.
        QByteArray rest;
        // Output is gathered across polls because readAll empties the buffer each time. The event
        // processing done by QTRY_VERIFY_WITH_TIMEOUT lets the stalled pseudo-terminal read again,
        // so the backlog drains.
        QTRY_VERIFY_WITH_TIMEOUT(
            (rest += serve.process.readAll()).contains("taking requests again"), 20000);
        QCOMPARE(serve.stop(SIGTERM), 0);
    }
};

QTEST_MAIN(TestMatrixctlTransport)
#include "tst_matrixctl_transport.moc"
