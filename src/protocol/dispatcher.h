#pragma once

#include "commandsink.h"
#include "serialfailure.h"
#include "tcpclient.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace settings {
struct SystemData;
}

namespace protocol {

class SerialPort;
class TcpClient;
class Timer;
class TimerFactory;
class TrafficLog;

/// Every command leaves through here: logged, escapes decoded, turned into bytes and handed to
/// the serial port (UseRS232) or to the matrix control server over a fresh TCP connection.
class Dispatcher : public QObject, public CommandSink {
    Q_OBJECT
public:
    /// `timers` drives the reopening of a lost port; null: Qt timers.
    Dispatcher(settings::SystemData &data, TrafficLog &log, SerialPort &comm, TcpClient &tcp,
               QObject *parent = nullptr, TimerFactory *timers = nullptr);

    void SendCommand(const QString &text, bool hexFlag) override;
    bool isOutputLocked(int output) const override { return m_lockQuery && m_lockQuery(output); }
    void noteSent(const QString &line) override;
    /// Where isOutputLocked() asks (the session's output locks).
    void setOutputLockQuery(std::function<bool(int)> query) { m_lockQuery = std::move(query); }
    void pushAuditSource(const AuditEvent &source) override { m_auditSources.append(source); }
    void popAuditSource() override {
        if (!m_auditSources.isEmpty())
            m_auditSources.removeLast();
    }
    void audit(const AuditEvent &event) override;
    /// The source of commands sent outside any AuditScope (the window's or matrixctl's own).
    void setDefaultAuditSource(const AuditEvent &source) { m_defaultAuditSource = source; }
    /// The innermost source named by an AuditScope, else the default one.
    const AuditEvent &auditSource() const {
        return m_auditSources.isEmpty() ? m_defaultAuditSource : m_auditSources.last();
    }
    /// Tells the audit trail of bytes a relay client asked for (the relay writes them itself
    /// through SendSerial); `sent` whether they reached the line.
    void auditRelayed(const AuditEvent &source, const QByteArray &bytes, bool sent) {
        emit commandAudited(source, bytes, sent);
    }
    bool portCounts(int *inPorts, int *outPorts) const override {
        return m_portCounts && m_portCounts(inPorts, outPorts);
    }
    /// Where portCounts() asks (the session's matrix model).
    void setPortCountQuery(std::function<bool(int *, int *)> query) {
        m_portCounts = std::move(query);
    }
    /// Hands bytes to the transport of the chosen mode; true when they left (written to the
    /// serial port, or delivered to the server).
    bool SendBytes(const QByteArray &bytes);
    /// Writes to the serial port when SerialReady; safe to call for relayed requests. True when
    /// the port took every byte; commandWritten() tells what was written.
    bool SendSerial(const QByteArray &bytes);
    /// One connection to the server: connect, send, disconnect. True when all bytes were sent;
    /// a failure is announced by tcpSendFailed (the window stays silent, matrixctl reports it).
    /// The queries of address, routing and model ("*!", "*?!") go without blocking and read the
    /// server's answer, which serverAnswered() brings; they count as sent.
    bool SendTcp(const QByteArray &bytes);

    /// How long the answer of a query sent to the server is waited for.
    static constexpr int kServerAnswerMs = 4000;
    /// Whether queries in network mode wait for the server's answer (the default) or are sent
    /// and closed at once like any command (a command line that ends right after sending).
    void setServerAnswersRead(bool read) { m_readServerAnswers = read; }
    /// Whether commands reach the switcher now: the open serial port in serial mode, the last
    /// delivery to the server in network mode.
    bool linkUp() const;
    /// The serial port's name in serial mode, the server's name in network mode.
    QString linkName() const;
    /// The control mode (SystemData.UseRS232) or the server changed: the link is told anew, and
    /// in network mode a server that is down is asked again every kReopenMs.
    void updateLink();

