// Relay throughput and latency: 10 concurrent clients on 127.0.0.1 exchange requests with the
// relay server while it forwards every request to a switcher simulator on a pseudo-terminal.
// Then the cost of parsing one 2048-byte status chunk.
//
//   bench_relay [SECONDS]     (default 5)

#include "protocol/matrixmodel.h"
#include "protocol/matrixsession.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "protocol/replyparser.h"
#include "simulator/simulatorpty.h"
#include "settings/systemdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kClients = 10;

struct ClientStats {
    std::vector<qint64> latencyNs;
    int failures = 0;
};

void runClient(quint16 port, int index, const std::atomic<bool> &stop, ClientStats &stats) {
    int n = 0;
    while (!stop.load()) {
        QElapsedTimer t;
        t.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) {
            ++stats.failures;
            continue;
        }
        // Mostly switch commands, every tenth a status query.
        const QByteArray request = (++n % 10 == 0)
                                       ? QByteArray("*!")
                                       : QByteArray("*0") + QByteArray::number(1 + index % 4) +
                                             '<' + "0" + QByteArray::number(n % 8) + '!';
        socket.write(request);
        while (socket.state() == QAbstractSocket::ConnectedState)
            if (!socket.waitForReadyRead(5000))
                break;
        socket.readAll();
        stats.latencyNs.push_back(t.nsecsElapsed());
    }
}

void benchRelay(int seconds) {
    // The switcher on its own thread, as a real one would be.
    QThread simThread;
    auto *sim = new simulator::SimulatorPty(QStringLiteral("VGA-8x4"), QLatin1Char('A'));
    if (!sim->start()) {
        std::printf("cannot create a pseudo-terminal\n");
        return;
    }
    std::atomic<qint64> forwardedBytes{0};
    QObject::connect(sim, &simulator::SimulatorPty::bytesReceived, sim,
                     [&](const QByteArray &b) { forwardedBytes += b.size(); });
    sim->moveToThread(&simThread);
    simThread.start();

    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    protocol::MatrixSession session(data, comm, tcp);
    session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    session.model().setDeviceId(QStringLiteral("A"));
    if (!session.dispatcher().OpenPort(sim->devicePath(), 19200)) {
        std::printf("cannot open %s\n", qPrintable(sim->devicePath()));
        return;
    }
    protocol::RelayServer &relay = session.relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    if (!relay.UpdateServerState(true)) {
        std::printf("cannot listen\n");
        return;
    }
    const quint16 port = relay.serverPort();

    std::atomic<bool> stop{false};
    std::vector<ClientStats> stats(kClients);
    std::vector<QThread *> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(
            QThread::create([&, i] { runClient(port, i, stop, stats[static_cast<size_t>(i)]); }));
    QElapsedTimer wall;
    wall.start();
    for (QThread *c : clients)
        c->start();
    QTimer::singleShot(seconds * 1000, [&] {
        stop.store(true);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    for (QThread *c : clients) {
        while (!c->wait(10))
            QCoreApplication::processEvents(); // the server keeps serving the last requests
        delete c;
    }
    const double elapsed = wall.nsecsElapsed() / 1e9;

    std::vector<qint64> all;
    int failures = 0;
    for (const ClientStats &s : stats) {
        all.insert(all.end(), s.latencyNs.begin(), s.latencyNs.end());
        failures += s.failures;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))] / 1e6;
    };
    // Let the simulator take the last forwarded bytes before counting them.
    QThread::msleep(200);
    std::printf("relay: %d clients, %.1f s: %zu exchanges, %.0f exchanges/s, failures %d\n",
                kClients, elapsed, all.size(), all.size() / elapsed, failures);
    std::printf("relay latency: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", pct(0.50), pct(0.99),
                all.empty() ? 0.0 : all.back() / 1e6);
    const auto slow =
        std::count_if(all.begin(), all.end(), [](qint64 ns) { return ns > 1000000000; });
    // A connection attempt that finds the short listen backlog full is retried by the client's
    // system after a second or more.
    std::printf("relay exchanges over 1 s (connection attempt retried): %lld\n",
                static_cast<long long>(slow));
    std::printf("relay forwarded to the pseudo-terminal: %lld bytes\n",
                static_cast<long long>(forwardedBytes.load()));
    relay.UpdateServerState(false);
    QMetaObject::invokeMethod(
        sim, [sim] { delete sim; }, Qt::BlockingQueuedConnection);
    simThread.quit();
    simThread.wait();
}

void benchParse() {
    QByteArray chunk("A:");
    for (int i = 0; chunk.size() < 2048; ++i)
        chunk += char('0' + i % 10);
    constexpr int kRounds = 20000;
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("AV-128x128"));
    int sink = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRounds; ++i)
        sink += protocol::ParseReply(chunk).count;
    const double parseUs = t.nsecsElapsed() / 1e3 / kRounds;
    t.restart();
    for (int i = 0; i < kRounds; ++i)
        protocol::ApplyReply(protocol::ParseReply(chunk), model);
    const double applyUs = t.nsecsElapsed() / 1e3 / kRounds;
    std::printf("parse 2048-byte status chunk: %.2f us (ParseReply), %.2f us (with ApplyReply "
                "to the model) [%d]\n",
                parseUs, applyUs, sink / kRounds);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    benchParse();
    benchRelay(seconds);
    return 0;
}
