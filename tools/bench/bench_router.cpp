// Router server under load: 32 router clients on 127.0.0.1, one of which sends route changes at
// a fixed rate (default 1,000 per second) while the server turns each into a switch command on a
// switcher simulator's pseudo-terminal and tells every client. Counts what reached the serial
// line and each client, the delay from sending a change to its arrival at the last client, and
// the resident memory over the run.
//
//   bench_router [SECONDS [RATE [keep-log]]]     (defaults 10 and 1000)
//
// The sent log keeps every command by design; the bench empties it every second (as the Clear
// button does) unless "keep-log" is given, so the memory figures show the server itself. The
// bench's own bookkeeping is allocated and touched before the run.

#include "protocol/matrixmodel.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/trafficlog.h"
#include "router/routerserver.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "simulator/simulatorpty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 32;
constexpr int kOutputs = 32;

long rssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The clients run on a thread of their own, so the server's thread does only the server's work.
class Clients : public QObject {
public:
    Clients(quint16 port, int seconds, int rate) : m_port(port), m_seconds(seconds), m_rate(rate) {}

    void start() {
        for (int i = 0; i < kClients; ++i) {
            auto *s = new QTcpSocket(this);
            m_sockets.push_back(s);
            m_buffers.emplace_back();
            m_changesSeen.push_back(0);
            m_dumped.push_back(false);
            connect(s, &QTcpSocket::readyRead, this, [this, i] { onRead(i); });
            s->connectToHost(QHostAddress::LocalHost, m_port);
        }
    }

