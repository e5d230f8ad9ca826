// status and model: ask the switcher (serial port) or a matrix control server for the routing
// state or the model, and show the answer.

#include "json.h"
#include "transport.h"

#include "protocol/relayserver.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

namespace cli {

namespace {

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

} // namespace

// status and model: send the query, wait for the switcher's (or the server's) answer.
int runQuery(Context &ctx, bool status) {
    const Options opt = parseOptions(ctx);
    if (opt.raw && (opt.json || ctx.json))
        throw UsageError{QStringLiteral("--raw and --json cannot be combined")};
    const Route route = chooseRoute(ctx);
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
        QObject::connect(&link.session, &session::MatrixSession::errorRaised, &loop,
                         [&](const QString &message) { failure = message; });
        // A lost port ends the wait at once: no answer can come through it.
        QString lost;
        QObject::connect(&link.session.dispatcher(), &protocol::Dispatcher::portLost, &loop,
                         [&](const QString &port, const QString &reason) {
                             lost = port + QStringLiteral(": ") + reason;
                             loop.quit();
                         });
        // An answer to an earlier program's query may still wait in the input.
        link.comm.discardInput();
        link.session.dispatcher().SendCommand(QString::fromLatin1(query), false);
        if (!link.comm.waitForWritten(kWriteTimeoutMs)) {
            ctx.err << "matrixctl: the serial port did not take the query\n";
            return kExitFailure;
        }
        if (!got && lost.isEmpty() && link.comm.isOpen()) {
            QTimer::singleShot(opt.timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!got && (!lost.isEmpty() || !link.comm.isOpen())) {
            ctx.err << "matrixctl: serial port lost: " << (lost.isEmpty() ? route.port : lost)
                    << "\n";
            return kExitFailure;
        }
    } else {
        // The server asks its switcher first and waits for its answer up to its own limit.
        if (!askServer(route, query, opt.timeoutMs + protocol::RelayServer::kStatusWaitMs,
                       &reply)) {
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
    if (opt.json || ctx.json) {
        ctx.out << JsonText(ModelJson(model, status));
        return kExitOk;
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

} // namespace cli
