#include "dispatcher.h"

#include "serialport.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "tcpclient.h"
#include "timer.h"
#include "trafficlog.h"
#include "util/encoding.h"
#include "util/textutil.h"

namespace protocol {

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
    if (m_lost || !m_portOpen)
        return;
    m_lost = true;
    m_reopen->start(kReopenMs);
    emit portLost(m_portName, reason);
}

void Dispatcher::onReopenTimer() {
    if (!m_lost)
        return;
    // In network mode the port is not needed; the attempts resume with serial mode.
    if (m_data.UseRS232) {
        int result = -1;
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
            m_portOpen = m_serialReady = true;
            emit portRestored(m_portName);
            return;
        }
    }
    m_reopen->start(kReopenMs);
}

void Dispatcher::SendCommand(const QString &text, bool hexFlag) {
    QString copy = text;
    if (hexFlag) {
        m_log.appendSent(util::HexDump(copy));
    } else {
        m_log.appendSent(copy);
        util::DecodeCharEscapes(copy);
    }
    SendBytes(util::ToWireBytes(copy));
}

void Dispatcher::noteSent(const QString &line) {
    m_log.appendSent(line);
}

void Dispatcher::SendBytes(const QByteArray &bytes) {
    if (m_data.UseRS232)
        SendSerial(bytes);
    else
        SendTcp(bytes);
}

void Dispatcher::SendSerial(const QByteArray &bytes) {
    if (!m_serialReady)
        return;
    // The port takes at most kSerialChunk bytes per write; longer requests (the relay passes up
    // to 8192) go out as consecutive writes, which the port keeps in order.
    for (qsizetype at = 0; at < bytes.size(); at += kSerialChunk)
        m_comm.WriteCommData(bytes.mid(at, kSerialChunk));
}

bool Dispatcher::SendTcp(const QByteArray &bytes) {
    const QString host = util::TrimText(m_serverName);
    const bool connected = m_tcp.Connect(host, m_tcpPort);
    bool sent = false;
    if (connected)
        sent = m_tcp.SendBuf(bytes) == bytes.size();
    m_tcp.Disconnect();
    if (!sent)
        emit tcpSendFailed(host);
    return sent;
}

void Dispatcher::OpenComm(int portIndex, quint32 baudRate) {
    if (!m_data.UseRS232)
        return;
    OpenPort(QStringLiteral("COM%1").arg(portIndex + 1), baudRate);
}

bool Dispatcher::OpenPort(const QString &portName, quint32 baudRate) {
    emit portNameChanged(portName);
    const bool wasLost = m_lost;
    m_lost = false;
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
    if (m_portOpen && wasLost)
        emit portRestored(portName);
    if (!m_portOpen) {
        const int language = settings::EffectiveLanguage(m_data);
        emit commOpenFailed(settings::LangText(language, 159) + portName,
                            settings::LangText(language, 160));
    }
    return m_portOpen;
}

} // namespace protocol
