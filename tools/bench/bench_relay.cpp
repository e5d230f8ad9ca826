// Relay throughput, integrity and latency. Clients on 127.0.0.1 send numbered switch commands
// ("A000123<45!") to the relay server, which forwards each to a pseudo-terminal; a reader thread
// drains the other side of the pseudo-terminal and checks every command: intact (arrived whole,
// once), lost, broken (cut or garbled) or interleaved (bytes of two commands mixed).
//
// Two client kinds, each with 10 and with 50 clients at once:
//   request-reply   connect, send, read until the server closes (every tenth request a status
//                   query "*!", which the reader answers as the switcher would and whose reply
//                   is checked); latency: the whole exchange
//   send-and-close  connect, send, close at once (as the program's own network mode and
//                   `printf 'A03<05!' | nc HOST 64710` do); latency: from connecting to the
//                   command's arrival on the pseudo-terminal
// Resident memory is shown before the runs and after each run.
//
// The 10- and 50-client runs (a thread per client) start each connection as soon as the client's
// last one is done: they measure throughput, and their latency is mostly the queue in front of
// the server. A third run of each kind starts connections on a fixed schedule of BENCH_RATE per
// second (default 5000), at most 50 open at once, from one thread: the latency at that load,
// counted from each connection's scheduled start, with how late the clients started them and
// the latency from the actual start beside it. Before the runs, the machine's own floor: how late
// a lone thread wakes on the same schedule. BENCH_PACED_ONLY=1 makes only the paced runs.
//
//   bench_relay [CONNECTIONS [PORT]]
//       CONNECTIONS per run (default 100000). With PORT, only the send-and-close runs are made,
//       against another relay already listening on 127.0.0.1:PORT that writes to the
//       pseudo-terminal named by the environment variable BENCH_PTY_LINK (see README).

#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "protocol/replyparser.h"
#include "session/matrixsession.h"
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
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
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
    std::vector<std::atomic<qint64>> begun;   // paced: when it actually started (due + late)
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
    explicit Run(int n) : total(n), started(n), begun(n), arrived(n) {}
};

