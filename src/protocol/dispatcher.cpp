#include "dispatcher.h"

#include "serialport.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "tcpclient.h"
#include "trafficlog.h"
#include "util/encoding.h"
#include "util/textutil.h"

namespace protocol {

Dispatcher::Dispatcher(settings::SystemData &data, TrafficLog &log, SerialPort &comm,
                       TcpClient &tcp, QObject *parent)
    : QObject(parent), m_data(data), m_log(log), m_comm(comm), m_tcp(tcp) {}

bool Dispatcher::portOpen() const {
    return m_portOpen && m_comm.isOpen();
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
    if (!m_portOpen) {
        const int language = settings::EffectiveLanguage(m_data);
        emit commOpenFailed(settings::LangText(language, 159) + portName,
                            settings::LangText(language, 160));
    }
    return m_portOpen;
}

} // namespace protocol
