#include "matrixsession.h"

#include "relayserver.h"
#include "replyparser.h"
#include "serialport.h"
#include "util/error.h"

namespace protocol {

MatrixSession::MatrixSession(settings::SystemData &data, SerialPort &comm, TcpClient &tcp,
                             QObject *parent, TimerFactory *timers)
    : QObject(parent), m_data(data), m_comm(comm),
      m_dispatcher(data, m_log, comm, tcp, nullptr, timers),
      m_relay(std::make_unique<RelayServer>(m_model, m_dispatcher, nullptr, timers)) {
    connect(&m_comm, &SerialPort::receiveData, this, &MatrixSession::onReceiveData);
}

MatrixSession::~MatrixSession() = default;

void MatrixSession::HandleReply(const QByteArray &bytes) {
    const ParsedReply reply = ParseReply(bytes);
    m_model.setLastReply(reply.text);
    m_log.appendReceived(reply.text);
    ApplyReply(reply, m_model);
}

void MatrixSession::onReceiveData(const QByteArray &bytes) {
    // The receive event has no caller to report to: errors become an announcement. Replies that
    // arrived in one chunk are read one by one.
    for (const QByteArray &reply : SplitReplies(bytes)) {
        try {
            HandleReply(reply);
        } catch (const util::Error &e) {
            emit errorRaised(e.message());
        } catch (const std::exception &e) {
            emit errorRaised(QString::fromLocal8Bit(e.what()));
        }
    }
}

} // namespace protocol