// Drains the pseudo-terminal until `stop`, checking each '!'-ended piece.
void readPty(int master, Run &run, const std::atomic<bool> &stop, std::vector<qint64> &arrivalNs,
             std::vector<qint64> &sinceBegunNs) {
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
                // Answered as a switcher would, at once: the relay passes its answer on.
                ++run.queries;
                static constexpr char kStatus[] = "A:0000000000000000";
                if (::write(master, kStatus, sizeof kStatus - 1) < 0)
                    ++run.broken;
                continue;
            }
            bool ok = piece.size() == kCommandSize && piece[0] == 'A' && piece[7] == '<';
            int id = ok ? piece.mid(1, 6).toInt(&ok) : -1;
            if (ok && id >= 0 && id < run.total && piece == command(id)) {
                if (run.arrived[id]++ == 0) {
                    const qint64 s = run.started[id].load();
                    if (s > 0)
                        arrivalNs.push_back(t - s);
                    if (const qint64 b = run.begun[id].load(); b > 0)
                        sinceBegunNs.push_back(t - b);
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

// The reply to "*!": the switcher's own answer, "A:" and two digits per output and plane.
bool isStatusReply(const QByteArray &reply) {
    return reply.startsWith("A:") && reply.size() == 2 + 2 * 4 * 2;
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

// One client thread: it starts its next connection as soon as its last one is done (as many as
// the server takes).
void runClient(quint16 port, bool requestReply, Run &run, std::vector<qint64> &latency) {
    // The clients stand for other machines on the network: on this machine they yield the
    // processor to the server (otherwise 10 or 50 client threads starve its one thread, and
    // what is measured is the scheduler's queue, not the server).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15);
    for (;;) {
        const int id = run.next++;
        if (id >= run.total)
            return;
        const bool query = requestReply && id % 10 == 9;
        const qint64 t0 = nowNs();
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
            if (query && !isStatusReply(reply))
                ++run.badReplies;
            latency.push_back(nowNs() - t0);
        }
        ::close(fd);
    }
}

// The paced clients: one thread starts connection i at its due time startNs + i / rate, with at
// most `clients` of them open at once (a connection due while all are open starts as soon as
// one ends), and serves them all with epoll, so the schedule is kept to a few microseconds
// instead of depending on when 50 sleeping threads get the processor back. Latency counts from
// the due time, so a connection held up behind a slow one is not left out of the figures;
// `lateness` gets how late each connection was started.
void runPaced(quint16 port, bool requestReply, int clients, double rate, qint64 startNs, Run &run,
              std::vector<qint64> &latency, std::vector<qint64> &lateness,
              std::vector<qint64> &sinceBegun) {
    struct Open {
        int fd = -1;
        bool query = false;
        qint64 due = 0;
        qint64 begun = 0;
        QByteArray request;
        QByteArray reply;
        bool sent = false;
    };
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    const int tick = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event tickEvent{};
    tickEvent.events = EPOLLIN;
    tickEvent.data.u64 = 0; // connections are their slot + 1
    ::epoll_ctl(ep, EPOLL_CTL_ADD, tick, &tickEvent);
    std::vector<std::optional<Open>> conns(static_cast<size_t>(clients));
    std::vector<int> freeSlots;
    for (int i = clients - 1; i >= 0; --i)
        freeSlots.push_back(i);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int next = 0;
    auto dueOf = [&](int id) { return startNs + static_cast<qint64>(id * 1e9 / rate); };
    auto watch = [&](int slot, int op, uint32_t events) {
        epoll_event e{};
        e.events = events;
        e.data.u64 = static_cast<uint64_t>(slot) + 1;
        ::epoll_ctl(ep, op, conns[slot]->fd, &e);
    };
    auto finish = [&](int slot) {
        if (conns[slot]->fd >= 0) {
            ::epoll_ctl(ep, EPOLL_CTL_DEL, conns[slot]->fd, nullptr);
            ::close(conns[slot]->fd);
        }
        conns[slot].reset();
        freeSlots.push_back(slot);
    };
    auto trySend = [&](int slot) {
        Open &c = *conns[slot];
        const ssize_t n = ::send(c.fd, c.request.constData(), c.request.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS))
            return; // still connecting: EPOLLOUT tells when
        if (n != c.request.size()) {
            ++run.failures;
            finish(slot);
            return;
        }
        c.sent = true;
        if (!c.query)
            ++run.sent;
        if (requestReply)
            watch(slot, EPOLL_CTL_MOD, EPOLLIN);
        else
            finish(slot);
    };
    auto start = [&](int id) {
        const int slot = freeSlots.back();
        freeSlots.pop_back();
        Open &c = conns[slot].emplace();
        c.query = requestReply && id % 10 == 9;
        c.due = dueOf(id);
        c.begun = nowNs();
        c.request = c.query ? QByteArray("*!") : command(id);
        if (!c.query) {
            run.started[id].store(c.due);
            run.begun[id].store(c.begun);
        }
        lateness.push_back(c.begun - c.due);
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0 || (::connect(c.fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 &&
                         errno != EINPROGRESS)) {
            ++run.failures;
            if (c.fd >= 0)
                ::close(c.fd);
            c.fd = -1;
            finish(slot);
            return;
        }
        watch(slot, EPOLL_CTL_ADD, EPOLLOUT);
        trySend(slot);
    };
    epoll_event events[64];
    for (;;) {
        const qint64 now = nowNs();
        while (next < run.total && !freeSlots.empty() && dueOf(next) <= now)
            start(next++);
        if (next == run.total && static_cast<int>(freeSlots.size()) == clients)
            break; // the last one was done as soon as it started
        if (next < run.total && !freeSlots.empty()) {
            itimerspec when{};
            const qint64 due = dueOf(next);
            when.it_value.tv_sec = static_cast<time_t>(due / 1000000000);
            when.it_value.tv_nsec = static_cast<long>(due % 1000000000);
            ::timerfd_settime(tick, TFD_TIMER_ABSTIME, &when, nullptr);
        }
        const int n = ::epoll_wait(ep, events, 64, 1000);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == 0) {
                uint64_t expirations;
                [[maybe_unused]] const ssize_t r = ::read(tick, &expirations, sizeof expirations);
                continue;
            }
            const int slot = static_cast<int>(events[i].data.u64 - 1);
            if (!conns[slot])
                continue;
            Open &c = *conns[slot];
            if (!c.sent) {
                trySend(slot);
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                c.reply.append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EAGAIN)
                continue;
            if (got < 0) {
                ++run.failures; // reset: the reply may be lost
                finish(slot);
                continue;
            }
            if (c.query && !isStatusReply(c.reply))
                ++run.badReplies;
            const qint64 done = nowNs();
            latency.push_back(done - c.due);
            sinceBegun.push_back(done - c.begun);
            finish(slot);
        }
    }
    ::close(tick);
    ::close(ep);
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
    std::vector<qint64> arrivals, unused;
    arrivals.reserve(static_cast<size_t>(total));
    std::vector<qint64> sinceBegun; // paced: from each connection's actual start
    std::thread reader([&] {
        readPty(pty.master, run, stopReader, arrivals, requestReply ? unused : sinceBegun);
    });

    std::vector<std::vector<qint64>> latencies(static_cast<size_t>(clients));
    std::vector<qint64> lateness;
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    if (rate > 0) {
        threads.emplace_back([&] {
            runPaced(port, requestReply, clients, rate, nowNs(), run, latencies[0], lateness,
                     requestReply ? sinceBegun : unused);
        });
    } else {
        for (int i = 0; i < clients; ++i)
            threads.emplace_back(
                [&, i] { runClient(port, requestReply, run, latencies[static_cast<size_t>(i)]); });
    }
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
    if (rate > 0) {
        const Figures g = measure(lateness, 1, 1);
        std::printf("%-21s %3d clients: connections started late by p50 %.3f ms, p99 %.3f ms, "
                    "p99.9 %.3f ms, max %.3f ms (the clients' own part of the latency)\n",
                    kind, clients, g.p50, g.p99, g.p999, g.max);
        const Figures h = measure(sinceBegun, 1, 1);
        std::printf("%-21s %3d clients: latency from the actual start p50 %.3f ms, p99 %.3f ms, "
                    "p99.9 %.3f ms, max %.3f ms\n",
                    kind, clients, h.p50, h.p99, h.p999, h.max);
    }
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

