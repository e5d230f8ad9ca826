// Relay throughput, integrity and latency. Clients on 127.0.0.1 send numbered switch commands
// ("A000123<45!") to the relay server, which forwards each to a pseudo-terminal; a reader thread
// drains the other side of the pseudo-terminal and checks every command: intact (arrived whole,
// once), lost, broken (cut or garbled) or interleaved (bytes of two commands mixed).
//
// Two client kinds, each with 10 and with 50 clients at once:
//   request-reply   connect, send, read until the server closes (every tenth request a status
//                   query "*!", whose reply is checked); latency: the whole exchange
//   send-and-close  connect, send, close at once (as the program's own network mode and
//                   `printf 'A03<05!' | nc HOST 64710` do); latency: from connecting to the
//                   command's arrival on the pseudo-terminal
// Resident memory is shown before the runs and after each run.
//
// The 10- and 50-client runs start each connection as soon as the client's last one is done:
// they measure throughput, and their latency is mostly the queue in front of the server. A third
// run of each kind has 50 clients start connections on a fixed schedule of BENCH_RATE
// connections per second (default 5000): the latency at that load, counted from each
// connection's scheduled start.
//
//   bench_relay [CONNECTIONS [PORT]]
//       CONNECTIONS per run (default 100000). With PORT, only the send-and-close runs are made,
//       against another relay already listening on 127.0.0.1:PORT that writes to the
//       pseudo-terminal named by the environment variable BENCH_PTY_LINK (see README).

#include "protocol/matrixsession.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "protocol/replyparser.h"
#include "settings/systemdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long rssKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

constexpr int kCommandSize = 11; // "A" 6 digits "<" 2 digits "!"

QByteArray command(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "A%06d<%02d!", id % 1000000, 1 + id % 16);
    return QByteArray(text, kCommandSize);
}

// The pseudo-terminal: the relay writes to its port side, the reader drains and checks the other.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;

    bool open() {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
            return false;
        ::tcsetattr(slave, TCSANOW, &raw);
        path = QString::fromLocal8Bit(name);
        return true;
    }
    ~Pty() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

struct Run {
    int total = 0;
    std::vector<std::atomic<qint64>> started; // per command id: when its client connected
    std::vector<std::atomic<int>> arrived;    // per command id: how often it arrived intact
    std::vector<qint64> latencyNs;            // per completed exchange or arrival
    std::atomic<int> next{0};
    std::atomic<int> sent{0};
    std::atomic<int> failures{0};
    std::atomic<int> badReplies{0};
    std::atomic<long> broken{0};
    std::atomic<long> interleaved{0};
    std::atomic<long> queries{0};
    std::atomic<long> bytesIn{0};
    explicit Run(int n) : total(n), started(n), arrived(n) {}
};

