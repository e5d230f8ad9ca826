#include "cli.h"

#include "protocol/comportmap.h"
#include "protocol/matrixsession.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "protocol/relayserver.h"
#include "protocol/replyparser.h"
#include "protocol/simulatorpty.h"
#include "settings/settings.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

constexpr int kDefaultTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 5000;

// How the switcher is reached: its serial port, or a matrix control server.
struct Route {
    bool serial = false;
    QString port;        // COM1..COM8 or a device path; empty: no port chosen
    quint32 baud = 9600; // 0: no rate chosen
    QString server;
    quint16 tcpPort = protocol::kMatrixServerPort;
};

struct UsageError {
    QString message;
    bool withUsage = false;
};

quint32 parseBaud(const QString &text) {
    bool ok = false;
    const uint baud = text.toUInt(&ok);
    if (!ok || (baud != 4800 && baud != 9600 && baud != 19200))
        throw UsageError{QStringLiteral("--baud must be 4800, 9600 or 19200, not '%1'").arg(text)};
    return baud;
}

quint16 parsePort(const QString &text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError{QStringLiteral("--port must be a TCP port number, not '%1'").arg(text)};
    return static_cast<quint16>(port);
}

// --serial/--server as given, or the stored settings exactly as the window uses them.
Route chooseRoute(const Context &ctx) {
    if (!ctx.serial.isEmpty() && !ctx.server.isEmpty())
        throw UsageError{QStringLiteral("--serial and --server cannot be combined")};
    Route route;
    if (!ctx.serial.isEmpty()) {
        route.serial = true;
        route.port = ctx.serial;
        route.baud = ctx.baud.isEmpty() ? 9600 : parseBaud(ctx.baud);
        return route;
    }
    if (!ctx.server.isEmpty()) {
        route.server = ctx.server;
        return route;
    }
    const settings::Settings stored;
    const settings::SystemData &d = stored.data();
    route.serial = d.UseRS232;
    // The stored choices select as the window's start selects them: an index beyond the last
    // item selects the last one (COM8, 19200), a negative index selects nothing.
    static const quint32 kRates[] = {4800, 9600, 19200};
    route.port =
        d.ComPortIndex < 0 ? QString() : QStringLiteral("COM%1").arg(qMin(d.ComPortIndex, 7) + 1);
    route.baud = d.BaudRateIndex < 0 ? 0 : kRates[qMin(d.BaudRateIndex, 2)];
    if (!ctx.baud.isEmpty())
        route.baud = parseBaud(ctx.baud);
    route.server = d.ServerName;
    return route;
}

// The core objects of one matrixctl run, as the window holds them.
struct Link {
    settings::SystemData data;
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    protocol::MatrixSession session{data, comm, tcp};
    QString openFailure;

    Link() {
        data.Language = 0;
        QObject::connect(
            &session.dispatcher(), &protocol::Dispatcher::commOpenFailed,
            [this](const QString &message, const QString &) { openFailure = message; });
    }

    // Opens the serial port of `route`; prints why not on failure.
    bool openSerial(Context &ctx, const Route &route) {
        if (route.port.isEmpty()) {
            ctx.err << "matrixctl: no COM port is chosen in the stored settings\n";
            return false;
        }
        if (route.baud == 0) {
            ctx.err << "matrixctl: no baud rate is chosen in the stored settings\n";
            return false;
        }
        data.UseRS232 = true;
        if (session.dispatcher().OpenPort(route.port, route.baud))
            return true;
        const QString device = comm.portMap().devicePath(route.port);
        ctx.err << "matrixctl: " << openFailure
                << (device != route.port ? QStringLiteral(" (%1)").arg(device) : QString()) << "\n";
        return false;
    }
};

QString describeServer(const Route &route) {
    if (util::TrimText(route.server).isEmpty())
        return QStringLiteral("(no server name is set)");
    return route.tcpPort == protocol::kMatrixServerPort
               ? route.server
               : QStringLiteral("%1:%2").arg(route.server).arg(route.tcpPort);
}

