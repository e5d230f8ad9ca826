#pragma once

// What the transport commands of matrixctl share (status, model, serve, simulate, ports and the
// sending of composed commands): the choice of route, the core objects of one run, the
// matrix control server's answers, and a stop on SIGINT/SIGTERM.

#include "cli.h"

#include "protocol/qttcpclient.h"
#include "protocol/replyparser.h"
#include "protocol/systemserialport.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>

namespace cli {

constexpr int kDefaultTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 5000;

/// How the switcher is reached: its serial port, or a matrix control server.
struct Route {
    bool serial = false;
    QString port;        // COM1..COM8 or a device path; empty: no port chosen
    quint32 baud = 9600; // 0: no rate chosen
    QString server;
    quint16 tcpPort = protocol::kMatrixServerPort;
};

/// A wrong command line; printed with the usage text when withUsage.
struct UsageError {
    QString message;
    bool withUsage = false;
};

quint32 parseBaud(const QString &text);
quint16 parsePort(const QString &text);

/// --serial/--server/--port as given, or the stored settings exactly as the window uses them.
Route chooseRoute(const Context &ctx);

/// The server as the user named it, with its port when that is not the usual one.
QString describeServer(const Route &route);

/// The core objects of one matrixctl run, as the window holds them.
struct Link {
    settings::SystemData data;
    protocol::SystemSerialPort comm;
    protocol::QtTcpClient tcp;
    session::MatrixSession session{data, comm, tcp};
    QString openFailure;

    Link();
    /// Opens the serial port of `route`; prints why not on failure.
    bool openSerial(Context &ctx, const Route &route);
};

/// The options of one transport command, checked.
struct Options {
    int timeoutMs = kDefaultTimeoutMs;
    bool raw = false;
    bool json = false;
    QString listen;
    QString link;
    QString map;
    QString webPort;        ///< serve --web-port N as typed; empty: no web remote
    QString webPresets;     ///< serve --web-presets FILE
    quint16 routerPort = 0; // --router-port; 0: off
    int pollSeconds = 0;    // --poll; 0: off
};
/// Throws UsageError for a value that cannot be read.
Options parseOptions(const Context &ctx);

/// Runs `loop` until SIGINT or SIGTERM (POSIX), a console control event such as Ctrl+C
/// (Windows), or until it is quit otherwise.
class StopSignals {
public:
    explicit StopSignals(QEventLoop &loop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct Private;
    Private *d = nullptr;
};

// One file per command.
int runQuery(Context &ctx, bool status); // cmd_query.cpp
int runServe(Context &ctx);              // cmd_serve.cpp
int runSimulate(Context &ctx);           // cmd_simulate.cpp
int runPorts(Context &ctx);              // cmd_ports.cpp

} // namespace cli