    // Totals, read after the thread has stopped.
    qint64 sent = 0;
    qint64 acks = 0;
    std::vector<qint64> m_changesSeen;
    std::vector<qint64> latencyUs; // send -> arrival at the last client, by change
    qint64 latencies = 0;
    bool finished = false;

private:
    void onRead(int i) {
        QByteArray &buffer = m_buffers[i];
        buffer += m_sockets[i]->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\n\n");
            if (end < 0)
                break;
            const QByteArray block = buffer.left(end + 1);
            buffer.remove(0, end + 2);
            if (!m_dumped[i]) {
                if (block.startsWith("END PRELUDE:")) {
                    m_dumped[i] = true;
                    if (++m_ready == kClients)
                        beginSending();
                }
                continue;
            }
            if (block.startsWith("ACK")) {
                ++acks;
            } else if (block.startsWith("VIDEO OUTPUT ROUTING:")) {
                const qint64 lines = block.count('\n') - 1;
                for (qint64 k = 0; k < lines; ++k) {
                    const qint64 n = m_changesSeen[i]++;
                    if (n < m_total && ++m_arrivals[n] == kClients)
                        latencyUs[latencies++] = (m_clock.nsecsElapsed() - m_sentAt[n]) / 1000;
                }
            }
        }
        maybeFinish();
    }

    void beginSending() {
        m_clock.start();
        m_total = qint64(m_seconds) * m_rate;
        m_sentAt.assign(m_total, 0);
        m_arrivals.assign(m_total, 0);
        latencyUs.assign(m_total, 0);
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { sendDue(); });
        m_timer->start(1);
    }

    void sendDue() {
        const qint64 due = std::min(m_total, m_clock.elapsed() * m_rate / 1000);
        QByteArray bytes;
        for (; sent < due; ++sent) {
            // Output by output, each time a different input: every block is a change.
            const qint64 output = sent % kOutputs;
            const qint64 input = (sent / kOutputs) % kOutputs;
            bytes += "VIDEO OUTPUT ROUTING:\n" + QByteArray::number(output) + ' ' +
                     QByteArray::number(input) + "\n\n";
            m_sentAt[sent] = m_clock.nsecsElapsed();
        }
        if (!bytes.isEmpty())
            m_sockets[0]->write(bytes);
        if (sent == m_total)
            m_timer->stop();
        maybeFinish();
    }

    void maybeFinish() {
        if (finished || m_total == 0 || sent < m_total)
            return;
        for (qint64 seen : m_changesSeen) {
            if (seen < m_total)
                return;
        }
        if (acks < m_total)
            return;
        finished = true;
        QThread::currentThread()->quit();
    }

    quint16 m_port;
    int m_seconds;
    int m_rate;
    std::vector<QTcpSocket *> m_sockets;
    std::vector<QByteArray> m_buffers;
    std::vector<bool> m_dumped;
    int m_ready = 0;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
    qint64 m_total = 0;
    std::vector<qint64> m_sentAt;
    std::vector<int> m_arrivals;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    const bool keepLog = argc > 3 && QByteArray(argv[3]) == "keep-log";

    simulator::SimulatorPty sim(QStringLiteral("AV-32x32"), QLatin1Char('A'));
    if (!sim.start()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    qint64 serialCommands = 0;
    QObject::connect(&sim, &simulator::SimulatorPty::bytesReceived,
                     [&](const QByteArray &b) { serialCommands += b.count('!'); });

    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    if (!session.dispatcher().OpenPort(sim.devicePath(), 19200))
        return 1;
    session.model().ApplyMtrxKind(QStringLiteral("AV-32x32"));
    session.model().setDeviceId(QStringLiteral("A"));
    QTemporaryDir dir;
    router::RouterServer &server = session.router();
    server.setPortNameFiles(dir.filePath(QStringLiteral("in.txt")),
                            dir.filePath(QStringLiteral("out.txt")));
    server.setListenAddress(QHostAddress::LocalHost);
    server.setPort(0);
    if (!server.setActive(true))
        return 1;

    QThread thread;
    Clients clients(server.serverPort(), seconds, rate);
    clients.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &clients, [&clients] { clients.start(); });
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);

    std::vector<long> rss;
    QTimer sampler;
    rss.reserve(4 * seconds + 30);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!keepLog)
            session.log().clearSent();
        rss.push_back(rssKiB());
    });
    sampler.start(1000);
    // A run that cannot finish (lost changes) ends after twice its length plus a margin.
    QTimer::singleShot((2 * seconds + 10) * 1000, &app, [&] {
        thread.requestInterruption();
        thread.quit();
    });
    QElapsedTimer wall;
    wall.start();
    rss.push_back(rssKiB());
    thread.start();
    app.exec();
    thread.wait();
    // Let the last commands reach the pseudo-terminal.
    QElapsedTimer drain;
    drain.start();
    while (serialCommands < clients.sent && drain.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    rss.push_back(rssKiB());

    const qint64 minSeen =
        *std::min_element(clients.m_changesSeen.begin(), clients.m_changesSeen.end());
    std::vector<qint64> lat(clients.latencyUs.begin(),
                            clients.latencyUs.begin() + clients.latencies);
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) {
        return lat.empty() ? -1 : lat[std::min(lat.size() - 1, size_t(p * lat.size()))];
    };
    std::printf("router bench: %d clients, %d s at %d changes/s (wall %.1f s)\n", kClients, seconds,
                rate, wall.elapsed() / 1000.0);
    std::printf("changes sent: %lld, ACKs: %lld, on the serial line: %lld, fewest seen by a "
                "client: %lld, complete: %s\n",
                (long long)clients.sent, (long long)clients.acks, (long long)serialCommands,
                (long long)minSeen, clients.finished ? "yes" : "NO");
    std::printf("send -> last client (us): p50 %lld, p99 %lld, max %lld\n", (long long)pct(0.5),
                (long long)pct(0.99), lat.empty() ? -1LL : (long long)lat.back());
    std::printf("RSS KiB per second (%s):",
                keepLog ? "sent log kept" : "sent log emptied each second");
    for (long r : rss)
        std::printf(" %ld", r);
    std::printf("\n");
    return clients.finished && serialCommands >= clients.sent ? 0 : 1;
}
