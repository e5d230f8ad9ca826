/*
 * Serves router clients over TCP on the model's thread. Each connection must pass the client limit
 * and the allow list. It then gets the status dump and feeds a BlockReader, whose blocks go to
 * handle. handle answers with an ACK or NAK, switches routing through SwitchCrosspoints, writes
 * the port-name files, and takes or releases locks in OutputLocks. Every change reaches the
 * clients through signals: model routing signals drive flushRouting, which reports only the
 * outputs that differ from m_routingSent. Lock and take-mode changes are broadcast, and a
 * port-count or model-kind change queues one full report. A failed accept arms m_acceptRetry,
 * which rebuilds the listener on a duplicated socket.
 */
#include "routerserver.h"

#include "outputlocks.h"
#include "portnamefile.h"
#include "protocol/commandsink.h"
#include "protocol/matrixmodel.h"
#include "protocol/timer.h"
#include "routecommands.h"
#include "settings/valuestore.h"
#include "takemode.h"
#include "util/socketio.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace router {

RouterServer::RouterServer(protocol::MatrixModel &model, protocol::CommandSink &sink,
                           OutputLocks &locks, TakeMode &takeMode, QObject *parent,
                           protocol::TimerFactory *timers)
    : QObject(parent), m_model(model), m_sink(sink), m_locks(locks), m_takeMode(takeMode) {
    // A null timers pointer means the shared Qt timer factory is used. The timer is parented to
    // this server.
    m_acceptRetry = (timers ? *timers : protocol::QtTimerFactory::instance()).createTimer(this);
    connect(m_acceptRetry, &protocol::Timer::timeout, this, &RouterServer::onAcceptRetry);
    m_uniqueId = NewUniqueId();
    // Starting from the current routing keeps the first flush from reporting every output as
    // changed.
    m_routingSent = routingSnapshot();

    // A whole-state change is flushed at once, while single entry changes are coalesced into one
    // queued flush.
    connect(&m_model, &protocol::MatrixModel::routeStateChanged, this, &RouterServer::flushRouting);
    connect(&m_model, &protocol::MatrixModel::routeEntryChanged, this,
            &RouterServer::scheduleRoutingFlush);
    connect(&m_model, &protocol::MatrixModel::portCountsChanged, this,
            &RouterServer::onShapeChanged);
    connect(&m_model, &protocol::MatrixModel::mtrxKindChanged, this, &RouterServer::onShapeChanged);
    connect(&m_locks, &OutputLocks::lockChanged, this, &RouterServer::onLockChanged);
    // Take mode's state reaches every client as the configuration block.
    connect(&m_takeMode, &TakeMode::enabledChanged, this,
            [this](bool on) { broadcast(FormatConfiguration(on)); });
}

RouterServer::~RouterServer() {
    // Stopping closes the listener and drops every client before the members are destroyed.
    setActive(false);
}

bool RouterServer::isListening() const {
    return m_server && m_server->isListening();
}

quint16 RouterServer::serverPort() const {
    return isListening() ? m_server->serverPort() : 0;
}

bool RouterServer::setActive(bool active) {
    // Nothing is done when the server is already in the requested state, and the value returned
    // then equals isListening().
    if (active == isListening())
        return active;
    if (!active) {
        m_acceptRetry->stop();
        m_server->close();
        delete m_server;
        m_server = nullptr;
        // The keys are copied first because drop removes entries from m_clients.
        const QList<QTcpSocket *> sockets = m_clients.keys();
        for (QTcpSocket *socket : sockets)
            drop(socket);
        emit listeningChanged(false);
        return false;
    }
    QTcpServer *server = newServer();
    // If listen fails, for example because the port is in use, the new server is deleted and the
    // state stays stopped, with no signal emitted.
    if (!server->listen(m_address, m_port)) {
        delete server;
        return false;
    }
    m_server = server;
    // Re-taken so that the first flush after starting compares against the routing as it is now.
    m_routingSent = routingSnapshot();
    emit listeningChanged(true);
    return true;
}

QString RouterServer::OwnerKey(const QHostAddress &peer) {
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return QStringLiteral("router:") + (isV4 ? QHostAddress(v4).toString() : peer.toString());
}

QString RouterServer::StoredUniqueId(settings::ValueStore &store) {
    QString id;
    // A stored ID is used only when it has exactly 12 characters. Anything else is replaced by a
    // new ID, which is then stored.
    if (settings::RegReadString(store, kUniqueIdValue, &id) && id.size() == 12)
        return id;
    id = NewUniqueId();
    settings::RegWriteString(store, kUniqueIdValue, id);
    return id;
}

