#include "matrixsession.h"

#include "relayserver.h"
#include "replyparser.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/takemode.h"
#include "serialport.h"
#include "util/error.h"

namespace protocol {

MatrixSession::MatrixSession(settings::SystemData &data, SerialPort &comm, TcpClient &tcp,
                             QObject *parent, TimerFactory *timers)
    : QObject(parent), m_data(data), m_comm(comm),
      m_dispatcher(data, m_log, comm, tcp, nullptr, timers),
      m_relay(std::make_unique<RelayServer>(m_model, m_dispatcher, nullptr, timers)),
      m_locks(std::make_unique<router::OutputLocks>()),
      m_takeMode(std::make_unique<router::TakeMode>()),
      m_router(
          std::make_unique<router::RouterServer>(m_model, m_dispatcher, *m_locks, *m_takeMode)) {
    m_dispatcher.setOutputLockQuery([this](int output) { return m_locks->isLocked(output); });
    connect(&m_comm, &SerialPort::receiveData, this, &MatrixSession::onReceiveData);
}

MatrixSession::~MatrixSession() {
    // The router server reports to its clients until it stops; it goes before what it reports.
    m_router.reset();
}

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