// Drains the pseudo-terminal until `stop`, checking each '!'-ended piece.
void readPty(int master, Run &run, const std::atomic<bool> &stop, std::vector<qint64> &arrivalNs) {
    QByteArray pending;
    char buffer[65536];
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready <= 0) {
            if (stop.load())
                break;
            continue;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const qint64 t = nowNs();
        run.bytesIn += n;
        pending.append(buffer, n);
        qsizetype at = 0;
        for (;;) {
            const qsizetype end = pending.indexOf('!', at);
            if (end < 0)
                break;
            const QByteArray piece = pending.mid(at, end - at + 1);
            at = end + 1;
            if (piece == "*!") {
                ++run.queries;
                continue;
            }
            bool ok = piece.size() == kCommandSize && piece[0] == 'A' && piece[7] == '<';
            int id = ok ? piece.mid(1, 6).toInt(&ok) : -1;
            if (ok && id >= 0 && id < run.total && piece == command(id)) {
                if (run.arrived[id]++ == 0) {
                    const qint64 s = run.started[id].load();
                    if (s > 0)
                        arrivalNs.push_back(t - s);
                }
                continue;
            }
            // Bytes of two commands in one piece, or a piece cut short or garbled.
            if (piece.count('A') + piece.count('*') > 1)
                ++run.interleaved;
            else
                ++run.broken;
        }
        pending.remove(0, at);
    }
    if (!pending.isEmpty())
        ++run.broken;
}

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// One client thread. Without a rate it starts its next connection as soon as the last one is
// done (as many as the server takes). With a rate (connections per second over all clients) the
// connections are started on a fixed schedule whatever the server does, and latency counts from
// the scheduled start, so a connection held up behind a slow one is not left out of the figures.
void runClient(quint16 port, bool requestReply, double rate, qint64 startNs, Run &run,
               std::vector<qint64> &latency) {
    // The clients stand for other machines on the network: on this machine they yield the
    // processor to the server (otherwise 10 or 50 client threads starve its one thread, and
    // what is measured is the scheduler's queue, not the server).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15);
    for (;;) {
        const int id = run.next++;
        if (id >= run.total)
            return;
        const bool query = requestReply && id % 10 == 9;
        qint64 t0 = nowNs();
        if (rate > 0) {
            const qint64 due = startNs + static_cast<qint64>(id * 1e9 / rate);
            if (due > t0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(due - t0));
            t0 = due;
        }
        if (!query)
            run.started[id].store(t0);
        const int fd = connectTo(port);
        if (fd < 0) {
            ++run.failures;
            continue;
        }
        const QByteArray request = query ? QByteArray("*!") : command(id);
        if (::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) != request.size()) {
            ++run.failures;
            ::close(fd);
            continue;
        }
        if (!query)
            ++run.sent;
        if (requestReply) {
            QByteArray reply;
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, n);
            }
            if (query && !(reply.startsWith("A:") && reply.size() == 2 + 2 * 4))
                ++run.badReplies;
            latency.push_back(nowNs() - t0);
        }
        ::close(fd);
    }
}

struct Figures {
    double rate = 0;
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
};

Figures measure(std::vector<qint64> &all, int count, double seconds) {
    Figures f;
    f.rate = count / seconds;
    if (all.empty())
        return f;
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))] / 1e6;
    };
    f.p50 = pct(0.50);
    f.p99 = pct(0.99);
    f.p999 = pct(0.999);
    f.max = all.back() / 1e6;
    return f;
}