void RouterServer::setSwitchMode(int panelMode) {
    // Modes outside 0..3 and the current mode are ignored.
    if (panelMode < 0 || panelMode > 3 || panelMode == m_switchMode)
        return;
    // Only a move to or from mode 3 switches the plane. For example, 1 to 3 flushes, but 0 to 2
    // does not, since both show the video plane.
    const bool planeChanges = ModeShowsAudio(panelMode) != ModeShowsAudio(m_switchMode);
    m_switchMode = panelMode;
    if (planeChanges)
        flushRouting();
}

void RouterServer::setPortNameFiles(const QString &inFile, const QString &outFile) {
    m_inFile = inFile;
    m_outFile = outFile;
}

RouterShape RouterServer::shape() const {
    return ShapeOf(m_model.inPorts(), m_model.outPorts());
}

QString RouterServer::modelName() const {
    return QStringLiteral("VuduDoro ") + m_model.mtrxKind();
}

DeviceInfo RouterServer::deviceInfo() const {
    const RouterShape s = shape();
    return {modelName(), m_friendlyName, m_uniqueId, s.inputs, s.outputs};
}

QList<RouterRequest::Label> RouterServer::labels(bool inputs) const {
    // A missing file gives no lines, so every port falls back to its default label.
    const QStringList names = ReadPortNameFile(inputs ? m_inFile : m_outFile);
    QList<RouterRequest::Label> result;
    const int count = inputs ? m_model.inPorts() : m_model.outPorts();
    for (int k = 0; k < count; ++k) {
        // Input k of the protocol is our input k + 1, named by line k + 1; output k is our
        // output k + 1, named by line k. A line that holds its filler names nothing.
        const auto name =
            inputs ? NameOnLine(names, k + 1, InputFiller) : NameOnLine(names, k, OutputFiller);
        const QString fallback =
            (inputs ? QStringLiteral("Input %1") : QStringLiteral("Output %1")).arg(k + 1);
        result.append({k, name.value_or(fallback)});
    }
    // The off input is appended after the counted inputs, at the index the shape gives it, with
    // the fixed off label.
    if (inputs)
        result.append({shape().offInput, QLatin1String(kOffInputLabel)});
    return result;
}

QList<QPair<int, LockView>> RouterServer::lockViews(const QString &ownerKey,
                                                    const QList<int> &outputs) const {
    QList<QPair<int, LockView>> views;
    for (int k : outputs) {
        // Protocol output k is our output k + 1 in the locks.
        const QString owner = m_locks.owner(k + 1);
        // The view depends on the caller: the same lock reads as Owned to its owner's key and as
        // Locked to every other key.
        const LockView view = owner.isEmpty()     ? LockView::Unlocked
                              : owner == ownerKey ? LockView::Owned
                                                  : LockView::Locked;
        views.append({k, view});
    }
    return views;
}

static QList<int> allOutputs(int count) {
    QList<int> outputs;
    for (int k = 0; k < count; ++k)
        outputs.append(k);
    return outputs;
}

QVector<int> RouterServer::routingSnapshot() const {
    const int outPorts = m_model.outPorts();
    const bool audio = ModeShowsAudio(m_switchMode);
    // An output whose route gives no protocol input stays -1.
    QVector<int> snapshot(outPorts, -1);
    for (int o = 1; o <= outPorts; ++o) {
        const auto input =
            ProtocolInput(m_model.route(audio ? outPorts + o : o), m_model.inPorts());
        snapshot[o - 1] = input.value_or(-1);
    }
    return snapshot;
}

QList<RouterRequest::Route> RouterServer::routing() const {
    QList<RouterRequest::Route> routes;
    const QVector<int> snapshot = routingSnapshot();
    for (int k = 0; k < snapshot.size(); ++k) {
        // Outputs with no known input are left out of the routing block.
        if (snapshot.at(k) >= 0)
            routes.append({k, snapshot.at(k)});
    }
    return routes;
}

QByteArray RouterServer::statusDump(const QString &ownerKey) const {
    QByteArray dump = FormatPreamble();
    dump += FormatDevice(deviceInfo());
    dump += FormatLabels(kInputLabelsHeader, labels(true));
    dump += FormatLabels(kOutputLabelsHeader, labels(false));
    dump += FormatLocks(lockViews(ownerKey, allOutputs(m_model.outPorts())));
    dump += FormatRouting(routing());
    dump += FormatConfiguration(m_takeMode.isEnabled());
    dump += FormatEndPrelude();
    return dump;
}

