// `matrixctl serve --web-port`: the web remote beside the matrix control server, without a
// window. The real program against a simulated switcher on a pseudo-terminal, on 127.0.0.1.
#include "simulator/simulatorpty.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Access code shared by the test that stores it via `matrixctl web-code` and the login request
// that must match it.
constexpr char kCode[] = "4711-lectern";

// Starts from the caller's environment and overrides only XDG_CONFIG_HOME, so each `matrixctl`
// child reads and writes its stored web code under the test's temporary home instead of the user's
// config.
QProcessEnvironment environment(const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    return env;
}

// A port nobody listens on now (the web remote takes the number it is given).
quint16 freePort() {
    // Port 0 asks the system for any free port; the probe closes when it goes out of scope, which
    // releases the number for `matrixctl` to bind.
    QTcpServer probe;
    // Returns 0 on failure, which the callers either check against or pass on unchanged.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Result of one POST: the HTTP status (0 when no HTTP answer arrived) and the `name=value` part of
// any Set-Cookie header.
struct Answer {
    int status = 0;
    QByteArray cookie;
};

Answer post(QNetworkAccessManager &net, quint16 port, const QString &path, const QJsonObject &body,
            const QByteArray &cookie = {}) {
    // Origin is set to the very host and port being called, so the request looks same-origin to
    // the web remote.
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);
    QNetworkRequest request(QUrl(QString::fromLatin1(origin) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Origin", origin);
    // The cookie is sent only when given, which lets the same helper make both unauthenticated and
    // logged-in calls.
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *reply = net.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // Waits only if the reply has not already finished, with a 10 s limit; on timeout the status
    // stays 0.
    if (!reply->isFinished())
        done.wait(10000);
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray set = reply->rawHeader("Set-Cookie");
    // Keeps only the text before the first ';'. With no Set-Cookie header `set` is empty,
    // `indexOf` gives -1, and `left(-1)` returns that empty array, so `cookie` is empty.
    a.cookie = set.left(set.indexOf(';'));
    reply->deleteLater();
    return a;
}

} // namespace

class TestWebServe : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: a fresh temporary home means no code stored by an earlier test is
    // visible, and replacing the pointer deletes the previous directory.
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
    }

    // The fresh home holds no web code, so `serve` with `--web-port` must exit non-zero and name
    // the command that sets one.
    void refusesToStartWithoutAccessCode() {
        simulator::SimulatorPty sim;
        QVERIFY(sim.start());
        QProcess serve;
        serve.setProcessEnvironment(environment(m_home->path()));
        serve.setWorkingDirectory(m_home->path());
        serve.start(QStringLiteral(MATRIXCTL_PATH),
                    {"serve", "--serial", sim.devicePath(), "--listen", "127.0.0.1", "--port", "0",
                     "--web-port", QString::number(freePort())});
        QVERIFY(serve.waitForFinished(20000));
        QVERIFY(serve.exitCode() != 0);
        const QString err = QString::fromLocal8Bit(serve.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("matrixctl web-code")), qPrintable(err));
    }

    // Five characters go in on stdin; the error must give both the minimum length and the advice
    // to change it.
    void shortCodesAreRefusedWithAdvice() {
        QProcess store;
        store.setProcessEnvironment(environment(m_home->path()));
        store.start(QStringLiteral(MATRIXCTL_PATH), {"web-code"});
        QVERIFY(store.waitForStarted());
        store.write("12345\n"); // one short of the six new codes need
        store.closeWriteChannel();
        QVERIFY(store.waitForFinished(20000));
        QVERIFY(store.exitCode() != 0);
        const QString err = QString::fromLocal8Bit(store.readAllStandardError());
        QVERIFY2(err.contains(QLatin1String("at least 6 characters")), qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("change it")), qPrintable(err));
    }

    // Full path: store the code, start `serve` against the simulator, load the page, then check
    // that login gates switching and that an allowed switch reaches the serial line.
    void servesThePageAndSwitchesThroughTheSerialLine() {
        // The code, stored the way an integrator sets it.
        QProcess store;
        store.setProcessEnvironment(environment(m_home->path()));
        store.start(QStringLiteral(MATRIXCTL_PATH), {"web-code"});
        QVERIFY(store.waitForStarted());
        store.write(QByteArray(kCode) + '\n');
        store.closeWriteChannel();
        QVERIFY(store.waitForFinished(20000));
        QCOMPARE(store.exitCode(), 0);

        // Model and id match the `--model VGA-8x4 --id A` arguments below, so the program
        // addresses the simulated switcher the way it expects.
        simulator::SimulatorPty sim(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
        QVERIFY(sim.start());
        // Collects every byte the simulator receives, because a command may arrive split across
        // several signals.
        QByteArray line;
        connect(&sim, &simulator::SimulatorPty::bytesReceived,
                [&line](const QByteArray &b) { line += b; });

        const quint16 webPort = freePort();
        QVERIFY(webPort != 0);
        QProcess serve;
        serve.setProcessEnvironment(environment(m_home->path()));
        serve.setWorkingDirectory(m_home->path());
        serve.start(QStringLiteral(MATRIXCTL_PATH),
                    {"serve", "--serial", sim.devicePath(), "--listen", "127.0.0.1", "--port", "0",
                     "--model", "VGA-8x4", "--id", "A", "--web-port", QString::number(webPort)});
        QString banner;
        const QRegularExpression web(
            QStringLiteral("web remote on http://127\\.0\\.0\\.1:(\\d+)/"));
        // Stdout arrives in chunks, so it is accumulated until the banner matches; the wait also
        // stops early if the process has exited, and the next check prints banner and stderr
        // together.
        QVERIFY(QTest::qWaitFor(
            [&] {
                banner += QString::fromLocal8Bit(serve.readAllStandardOutput());
                return web.match(banner).hasMatch() || serve.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY2(web.match(banner).hasMatch(),
                 qPrintable(banner + QString::fromLocal8Bit(serve.readAllStandardError())));
        // The banner must report exactly the port that was requested.
        QCOMPARE(web.match(banner).captured(1).toUShort(), webPort);

        QNetworkAccessManager net;
        QNetworkReply *page =
            net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(webPort))));
        QSignalSpy loaded(page, &QNetworkReply::finished);
        QVERIFY(page->isFinished() || loaded.wait(10000));
        QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(page->readAll().contains("app.js"));
        page->deleteLater();

        // Without the code nothing is switched; with it the tap reaches the switcher.
        QCOMPARE(post(net, webPort, QStringLiteral("/api/switch"),
                      {{"output", 2}, {"input", 3}, {"mode", 0}})
                     .status,
                 401);
        // A wrong code is refused with 403, which differs from the 401 given for no session at
        // all.
        QCOMPARE(post(net, webPort, QStringLiteral("/api/login"), {{"code", "wrong-code"}}).status,
                 403);
        const Answer login =
            post(net, webPort, QStringLiteral("/api/login"), {{"code", QLatin1String(kCode)}});
        QCOMPARE(login.status, 200);
        QVERIFY(!login.cookie.isEmpty());
        // The session cookie from the successful login is what turns the earlier 401 into 200.
        QCOMPARE(post(net, webPort, QStringLiteral("/api/switch"),
                      {{"output", 2}, {"input", 3}, {"mode", 0}}, login.cookie)
                     .status,
                 200);
        // The HTTP reply can come before the serial write, so the test polls until the expected
        // command appears in the collected bytes.
        QVERIFY(QTest::qWaitFor([&] { return line.contains("A02<03!"); }, 10000));

        ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
        // SIGTERM must give an ordinary shutdown with exit code 0, not a crash or a signal exit.
        QVERIFY(serve.waitForFinished(10000));
        QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
        QCOMPARE(serve.exitCode(), 0);
    }

private:
    // Temporary config home for the current test; its path is used as both XDG_CONFIG_HOME and the
    // working directory.
    std::unique_ptr<QTemporaryDir> m_home;
};

// No widgets are needed, since the program under test runs as a separate process.
QTEST_GUILESS_MAIN(TestWebServe)
#include "tst_webserve.moc"