// One run: `clients` threads make `total` connections of one kind, as fast as they are served
// (rate 0) or at `rate` connections per second. Runs on a thread of its own while the relay
// serves on the main thread's event loop, as in the program.
void benchRun(quint16 port, Pty &pty, bool requestReply, int clients, int total, double rate) {
    Run run(total);
    std::atomic<bool> stopReader{false};
    std::vector<qint64> arrivals;
    arrivals.reserve(static_cast<size_t>(total));
    std::thread reader([&] { readPty(pty.master, run, stopReader, arrivals); });

    std::vector<std::vector<qint64>> latencies(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    const qint64 startNs = nowNs();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            runClient(port, requestReply, rate, startNs, run, latencies[static_cast<size_t>(i)]);
        });
    for (auto &t : threads)
        t.join();
    const double clientSeconds = wall.nsecsElapsed() / 1e9;
    // Everything sent must reach the line: wait for it (up to 10 s of silence).
    long lastBytes = -1;
    QElapsedTimer quiet;
    quiet.start();
    const long expected = static_cast<long>(run.sent.load()) * kCommandSize;
    while (quiet.elapsed() < 10000) {
        const long in = run.bytesIn.load() - run.queries.load() * 2;
        if (in >= expected)
            break;
        if (in != lastBytes) {
            lastBytes = in;
            quiet.restart();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    stopReader.store(true);
    reader.join();

    long intact = 0, duplicates = 0;
    for (int id = 0; id < total; ++id) {
        const int a = run.arrived[id].load();
        intact += a >= 1 ? 1 : 0;
        duplicates += a > 1 ? a - 1 : 0;
    }
    std::vector<qint64> all;
    if (requestReply) {
        for (auto &l : latencies)
            all.insert(all.end(), l.begin(), l.end());
    } else {
        all = arrivals;
    }
    const int exchanges = requestReply ? static_cast<int>(all.size()) : run.sent.load();
    const Figures f = measure(all, exchanges, requestReply ? clientSeconds : seconds);
    char kind[48];
    std::snprintf(kind, sizeof kind, "%s%s", requestReply ? "request-reply" : "send-and-close",
                  rate > 0 ? " paced" : "");
    std::printf("%-21s %3d clients: %7d connections in %6.2f s, %8.0f exchanges/s; commands "
                "%d sent, %ld intact, %ld lost, %ld broken, %ld interleaved, %ld twice; "
                "failed connects %d, bad replies %d\n",
                kind, clients, total, seconds, f.rate, run.sent.load(), intact,
                run.sent.load() - intact, run.broken.load(), run.interleaved.load(), duplicates,
                run.failures.load(), run.badReplies.load());
    std::printf("%-21s %3d clients: latency p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms "
                "(%s%s); RSS %ld KiB\n",
                kind, clients, f.p50, f.p99, f.p999, f.max,
                requestReply ? "whole exchange" : "connect to arrival on the line",
                rate > 0 ? ", from the scheduled start" : "", rssKiB());
    std::fflush(stdout);
}

// Runs `work` on a thread of its own while this thread runs the event loop (the relay's, when it
// is ours), then ends the loop.
void whileServing(QCoreApplication &app, const std::function<void()> &work) {
    std::thread driver([&] {
        work();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    driver.join();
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
    const int total = argc > 1 ? std::max(100, atoi(argv[1])) : 100000;
    const int externalPort = argc > 2 ? atoi(argv[2]) : 0;
    const double rate = qEnvironmentVariableIsSet("BENCH_RATE")
                            ? std::max(1, qEnvironmentVariableIntValue("BENCH_RATE"))
                            : 5000;
    benchParse();

    Pty pty;
    if (!pty.open()) {
        std::printf("cannot create a pseudo-terminal\n");
        return 1;
    }
    if (externalPort > 0) {
        // Another relay: it opens the pseudo-terminal through the link named here.
        const QByteArray link = qgetenv("BENCH_PTY_LINK");
        if (!link.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(link));
            QFile::link(pty.path, QString::fromLocal8Bit(link));
        }
        std::printf("external relay on 127.0.0.1:%d, pseudo-terminal %s\n", externalPort,
                    qPrintable(pty.path));
        std::fflush(stdout);
        QThread::sleep(1);
        whileServing(app, [&] {
            for (int clients : {10, 50})
                benchRun(static_cast<quint16>(externalPort), pty, false, clients, total, 0);
            benchRun(static_cast<quint16>(externalPort), pty, false, 50, total, rate);
        });
        return 0;
    }

    settings::SystemData data;
    data.UseRS232 = true;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    protocol::MatrixSession session(data, comm, tcp);
    session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    session.model().setDeviceId(QStringLiteral("A"));
    if (!session.dispatcher().OpenPort(pty.path, 19200)) {
        std::printf("cannot open %s\n", qPrintable(pty.path));
        return 1;
    }
    protocol::RelayServer &relay = session.relay();
    relay.setListenAddress(QHostAddress::LocalHost);
    relay.setPort(0);
    if (!relay.UpdateServerState(true)) {
        std::printf("cannot listen\n");
        return 1;
    }
    std::printf("relay: %d connections per run; RSS before %ld KiB\n", total, rssKiB());
    std::fflush(stdout);
    whileServing(app, [&] {
        for (bool requestReply : {true, false}) {
            for (int clients : {10, 50})
                benchRun(relay.serverPort(), pty, requestReply, clients, total, 0);
            benchRun(relay.serverPort(), pty, requestReply, 50, total, rate);
        }
    });
    std::printf("relay: open connections after the runs %d, RSS %ld KiB\n", relay.openConnections(),
                rssKiB());
    return 0;
}