QTcpServer *RouterServer::newServer() {
    auto *server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &RouterServer::onNewConnection);
    // QTcpServer stops accepting for good when a connection cannot be taken (out of
    // descriptors, say, held by another server of this process): try again shortly, since
    // nobody will tell when descriptors are free again.
    connect(server, &QTcpServer::acceptError, this,
            [this] { m_acceptRetry->start(kAcceptRetryMs); });
    return server;
}

bool RouterServer::isAcceptPaused() const {
    // The retry timer runs only between an accept error and the next retry.
    return m_acceptRetry->isActive();
}

void RouterServer::onAcceptRetry() {
    if (!m_server)
        return;
    // A QTcpServer keeps the first error it met for good and takes every later "no connection
    // waiting" for it, pausing again after each batch: a new one on the same listening socket
    // starts clean, and the connections waiting in the system's queue stay there.
    const util::SocketHandle fd = util::DuplicateSocket(m_server->socketDescriptor());
    // kNoSocket means no duplicate could be made, so the listener stays paused and the timer is
    // armed again.
    if (fd == util::kNoSocket) {
        m_acceptRetry->start(kAcceptRetryMs); // still out of descriptors
        return;
    }
    QTcpServer *server = newServer();
    // When the duplicate cannot be adopted, it is closed and the old listener is kept and told to
    // resume accepting.
    if (!server->setSocketDescriptor(fd)) {
        util::CloseSocket(fd);
        delete server;
        m_server->resumeAccepting();
        return;
    }
    // Deleting the old server closes its descriptor. The duplicate held by the new server keeps
    // the listening socket, with its queue, open.
    delete m_server;
    m_server = server;
}