// One exchange with a matrix control server: send the request, collect the reply until the
// server closes or `timeoutMs` pass. False when the server cannot be reached.
bool askServer(const Route &route, const QByteArray &request, int timeoutMs, QByteArray *reply) {
    const QHostAddress address = protocol::QtTcpClient::ResolveIPv4(
        util::TrimText(route.server), protocol::QtTcpClient::kConnectTimeoutMs);
    if (address.isNull())
        return false;
    QTcpSocket socket;
    socket.connectToHost(address, route.tcpPort);
    if (!socket.waitForConnected(protocol::QtTcpClient::kConnectTimeoutMs))
        return false;
    socket.write(request);
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        *reply += socket.readAll();
    }
    *reply += socket.readAll();
    socket.abort();
    return true;
}

// Applies a matrix control server's answer to a query. The server puts its whole address-box
// text before the ':' ("*" or more than one letter included) and then two digits per output or
// its whole model-box text, so its answer is read by its first ':' rather than as the
// switcher's own one-letter reply. Throws util::Error when the model cannot be read.
protocol::ParsedReply::Kind readServerReply(const QByteArray &reply, bool status,
                                            protocol::MatrixModel &model) {
    using Kind = protocol::ParsedReply::Kind;
    const QString text = protocol::ParseReply(reply).text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return Kind::Other;
    const QString body = text.mid(colon + 1);
    if (status) {
        const protocol::ParsedReply values =
            protocol::ParseReply(QByteArray("A:") + util::ToWireBytes(body));
        if (values.kind != Kind::Status)
            return Kind::Other;
        protocol::ApplyReply(values, model);
    }
    model.setDeviceId(text.left(colon));
    if (!status)
        model.ApplyMtrxKind(body);
    return status ? Kind::Status : Kind::Model;
}

// Runs `loop` until SIGINT or SIGTERM (Unix) or until it is quit otherwise.
class StopSignals {
public:
    explicit StopSignals(QEventLoop &loop) {
#ifdef Q_OS_UNIX
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0)
            return;
        m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, &loop);
        QObject::connect(m_notifier, &QSocketNotifier::activated, &loop, [&loop] {
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(s_fds[1], &c, 1);
            loop.quit();
        });
        struct sigaction sa {};
        sa.sa_handler = &StopSignals::onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &m_oldInt);
        ::sigaction(SIGTERM, &sa, &m_oldTerm);
        m_installed = true;
#else
        Q_UNUSED(loop);
#endif
    }
    ~StopSignals() {
#ifdef Q_OS_UNIX
        if (!m_installed)
            return;
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        delete m_notifier;
        ::close(s_fds[0]);
        ::close(s_fds[1]);
        s_fds[0] = s_fds[1] = -1;
#endif
    }

private:
#ifdef Q_OS_UNIX
    static void onSignal(int) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(s_fds[0], &c, 1);
    }
    static inline int s_fds[2] = {-1, -1};
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
#endif
};

// The options of one transport command: the words after the command and what they allow.
struct Options {
    int timeoutMs = kDefaultTimeoutMs;
    bool raw = false;
    QString listen;
    QString link;
    QString map;
    bool portSet = false;
    quint16 port = protocol::kMatrixServerPort;
};

Options parseOptions(const QStringList &args, const QStringList &allowed) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (!allowed.contains(a))
            throw UsageError{QStringLiteral("%1: unexpected argument '%2'").arg(args.first(), a),
                             true};
        if (a == QLatin1String("--raw")) {
            o.raw = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("option %1 needs a value").arg(a)};
        const QString value = args.at(++i);
        if (a == QLatin1String("--timeout")) {
            bool ok = false;
            o.timeoutMs = value.toInt(&ok);
            if (!ok || o.timeoutMs < 0)
                throw UsageError{
                    QStringLiteral("--timeout must be milliseconds, not '%1'").arg(value)};
        } else if (a == QLatin1String("--listen")) {
            o.listen = value;
        } else if (a == QLatin1String("--link")) {
            o.link = value;
        } else if (a == QLatin1String("--map")) {
            o.map = value;
        } else if (a == QLatin1String("--port")) {
            o.port = parsePort(value);
            o.portSet = true;
        }
    }
    return o;
}