// The machine's own floor: how late a thread that does nothing else wakes from a timer on the
// paced runs' schedule, with the relay idle. Every exchange of a paced run waits for at least
// three such wake-ups (client, relay, line reader); on a virtual machine whose processors the host
// takes away now and then, this is where the milliseconds of the tail come from.
void benchWakeFloor(double rate) {
    const int tick = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const int count = static_cast<int>(rate * 2); // two seconds
    std::vector<qint64> late;
    late.reserve(static_cast<size_t>(count));
    const qint64 startNs = nowNs() + 1000000;
    for (int i = 0; i < count; ++i) {
        const qint64 due = startNs + static_cast<qint64>(i * 1e9 / rate);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(due / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(due % 1000000000);
        ::timerfd_settime(tick, TFD_TIMER_ABSTIME, &when, nullptr);
        uint64_t expirations;
        if (nowNs() < due && ::read(tick, &expirations, sizeof expirations) < 0)
            break;
        late.push_back(nowNs() - due);
    }
    ::close(tick);
    const Figures f = measure(late, 1, 1);
    std::printf("machine floor: a lone thread woken %.0f times/s is late by p50 %.3f ms, p99 "
                "%.3f ms, p99.9 %.3f ms, max %.3f ms\n",
                rate, f.p50, f.p99, f.p999, f.max);
    std::fflush(stdout);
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
    const bool pacedOnly = qEnvironmentVariableIntValue("BENCH_PACED_ONLY") != 0;
    benchParse();
    benchWakeFloor(rate);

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
    session::MatrixSession session(data, comm, tcp);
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
                if (!pacedOnly)
                    benchRun(relay.serverPort(), pty, requestReply, clients, total, 0);
            benchRun(relay.serverPort(), pty, requestReply, 50, total, rate);
        }
    });
    std::printf("relay: open connections after the runs %d, RSS %ld KiB\n", relay.openConnections(),
                rssKiB());
    return 0;
}