void RouterServer::onNewConnection() {
    // m_server is checked again each round, because the signals emitted below run other code
    // before the next accept.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // A connection over the limit of 32, or from a peer the allow list refuses, is cut at once
        // with no reply.
        if (m_clients.size() >= kMaxClients || !m_allow.allows(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Parented to the server so that a client not yet dropped is deleted with it.
        socket->setParent(this);
        Client client;
        client.ownerKey = OwnerKey(socket->peerAddress());
        const QString key = client.ownerKey;
        m_clients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Both disconnected and errorOccurred may fire for one socket, and drop ignores the second
        // call.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
        emit clientCountChanged(clientCount());
        // The dump shows the locks as this client's key sees them.
        send(socket, statusDump(key));
    }
}

void RouterServer::drop(QTcpSocket *socket) {
    // Sockets that are not clients are ignored, which makes repeated drops harmless.
    if (!m_clients.remove(socket))
        return;
    // Disconnecting first keeps abort from calling drop again through disconnected. deleteLater
    // lets callers further up the stack still use the pointer.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    emit clientCountChanged(clientCount());
}

void RouterServer::onReadyRead(QTcpSocket *socket) {
    while (m_clients.contains(socket) && socket->bytesAvailable() > 0) {
        // Reads at most 64 KiB per round and loops while bytes remain.
        const QByteArray bytes = socket->read(64 * 1024);
        const QList<Block> blocks = m_clients[socket].reader.feed(bytes);
        for (const Block &block : blocks) {
            // Handling a block can drop this client, for example through an overfull send buffer.
            // Its remaining blocks are then discarded.
            if (!m_clients.contains(socket))
                return;
            handle(socket, block);
        }
    }
}

void RouterServer::send(QTcpSocket *socket, const QByteArray &bytes) {
    if (!m_clients.contains(socket))
        return;
    socket->write(bytes);
    // A client that does not read is dropped once more than 1 MiB is waiting to be sent.
    if (socket->bytesToWrite() > kMaxSendBuffer)
        drop(socket);
}

void RouterServer::broadcast(const QByteArray &bytes) {
    // The keys are copied because send can drop clients during the loop.
    const QList<QTcpSocket *> sockets = m_clients.keys();
    for (QTcpSocket *socket : sockets)
        send(socket, bytes);
}

void RouterServer::handle(QTcpSocket *socket, const Block &block) {
    const RouterRequest request = ParseRequest(block, shape());
    const QString key = m_clients.value(socket).ownerKey;
    switch (request.kind) {
    case RouterRequest::Kind::Malformed:
        send(socket, FormatNak());
        return;
    case RouterRequest::Kind::Ping:
        send(socket, FormatAck());
        return;
    case RouterRequest::Kind::Query: {
        QByteArray body;
        const QString &h = request.header;
        // Known headers get their own block, and any other query header is answered with the
        // configuration block.
        if (h == QLatin1String(kPreambleHeader))
            body = FormatPreamble();
        else if (h == QLatin1String(kDeviceHeader))
            body = FormatDevice(deviceInfo());
        else if (h == QLatin1String(kInputLabelsHeader))
            body = FormatLabels(kInputLabelsHeader, labels(true));
        else if (h == QLatin1String(kOutputLabelsHeader))
            body = FormatLabels(kOutputLabelsHeader, labels(false));
        else if (h == QLatin1String(kLocksHeader))
            body = FormatLocks(lockViews(key, allOutputs(m_model.outPorts())));
        else if (h == QLatin1String(kRoutingHeader))
            body = FormatRouting(routing());
        else
            body = FormatConfiguration(m_takeMode.isEnabled());
        // A query is answered with an ACK followed by the requested block.
        send(socket, FormatAck() + body);
        return;
    }
    case RouterRequest::Kind::Routing: {
        // The audit event lists every requested route in our numbering before any check is made,
        // so refusals are logged with them.
        protocol::AuditEvent source = auditSource(socket);
        for (const RouterRequest::Route &route : request.routes) {
            source.outputs.append(route.output + 1);
            source.inputs.append(OurInput(route.input, m_model.inPorts()));
        }
        // Without the switcher a route cannot change: the client must not take it as done.
        if (!m_model.linkUp()) {
            source.result = protocol::AuditResult::NotSent;
            source.reason = QStringLiteral("link down");
            m_sink.audit(source);
            send(socket, FormatNak());
            return;
        }
        // A block is taken whole or not at all: one locked output refuses it.
        QList<Crosspoint> crosspoints;
        for (const RouterRequest::Route &route : request.routes) {
            const QString owner = m_locks.owner(route.output + 1);
            // A client's own locks do not stop it. One output locked by another owner refuses the
            // whole block with a NAK, and no command is sent.
            if (!owner.isEmpty() && owner != key) {
                source.result = protocol::AuditResult::Refused;
                source.reason = QStringLiteral("output %1 is locked").arg(route.output + 1);
                m_sink.audit(source);
                send(socket, FormatNak());
                return;
            }
            crosspoints.append({OurInput(route.input, m_model.inPorts()), route.output + 1});
        }
        // The ACK goes out before the commands. The routing itself is reported later by
        // flushRouting.
        send(socket, FormatAck());
        // Every requested line is told back, also one that changes nothing, when the session
        // applies what was written to the switcher (which announces the routing state).
        for (const RouterRequest::Route &route : request.routes) {
            // -2 never equals a snapshot value, so flushRouting reports these outputs even when
            // their input stays the same. Example: an output told 7 and requested at 7 again is
            // marked -2, and the next flush sees 7 != -2 and sends it.
            if (route.output < m_routingSent.size())
                m_routingSent[route.output] = -2;
        }
        // The commands are sent while an AuditScope built from this client's source is alive.
        const protocol::AuditScope scope(m_sink, auditSource(socket));
        SwitchCrosspoints(m_model, m_sink, crosspoints, m_switchMode);
        return;
    }
    case RouterRequest::Kind::InputLabels:
    case RouterRequest::Kind::OutputLabels: {
        const bool inputs = request.kind == RouterRequest::Kind::InputLabels;
        QList<QPair<int, QString>> lines;
        for (const RouterRequest::Label &label : request.labels)
            lines.append({inputs ? label.port + 1 : label.port, label.text});
        // A failed write gives a NAK and no broadcast.
        if (!WritePortNames(inputs ? m_inFile : m_outFile, lines,
                            inputs ? InputFiller : OutputFiller)) {
            send(socket, FormatNak());
            return;
        }
        send(socket, FormatAck());
        // Every client is told the renamed ports as the file now names them (a name equal to
        // its filler reads as none), each once.
        const QList<RouterRequest::Label> now = labels(inputs);
        QList<RouterRequest::Label> changed;
        for (const RouterRequest::Label &label : request.labels) {
            // A port named twice in the request is reported once, at its first place.
            const bool told = std::any_of(changed.cbegin(), changed.cend(),
                                          [&](const auto &c) { return c.port == label.port; });
            // now is indexed by protocol port, so a port past its end is left out.
            if (!told && label.port < now.size())
                changed.append(now.at(label.port));
        }
        // The broadcast goes to every client, including the sender.
        broadcast(FormatLabels(inputs ? kInputLabelsHeader : kOutputLabelsHeader, changed));
        emit portNamesChanged(inputs);
        return;
    }
    case RouterRequest::Kind::Locks: {
        for (const RouterRequest::Lock &lock : request.locks) {
            const QString owner = m_locks.owner(lock.output + 1);
            const bool othersLock = !owner.isEmpty() && owner != key;
            // Force passes any lock. All entries are checked before anything changes, so a refused
            // block changes no lock.
            if (othersLock && lock.action != LockAction::Force) {
                protocol::AuditEvent refused = auditSource(socket);
                refused.action = lock.action == LockAction::Lock ? protocol::AuditAction::Lock
                                                                 : protocol::AuditAction::Unlock;
                refused.outputs = {lock.output + 1};
                refused.result = protocol::AuditResult::Refused;
                refused.reason = QStringLiteral("locked by another");
                m_sink.audit(refused);
                send(socket, FormatNak());
                return;
            }
        }
        // The ACK comes before the changes. Each change then reaches the clients through
        // lockChanged and onLockChanged.
        send(socket, FormatAck());
        for (const RouterRequest::Lock &lock : request.locks) {
            const bool locking = lock.action == LockAction::Lock;
            const bool done =
                locking ? m_locks.lock(lock.output + 1, key)
                        : m_locks.unlock(lock.output + 1, key, lock.action == LockAction::Force);
            protocol::AuditEvent event = auditSource(socket);
            event.action = locking ? protocol::AuditAction::Lock : protocol::AuditAction::Unlock;
            event.outputs = {lock.output + 1};
            // A change that OutputLocks refused is audited as refused, even though the ACK has
            // already gone out.
            if (!done) {
                event.result = protocol::AuditResult::Refused;
                event.reason = QStringLiteral("not changed");
            }
            m_sink.audit(event);
        }
        return;
    }
    }
}

protocol::AuditEvent RouterServer::auditSource(const QTcpSocket *socket) const {
    protocol::AuditEvent source;
    source.origin = protocol::AuditOrigin::Router;
    source.peer =
        QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    return source;
}

void RouterServer::scheduleRoutingFlush() {
    // Many entry changes in one event round give a single flush.
    if (m_routingFlushQueued)
        return;
    m_routingFlushQueued = true;
    QMetaObject::invokeMethod(this, &RouterServer::flushRouting, Qt::QueuedConnection);
}

void RouterServer::flushRouting() {
    // Cleared first so that an entry change during the flush queues a new one.
    m_routingFlushQueued = false;
    const QVector<int> now = routingSnapshot();
    QList<RouterRequest::Route> changes;
    for (int k = 0; k < now.size(); ++k) {
        const int before = k < m_routingSent.size() ? m_routingSent.at(k) : -1;
        // Outputs whose input became unknown (-1) are not reported. Example: sent [2, -1, -2] and
        // now [2, 3, 4] reports outputs 1 and 2 with inputs 3 and 4.
        if (now.at(k) != before && now.at(k) >= 0)
            changes.append({k, now.at(k)});
    }
    // Replaced whole even while no client is connected, so it always holds the state of the last
    // flush.
    m_routingSent = now;
    if (!changes.isEmpty())
        broadcast(FormatRouting(changes));
}

void RouterServer::onLockChanged(int output) {
    // Outputs outside 1..outPorts have no protocol index and are not reported.
    if (output < 1 || output > m_model.outPorts())
        return;
    const QList<QTcpSocket *> sockets = m_clients.keys();
    for (QTcpSocket *socket : sockets) {
        const QString key = m_clients.value(socket).ownerKey;
        // Sent per client, because Owned and Locked depend on each client's key.
        send(socket, FormatLocks(lockViews(key, {output - 1})));
    }
}

void RouterServer::onShapeChanged() {
    // Both the port counts and the model kind call this, but only one report is queued.
    if (m_shapeQueued)
        return;
    m_shapeQueued = true;
    // The designation and the counts change together: one report after both.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_shapeQueued = false;
            // Replacing the snapshot here keeps a later flush from repeating as changes the full
            // routing sent below.
            m_routingSent = routingSnapshot();
            const QByteArray head = FormatDevice(deviceInfo()) +
                                    FormatLabels(kInputLabelsHeader, labels(true)) +
                                    FormatLabels(kOutputLabelsHeader, labels(false));
            const QByteArray tail = FormatRouting(routing());
            const QList<QTcpSocket *> sockets = m_clients.keys();
            for (QTcpSocket *socket : sockets) {
                const QString key = m_clients.value(socket).ownerKey;
                // Each client gets the device block, the labels, its own lock view and the full
                // routing in one write.
                send(socket,
                     head + FormatLocks(lockViews(key, allOutputs(m_model.outPorts()))) + tail);
            }
        },
        Qt::QueuedConnection);
}

} // namespace router
