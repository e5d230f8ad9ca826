#pragma once

#include "dispatcher.h"
#include "matrixmodel.h"
#include "trafficlog.h"

#include <QObject>
#include <memory>

namespace settings {
struct SystemData;
}

namespace router {
class OutputLocks;
class RouterServer;
class TakeMode;
} // namespace router

namespace protocol {

class RelayServer;
class SerialPort;
class TcpClient;
class TimerFactory;

/// The core objects that the window and matrixctl share: the matrix model, the traffic logs,
/// the dispatcher over the given transports, the relay server, the output locks, take mode and
/// the router control server. Received chunks of the serial port go to HandleReply.
class MatrixSession : public QObject {
    Q_OBJECT
public:
    /// `timers` drives the protocol's timers (tests pass fakes); null: Qt timers.
    MatrixSession(settings::SystemData &data, SerialPort &comm, TcpClient &tcp,
                  QObject *parent = nullptr, TimerFactory *timers = nullptr);
    ~MatrixSession() override;

    settings::SystemData &data() { return m_data; }
    MatrixModel &model() { return m_model; }
    TrafficLog &log() { return m_log; }
    Dispatcher &dispatcher() { return m_dispatcher; }
    RelayServer &relay() { return *m_relay; }
    router::OutputLocks &locks() { return *m_locks; }
    router::TakeMode &takeMode() { return *m_takeMode; }
    router::RouterServer &router() { return *m_router; }
    SerialPort &comm() { return m_comm; }

    /// Parses one received chunk: logs it, stores it as the last reply, and applies a status or
    /// model reply. Throws util::Error when a model reply's designation cannot be parsed
    /// (the address and model text are already set then).
    void HandleReply(const QByteArray &bytes);

signals:
    /// An error raised while handling a receive event (there is no caller to throw to).
    void errorRaised(const QString &message);

private:
    void onReceiveData(const QByteArray &bytes);

    settings::SystemData &m_data;
    SerialPort &m_comm;
    MatrixModel m_model;
    TrafficLog m_log;
    Dispatcher m_dispatcher;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<router::OutputLocks> m_locks;
    std::unique_ptr<router::TakeMode> m_takeMode;
    std::unique_ptr<router::RouterServer> m_router;
};

} // namespace protocol
