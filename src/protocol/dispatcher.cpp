/*
 * Sends command bytes either to the serial port (when UseRS232 is set) or to a server over one TCP
 * connection per send, and tracks whether that link is up. SendCommand turns text into wire bytes,
 * sends them through SendBytes, then logs and audits the result. The one m_reopen timer does two
 * jobs, chosen by mode in onReopenTimer: retrying a lost serial port, and probing a server that
 * cannot be reached. Each state change ends in updateLink, which emits linkChanged only when
 * linkUp() or linkName() differs from what was last told. Asynchronous TCP callbacks hold a
 * QPointer, so they do nothing once the Dispatcher is gone.
 */
#include "dispatcher.h"

#include "serialport.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "tcpclient.h"
#include "timer.h"
#include "trafficlog.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QPointer>

namespace protocol {

// The query texts whose answers a server passes back.
static bool isQuery(const QByteArray &bytes) {
    // Only exact matches count; any other bytes, even with a trailing blank, take the
    // connect-send-disconnect path.
    return bytes == "*!" || bytes == "*?!";
}

Dispatcher::Dispatcher(settings::SystemData &data, TrafficLog &log, SerialPort &comm,
                       TcpClient &tcp, QObject *parent, TimerFactory *timers)
    : QObject(parent), m_data(data), m_log(log), m_comm(comm), m_tcp(tcp),
      m_reopen((timers ? timers : &QtTimerFactory::instance())->createTimer(this)) {
    connect(&m_comm, &SerialPort::portLost, this, &Dispatcher::onPortLost);
    connect(&m_comm, &SerialPort::bytesWritten, this, &Dispatcher::serialWritten);
    connect(m_reopen, &Timer::timeout, this, &Dispatcher::onReopenTimer);
}

bool Dispatcher::portOpen() const {
    return m_portOpen && m_comm.isOpen();
}

qint64 Dispatcher::serialPending() const {
    return m_comm.bytesToWrite();
}

void Dispatcher::onPortLost(const QString &reason) {
    // Repeated loss reports, and losses of a port that was never opened, are dropped, so each loss
    // starts the timer and emits portLost once.
    if (m_lost || !m_portOpen)
        return;
    m_lost = true;
    m_reopen->start(kReopenMs);
    emit portLost(m_portName, reason);
    updateLink();
}

void Dispatcher::onReopenTimer() {
    // In network mode with the server down, a tick becomes a probe, and the port retry is skipped.
    if (!m_data.UseRS232 && !m_serverReached) {
        probeServer();
        return;
    }
    // In network mode with a lost port, this falls through and only reschedules, keeping the
    // attempts alive until serial mode returns.
    if (!m_lost)
        return;
    // In network mode the port is not needed; the attempts resume with serial mode.
    if (m_data.UseRS232) {
        int result = -1;
        // An exception from the port counts as a failed opening, like any StartComm result other
        // than 1.
        try {
            m_comm.StopComm();
            m_comm.setCommName(m_portName);
            m_comm.setBaudRate(m_baudRate);
            result = m_comm.StartComm();
        } catch (...) {
            result = -1;
        }
        if (result == 1) {
            m_lost = false;
            m_openError = {};
            m_openFailed = false;
            m_portOpen = m_serialReady = true;
            emit portRestored(m_portName);
            updateLink();
            return;
        }
    }
    // Each failed or skipped attempt schedules the next.
    m_reopen->start(kReopenMs);
}

void Dispatcher::SendCommand(const QString &text, bool hexFlag) {
    QString copy = text;
    QString line;
    // With hexFlag the log shows a hex dump and the text is sent without decoding; otherwise the
    // log keeps the typed text and only the sent bytes get escapes decoded.
    if (hexFlag) {
        line = util::HexDump(copy);
    } else {
        line = copy;
        util::DecodeCharEscapes(copy);
    }
    // Sent first, logged after: the sent list tells whether the command left.
    const QByteArray bytes = util::ToWireBytes(copy);
    const bool sent = SendBytes(bytes);
    m_log.appendSent(line, sent);
    emit commandAudited(auditSource(), bytes, sent);
}

void Dispatcher::audit(const AuditEvent &event) {
    emit audited(event);
}

void Dispatcher::noteSent(const QString &line) {
    m_log.appendSent(line);
}

bool Dispatcher::SendBytes(const QByteArray &bytes) {
    if (m_data.UseRS232)
        return SendSerial(bytes);
    return SendTcp(bytes);
}

bool Dispatcher::SendSerial(const QByteArray &bytes) {
    // Empty input returns false and emits nothing.
    if (!m_serialReady || bytes.isEmpty())
        return false;
    // The port takes at most kSerialChunk bytes per write; longer requests (the relay passes up
    // to 8192) go out as consecutive writes, which the port keeps in order.
    bool written = true;
    // Example: 9000 bytes go out as 4096, 4096 and 808. The loop stops at the first refused write,
    // and commandWritten fires only when every chunk was taken.
    for (qsizetype at = 0; at < bytes.size() && written; at += kSerialChunk)
        written = m_comm.WriteCommData(bytes.mid(at, kSerialChunk));
    if (written)
        emit commandWritten(bytes);
    return written;
}

bool Dispatcher::SendTcp(const QByteArray &bytes) {
    const QString host = util::TrimText(m_serverName);
    if (host.isEmpty()) {
        // No server set: nothing can leave, and the sent log must not say it did.
        setServerReached(false);
        emit tcpSendFailed(host);
        return false;
    }
    // Returns true before any answer arrives; delivery or failure is reported later by the
    // callback.
    if (m_readServerAnswers && isQuery(bytes)) {
        QPointer<Dispatcher> self(this);
        m_tcp.Exchange(host, m_tcpPort, bytes, kServerAnswerMs,
                       [self, bytes, host](bool delivered, const QByteArray &answer) {
                           if (!self)
                               return;
                           if (delivered) {
                               self->onServerTook(bytes, answer);
                               return;
                           }
                           self->setServerReached(false);
                           emit self->tcpSendFailed(host);
                       });
        return true;
    }
    // Disconnect runs even when Connect failed.
    const bool connected = m_tcp.Connect(host, m_tcpPort);
    bool sent = false;
    if (connected)
        sent = m_tcp.SendBuf(bytes) == bytes.size();
    m_tcp.Disconnect();
    if (!sent) {
        setServerReached(false);
        emit tcpSendFailed(host);
        return false;
    }
    onServerTook(bytes, QByteArray());
    return true;
}

void Dispatcher::onServerTook(const QByteArray &bytes, const QByteArray &answer) {
    setServerReached(true);
    emit commandWritten(bytes);
    if (!answer.isEmpty())
        emit serverAnswered(answer);
}

void Dispatcher::setServerName(const QString &name) {
    if (name == m_serverName)
        return;
    m_serverName = name;
    // A new server has not failed yet.
    m_serverReached = true;
    updateLink();
}

void Dispatcher::setServerReached(bool reached) {
    // Only a real transition restarts the timer and updates the link.
    if (reached == m_serverReached)
        return;
    m_serverReached = reached;
    // Serial mode never probes the server.
    if (!reached && !m_data.UseRS232)
        m_reopen->start(kReopenMs);
    updateLink();
}

void Dispatcher::probeServer() {
    // While the server cannot be reached it is asked for the routing every kReopenMs, without a
    // line in the sent list; the answer that brings it back also brings the routing.
    if (m_probing)
        return;
    m_probing = true;
    QPointer<Dispatcher> self(this);
    const QByteArray query("*!");
    m_tcp.Exchange(util::TrimText(m_serverName), m_tcpPort, query, kServerAnswerMs,
                   [self, query](bool delivered, const QByteArray &answer) {
                       if (!self)
                           return;
                       self->m_probing = false;
                       // If serial mode was chosen while the probe ran, its result is dropped and
                       // no retry is scheduled.
                       if (self->m_data.UseRS232)
                           return;
                       if (delivered)
                           self->onServerTook(query, answer);
                       else
                           self->m_reopen->start(kReopenMs);
                   });
}

bool Dispatcher::linkUp() const {
    if (m_data.UseRS232)
        return portOpen() && !m_lost;
    return m_serverReached;
}

QString Dispatcher::linkName() const {
    return m_data.UseRS232 ? m_portName : util::TrimText(m_serverName);
}

void Dispatcher::updateLink() {
    // Ensures a down server gets probed when neither a timer nor a probe is pending, for instance
    // right after switching to network mode.
    if (!m_data.UseRS232 && !m_serverReached && !m_reopen->isActive() && !m_probing)
        m_reopen->start(kReopenMs);
    const bool up = linkUp();
    const QString name = linkName();
    // m_linkToldUp starts true with an empty name, so a first call that finds the link up with an
    // empty name emits nothing.
    if (up == m_linkToldUp && name == m_linkToldName)
        return;
    m_linkToldUp = up;
    m_linkToldName = name;
    emit linkChanged(up, name);
}

void Dispatcher::OpenComm(int portIndex, quint32 baudRate) {
    if (!m_data.UseRS232)
        return;
    // portIndex 0 gives "COM1".
    OpenPort(QStringLiteral("COM%1").arg(portIndex + 1), baudRate);
}

bool Dispatcher::OpenPort(const QString &portName, quint32 baudRate) {
    emit portNameChanged(portName);
    // Remembered so that portRestored is emitted only when this opening replaces a lost port.
    const bool wasLost = m_lost;
    m_lost = false;
    // An explicit opening replaces the periodic attempts.
    m_reopen->stop();
    m_portName = portName;
    m_baudRate = baudRate;
    int result = -1;
    try {
        m_comm.StopComm();
        m_comm.setCommName(portName);
        m_comm.setBaudRate(baudRate);
        result = m_comm.StartComm();
    } catch (...) {
        result = -1;
    }
    m_portOpen = m_serialReady = (result == 1);
    m_openError = {};
    m_openFailed = !m_portOpen;
    // The port's error is read only on failure; after a success it stays cleared.
    if (m_openFailed)
        m_openError = m_comm.lastOpenError();
    if (m_portOpen && wasLost)
        emit portRestored(portName);
    updateLink();
    if (!m_portOpen) {
        const int language = settings::EffectiveLanguage(m_data);
        emit commOpenFailed(CommOpenFailureMessage(language, portName, m_openError),
                            settings::LangText(language, 160));
    }
    return m_portOpen;
}

void Dispatcher::ClosePort() {
    m_lost = false;
    m_openError = {};
    m_openFailed = false;
    try {
        m_comm.StopComm();
    } catch (...) {
    }
    m_portOpen = m_serialReady = false;
    updateLink();
}

} // namespace protocol