    /// (Re)opens the serial port "COM<portIndex + 1>" at `baudRate` when serial mode is chosen;
    /// announces the port name, sets the flags and announces a failure.
    void OpenComm(int portIndex, quint32 baudRate);
    /// OpenComm's work for any port name (a COM name or a device path), whatever the mode;
    /// true when the port is open.
    bool OpenPort(const QString &portName, quint32 baudRate);
    /// Closes the serial port (network mode needs none, and another program may then open it):
    /// the flags go false and a lost port is no longer tried again.
    void ClosePort();
    /// The last opening failed, and no opening or ClosePort came since.
    bool openFailed() const { return m_openFailed; }
    /// Why the last opening failed (kind None when the component cannot tell).
    const SerialOpenError &openError() const { return m_openError; }

    /// Largest single serial write.
    static constexpr int kSerialChunk = 4096;
    /// The server's port; 64710 except in tests.
    void setTcpPort(quint16 port) { m_tcpPort = port; }

    /// The trimmed server name, the TCP client's remote host.
    void setServerName(const QString &name);
    QString serverName() const { return m_serverName; }

    /// PortOpen: the last opening succeeded and the port has not gone away since (a removed
    /// adapter counts as closed, so choosing serial mode again retries the opening).
    bool portOpen() const;
    bool serialReady() const { return m_serialReady; }

    /// Bytes handed to the serial port that have not reached the line yet.
    qint64 serialPending() const;

    /// Period of the reopening attempts after the port was lost.
    static constexpr int kReopenMs = 2000;
    /// True from the loss of the open port until it is open again (reopened by the periodic
    /// attempt, or by an OpenComm/OpenPort that succeeds).
    bool isPortLost() const { return m_lost; }
    /// The port name last given to OpenComm/OpenPort.
    QString portName() const { return m_portName; }

signals:
    /// "COM1".."COM8", for the status bar.
    void portNameChanged(const QString &name);
    /// The serial port could not be opened: message (row 159 + port name, the device and the
    /// reason with what to do) and caption (row 160) in the current language.
    void commOpenFailed(const QString &message, const QString &caption);
    /// A network send failed: the server could not be reached or took the bytes only in part.
    void tcpSendFailed(const QString &host);
    /// The open serial port went away (device removed, line error); announced at once. While
    /// serial mode is chosen the port is tried again every kReopenMs.
    void portLost(const QString &portName, const QString &reason);
    /// The lost port is open again.
    void portRestored(const QString &portName);
    /// Some bytes waiting for the serial line went out.
    void serialWritten();
    /// Bytes left for the switcher: written to the serial port, or delivered to the server
    /// (whoever sent them: a local command or a relayed request).
    void commandWritten(const QByteArray &bytes);
    /// The server answered a query sent in network mode: the answer, as the serial port would
    /// have delivered the switcher's.
    void serverAnswered(const QByteArray &answer);
    /// linkUp() or linkName() changed.
    void linkChanged(bool up, const QString &name);
    /// SendCommand sent `bytes` (`sent`: they reached the line) on behalf of `source` (the
    /// current AuditScope's, or the default one).
    void commandAudited(const protocol::AuditEvent &source, const QByteArray &bytes, bool sent);
    /// An action without a command of its own, or refused before sending (audit()).
    void audited(const protocol::AuditEvent &event);

private:
    void onPortLost(const QString &reason);
    void onReopenTimer();
    void setServerReached(bool reached);
    /// The server took `bytes` (and answered `answer`): it is reached, and what left is told.
    void onServerTook(const QByteArray &bytes, const QByteArray &answer);
    void probeServer();

    settings::SystemData &m_data;
    TrafficLog &m_log;
    SerialPort &m_comm;
    TcpClient &m_tcp;
    QString m_serverName;
    quint16 m_tcpPort = kMatrixServerPort;
    bool m_portOpen = false;
    bool m_serialReady = true;
    QString m_portName;
    quint32 m_baudRate = 9600;
    bool m_lost = false;
    SerialOpenError m_openError;
    bool m_openFailed = false;
    bool m_serverReached = true;
    bool m_readServerAnswers = true;
    bool m_probing = false;
    bool m_linkToldUp = true;
    QString m_linkToldName;
    Timer *m_reopen;
    QList<AuditEvent> m_auditSources;
    AuditEvent m_defaultAuditSource;
    std::function<bool(int)> m_lockQuery;
    std::function<bool(int *, int *)> m_portCounts;
};

} // namespace protocol
