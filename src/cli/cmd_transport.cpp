// Sending composed commands through the chosen route, and what the transport commands share:
// the choice of route, the core objects of one run and the options after the command word.

#include "transport.h"

#include "session/readback.h"

#include "settings/settings.h"
#include "util/textutil.h"

namespace cli {

// Only the three rates are accepted; any other number or text throws `UsageError`.
quint32 parseBaud(const QString &text) {
    bool ok = false;
    const uint baud = text.toUInt(&ok);
    if (!ok || (baud != 4800 && baud != 9600 && baud != 19200))
        throw UsageError{QStringLiteral("--baud must be 4800, 9600 or 19200, not '%1'").arg(text)};
    return baud;
}

// Zero passes here, unlike `--web-port` in `serve`.
quint16 parsePort(const QString &text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError{QStringLiteral("--port must be a TCP port number, not '%1'").arg(text)};
    return static_cast<quint16>(port);
}

// An explicit `--serial` wins, with 9600 baud unless `--baud` is given. `--server` comes next.
// Otherwise the stored settings decide. `--port` applies in every case, and giving both transports
// throws.
Route chooseRoute(const Context &ctx) {
    if (!ctx.serial.isEmpty() && !ctx.server.isEmpty())
        throw UsageError{QStringLiteral("--serial and --server cannot be combined")};
    Route route;
    if (!ctx.tcpPort.isEmpty())
        route.tcpPort = parsePort(ctx.tcpPort);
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
    // For example, index 2 gives COM3 and index 12 is capped to COM8. Index -1 gives an empty
    // name, which `openSerial` reports as no chosen port.
    route.port =
        d.ComPortIndex < 0 ? QString() : QStringLiteral("COM%1").arg(qMin(d.ComPortIndex, 7) + 1);
    // Index 1 gives 9600, index 5 is capped to 19200, and -1 gives 0, which `openSerial` refuses.
    // `--baud` overrides the stored rate even here.
    route.baud = d.BaudRateIndex < 0 ? 0 : kRates[qMin(d.BaudRateIndex, 2)];
    if (!ctx.baud.isEmpty())
        route.baud = parseBaud(ctx.baud);
    route.server = d.ServerName;
    return route;
}

// The port is appended only when it differs from the standard matrix server port, so a server
// "hall" on another port prints as "hall:4000".
QString describeServer(const Route &route) {
    if (util::TrimText(route.server).isEmpty())
        return QStringLiteral("(no server name is set)");
    return route.tcpPort == protocol::kMatrixServerPort
               ? route.server
               : QStringLiteral("%1:%2").arg(route.server).arg(route.tcpPort);
}

Link::Link() {
    data.Language = 0;
    // One command and done: nothing else goes on the line or to the server unless asked for
    // (serve switches the read-back on).
    session.readBack().setEnabled(false);
    session.setDefaultAuditOrigin(protocol::AuditOrigin::Matrixctl);
    session.dispatcher().setServerAnswersRead(false);
    // The last open failure is kept in `openFailure` for `openSerial` to print. The lambda
    // captures `this`, so the `Link` must outlive the dispatcher's signals.
    QObject::connect(&session.dispatcher(), &protocol::Dispatcher::commOpenFailed,
                     [this](const QString &message, const QString &) { openFailure = message; });
}

bool Link::openSerial(Context &ctx, const Route &route) {
    if (route.port.isEmpty()) {
        ctx.err << "matrixctl: no COM port is chosen in the stored settings\n";
        return false;
    }
    if (route.baud == 0) {
        ctx.err << "matrixctl: no baud rate is chosen in the stored settings\n";
        return false;
    }
    // `data` is marked as serial before the port is opened.
    data.UseRS232 = true;
    if (session.dispatcher().OpenPort(route.port, route.baud))
        return true;
    // The message names the device a COM name leads to, and why it did not open.
    ctx.err << "matrixctl: " << openFailure << "\n";
    return false;
}

// This copies the plain options and checks the numeric ones: the timeout must be 0 or more, the
// router port 0 to 65535, and the poll 0 to 86400 seconds. A bad value throws `UsageError`.
Options parseOptions(const Context &ctx) {
    Options o;
    o.raw = ctx.raw;
    o.json = ctx.json;
    o.listen = ctx.listen;
    o.link = ctx.link;
    o.map = ctx.map;
    o.webPort = ctx.webPort;
    o.webPresets = ctx.webPresets;
    if (!ctx.timeout.isEmpty()) {
        bool ok = false;
        o.timeoutMs = ctx.timeout.toInt(&ok);
        if (!ok || o.timeoutMs < 0)
            throw UsageError{
                QStringLiteral("--timeout must be milliseconds, not '%1'").arg(ctx.timeout)};
    }
    if (!ctx.routerPort.isEmpty()) {
        bool ok = false;
        const uint port = ctx.routerPort.toUInt(&ok);
        if (!ok || port > 65535)
            throw UsageError{
                QStringLiteral("--router-port must be 0 to 65535, not '%1'").arg(ctx.routerPort)};
        o.routerPort = quint16(port);
    }
    if (!ctx.poll.isEmpty()) {
        bool ok = false;
        o.pollSeconds = ctx.poll.toInt(&ok);
        if (!ok || o.pollSeconds < 0 || o.pollSeconds > 86400)
            throw UsageError{
                QStringLiteral("--poll must be 0 to 86400 seconds, not '%1'").arg(ctx.poll)};
    }
    return o;
}

// A route error is caught here and becomes a usage exit code, not an exception.
int SendCommands(Context &ctx, const QList<OutgoingCommand> &commands,
                 const protocol::AuditEvent *source) {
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
    if (source)
        dispatcher.pushAuditSource(*source);
    for (const OutgoingCommand &command : commands) {
        dispatcher.SendCommand(command.text, command.hexFlag);
        if (unreachable) {
            ctx.err << "matrixctl: cannot reach the matrix control server " << describeServer(route)
                    << "\n";
            return kExitFailure;
        }
    }
    // Only the serial route waits up to `kWriteTimeoutMs` for the bytes to leave before the
    // program exits.
    if (route.serial && !link.comm.waitForWritten(kWriteTimeoutMs)) {
        ctx.err << "matrixctl: the serial port did not take the bytes\n";
        return kExitFailure;
    }
    return kExitOk;
}

// Only the route choice is checked here; nothing is opened.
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
    // `args` must not be empty.
    const QString command = args.first();
    try {
        if (command == QLatin1String("status"))
            return runQuery(ctx, true);
        if (command == QLatin1String("model"))
            return runQuery(ctx, false);
        if (command == QLatin1String("serve"))
            return runServe(ctx);
        if (command == QLatin1String("simulate"))
            return runSimulate(ctx);
        if (command == QLatin1String("ports"))
            return runPorts(ctx);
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