// status and model: send the query, wait for the switcher's (or the server's) answer.
int runQuery(Context &ctx, const QStringList &args, bool status) {
    const Options opt = parseOptions(args, {"--timeout", "--raw", "--port"});
    Route route = chooseRoute(ctx);
    route.tcpPort = opt.port;
    LoadStoredDefaults(ctx);
    const QByteArray query = status ? QByteArray("*!") : QByteArray("*?!");

    Link link;
    protocol::MatrixModel &model = link.session.model();
    try {
        model.ApplyMtrxKind(ctx.model);
    } catch (const util::Error &) {
        // Unreadable stored model: the counts stay at their defaults; a model reply replaces it.
    }
    model.setDeviceId(ctx.id);

    QByteArray reply;
    QString failure;
    if (route.serial) {
        if (!link.openSerial(ctx, route))
            return kExitFailure;
        QEventLoop loop;
        bool got = false;
        QObject::connect(&link.comm, &protocol::SerialPort::receiveData, &loop,
                         [&](const QByteArray &chunk) {
                             if (!got) {
                                 got = true;
                                 reply = chunk;
                                 loop.quit();
                             }
                         });
        QObject::connect(&link.session, &protocol::MatrixSession::errorRaised, &loop,
                         [&](const QString &message) { failure = message; });
        link.session.dispatcher().SendCommand(QString::fromLatin1(query), false);
        if (!link.comm.waitForWritten(kWriteTimeoutMs)) {
            ctx.err << "matrixctl: the serial port did not take the query\n";
            return kExitFailure;
        }
        if (!got) {
            QTimer::singleShot(opt.timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
    } else {
        if (!askServer(route, query, opt.timeoutMs, &reply)) {
            ctx.err << "matrixctl: cannot reach the matrix control server " << describeServer(route)
                    << "\n";
            return kExitFailure;
        }
    }
    if (reply.isEmpty()) {
        ctx.err << "matrixctl: no answer within " << opt.timeoutMs << " ms\n";
        return kExitFailure;
    }
    const protocol::ParsedReply parsed = protocol::ParseReply(reply);
    if (opt.raw) {
        ctx.out << parsed.text << "\n";
        return kExitOk;
    }
    auto kind = parsed.kind;
    if (!route.serial) {
        try {
            kind = readServerReply(reply, status, model);
        } catch (const util::Error &e) {
            kind = protocol::ParsedReply::Kind::Model;
            failure = e.message();
        }
    }
    const auto expected =
        status ? protocol::ParsedReply::Kind::Status : protocol::ParsedReply::Kind::Model;
    if (kind != expected) {
        ctx.err << "matrixctl: not a " << (status ? "status" : "model") << " reply: " << parsed.text
                << "\n";
        return kExitFailure;
    }
    if (!failure.isEmpty()) {
        ctx.err << "matrixctl: " << failure << "\n";
        return kExitFailure;
    }
    ctx.out << "address: " << model.deviceId() << "\n";
    if (status) {
        for (int o = 1; o <= model.outPorts(); ++o)
            ctx.out << "output " << o << ": input " << model.route(o) << "\n";
    } else {
        ctx.out << "model: " << model.mtrxKind() << "\n";
        ctx.out << "inputs: " << model.inPorts() << "\n";
        ctx.out << "outputs: " << model.outPorts() << "\n";
    }
    return kExitOk;
}

// serve: the relay server without a window.
int runServe(Context &ctx, const QStringList &args) {
    const Options opt = parseOptions(args, {"--listen", "--port"});
    if (ctx.serial.isEmpty())
        throw UsageError{QStringLiteral("serve needs --serial PORT")};
    const Route route = chooseRoute(ctx);
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!opt.listen.isEmpty() &&
        (!address.setAddress(opt.listen) || address.protocol() != QAbstractSocket::IPv4Protocol))
        throw UsageError{
            QStringLiteral("--listen must be an IPv4 address, not '%1'").arg(opt.listen)};
    LoadStoredDefaults(ctx);

    Link link;
    protocol::MatrixModel &model = link.session.model();
    try {
        model.ApplyMtrxKind(ctx.model);
    } catch (const util::Error &e) {
        ctx.err << "matrixctl: " << e.message() << "\n";
    }
    model.setDeviceId(ctx.id);
    if (!link.openSerial(ctx, route))
        return kExitFailure;

    protocol::RelayServer &relay = link.session.relay();
    relay.setListenAddress(address);
    relay.setPort(opt.port);
    if (!relay.UpdateServerState(true)) {
        ctx.err << "matrixctl: cannot listen on " << address.toString() << ":" << opt.port << "\n";
        return kExitFailure;
    }
    QTextStream &out = ctx.out;
    out << "serving " << route.port << " on " << address.toString() << ":" << relay.serverPort()
        << "\n";
    out.flush();
    QObject::connect(
        &relay, &protocol::RelayServer::requestHandled, &relay,
        [&out](const QHostAddress &peer, const QByteArray &request, const QByteArray &reply) {
            QHostAddress v4 = peer;
            bool isV4 = false;
            const quint32 ip = peer.toIPv4Address(&isV4);
            if (isV4)
                v4 = QHostAddress(ip);
            out << "request from " << v4.toString() << ": "
                << util::HexDump(util::FromWireBytes(request))
                << " reply: " << util::FromWireBytes(reply) << "\n";
            out.flush();
        });
    QObject::connect(&link.session.log(), &protocol::TrafficLog::receivedAppended, &relay,
                     [&out](const QString &line) {
                         out << "received: " << line << "\n";
                         out.flush();
                     });
    QObject::connect(&link.session, &protocol::MatrixSession::errorRaised, &relay,
                     [&ctx](const QString &message) {
                         ctx.err << "matrixctl: " << message << "\n";
                         ctx.err.flush();
                     });
    QObject::connect(&link.comm, &protocol::QtSerialPort::portLost, &relay,
                     [&ctx](const QString &reason) {
                         ctx.err << "matrixctl: serial port lost: " << reason << "\n";
                         ctx.err.flush();
                     });
    QEventLoop loop;
    StopSignals stop(loop);
    loop.exec();
    relay.UpdateServerState(false);
    out << "stopped\n";
    return kExitOk;
}

// simulate: a switcher on a new pseudo-terminal.
int runSimulate(Context &ctx, const QStringList &args) {
    const Options opt = parseOptions(args, {"--link"});
    const QString model = ctx.modelSet ? ctx.model : QStringLiteral("VGA-8x4");
    const QString id = util::TrimText(ctx.id);
    const QChar address = ctx.idSet && !id.isEmpty() ? id.at(0) : QLatin1Char('A');
    protocol::SimulatorPty sim(model, address);
    if (!sim.start()) {
        ctx.err << "matrixctl: cannot create a pseudo-terminal: " << sim.errorString() << "\n";
        return kExitFailure;
    }
    if (!opt.link.isEmpty()) {
        const QFileInfo info(opt.link);
        if (info.isSymLink())
            QFile::remove(opt.link);
        else if (info.exists()) {
            ctx.err << "matrixctl: " << opt.link << " exists and is not a symbolic link\n";
            return kExitFailure;
        }
        if (!QFile::link(sim.devicePath(), opt.link)) {
            ctx.err << "matrixctl: cannot create the link " << opt.link << "\n";
            return kExitFailure;
        }
    }
    ctx.out << sim.devicePath() << "\n";
    ctx.out.flush();
    QEventLoop loop;
    {
        StopSignals stop(loop);
        loop.exec();
    }
    if (!opt.link.isEmpty() && QFileInfo(opt.link).isSymLink())
        QFile::remove(opt.link);
    return kExitOk;
}

// ports: the COM mapping and the serial devices present; --map stores a mapping.
int runPorts(Context &ctx, const QStringList &args) {
    const Options opt = parseOptions(args, {"--map"});
    protocol::ComPortMap map = protocol::ComPortMap::loadUser();
    if (!opt.map.isEmpty()) {
        const qsizetype eq = opt.map.indexOf(QLatin1Char('='));
        const int n = eq < 0 ? 0 : protocol::ComPortMap::comNumber(opt.map.left(eq).trimmed());
        if (n != 0 && protocol::ComPortMap::hasControlCharacter(opt.map.mid(eq + 1)))
            throw UsageError{QStringLiteral("--map: the device path of COM%1 must not contain "
                                            "control characters (line breaks, tabs, ...)")
                                 .arg(n)};
        if (n == 0 || !map.setDevice(n, opt.map.mid(eq + 1)))
            throw UsageError{
                QStringLiteral("--map must be COMn=DEVICE with n from 1 to 8, not '%1'")
                    .arg(opt.map)};
        if (!map.saveUser()) {
            ctx.err << "matrixctl: cannot store the port mapping\n";
            return kExitFailure;
        }
    }
    for (int n = 1; n <= protocol::ComPortMap::kPorts; ++n)
        ctx.out << "COM" << n << " = " << map.devicePath(QStringLiteral("COM%1").arg(n)) << "\n";
    ctx.out << "devices present:\n";
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty())
        ctx.out << "  (none)\n";
    for (const QSerialPortInfo &info : ports) {
        ctx.out << "  " << info.systemLocation();
        if (!info.description().isEmpty())
            ctx.out << " (" << info.description() << ")";
        ctx.out << "\n";
    }
    return kExitOk;
}

} // namespace

int SendCommands(Context &ctx, const QList<OutgoingCommand> &commands) {
    Route route;
    try {
        route = chooseRoute(ctx);
    } catch (const UsageError &e) {
        ctx.err << "matrixctl: " << e.message << "\n";
        return kExitUsage;
    }
    Link link;
    protocol::Dispatcher &dispatcher = link.session.dispatcher();
    if (route.serial) {
        if (!link.openSerial(ctx, route))
            return kExitFailure;
    } else {
        link.data.UseRS232 = false;
        dispatcher.setServerName(route.server);
        dispatcher.setTcpPort(route.tcpPort);
    }
    bool unreachable = false;
    QObject::connect(&dispatcher, &protocol::Dispatcher::tcpSendFailed,
                     [&unreachable](const QString &) { unreachable = true; });
    for (const OutgoingCommand &command : commands) {
        dispatcher.SendCommand(command.text, command.hexFlag);
        if (unreachable) {
            ctx.err << "matrixctl: cannot reach the matrix control server " << describeServer(route)
                    << "\n";
            return kExitFailure;
        }
    }
    if (route.serial && !link.comm.waitForWritten(kWriteTimeoutMs)) {
        ctx.err << "matrixctl: the serial port did not take the bytes\n";
        return kExitFailure;
    }
    return kExitOk;
}

int CheckTransportOptions(Context &ctx) {
    try {
        chooseRoute(ctx);
    } catch (const UsageError &e) {
        ctx.err << "matrixctl: " << e.message << "\n";
        return kExitUsage;
    }
    return kExitOk;
}

int RunTransport(Context &ctx, const QStringList &args) {
    const QString command = args.first();
    try {
        if (command == QLatin1String("status"))
            return runQuery(ctx, args, true);
        if (command == QLatin1String("model"))
            return runQuery(ctx, args, false);
        if (command == QLatin1String("serve"))
            return runServe(ctx, args);
        if (command == QLatin1String("simulate"))
            return runSimulate(ctx, args);
        if (command == QLatin1String("ports"))
            return runPorts(ctx, args);
    } catch (const UsageError &e) {
        ctx.err << "matrixctl: " << e.message << "\n";
        if (e.withUsage)
            ctx.err << Usage();
        return kExitUsage;
    }
    ctx.err << "matrixctl: unknown command " << command << "\n";
    return kExitUsage;
}

} // namespace cli
