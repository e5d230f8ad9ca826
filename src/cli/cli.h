#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace presets {
class PresetTable;
}
namespace protocol {
struct AuditEvent;
}
namespace session {
class MatrixSession;
}
namespace web {
class WebRemote;
}

// matrixctl: the program's command-line front. main() creates the application object and calls
// Run(); each group of commands lives in a file of its own.
namespace cli {

/// Exit statuses of matrixctl.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

/// The options of one command line, given before or after the command word (read by the
/// command's parser, commandline.cpp); values as typed, checked by the command that reads them.
struct Context {
    Context(QTextStream &o, QTextStream &e) : out(o), err(e) {}
    QTextStream &out;
    QTextStream &err;
    QString id; // --id; empty with idSet false: the stored device address
    bool idSet = false;
    QString model; // --model; the stored model when not set
    bool modelSet = false;
    QString mode; // --mode as typed; empty: all
    bool dryRun = false;
    bool json = false; // --json
    QString serial;    // --serial PORT
    QString baud;      // --baud N as typed
    QString server;    // --server HOST
    QString tcpPort;   // --port N as typed: the matrix control server's TCP port
    // Options of single commands.
    QString timeout;          // status, model: --timeout MS
    bool raw = false;         // status, model: --raw
    QString listen;           // serve --listen ADDRESS
    QString routerPort;       // serve --router-port N
    QString poll;             // serve --poll SECONDS
    QString webPort;          // serve --web-port N
    QString webPresets;       // serve --web-presets FILE
    QString mqtt;             // serve --mqtt URL
    QString mqttCa;           // serve --mqtt-ca FILE
    QString mqttPasswordFile; // serve --mqtt-password-file FILE
    QString mqttId;           // serve --mqtt-id ID
    QString name;             // serve --name TEXT
    QString allow;            // serve --allow LIST
    bool allowSet = false;    // --allow given (an empty LIST lets everyone in)
    QString link;             // simulate --link PATH
    QString map;              // ports --map COMn=DEVICE
    QString encoding;         // preset list/run --encoding NAME
    bool encodingSet = false;
    bool relocateIn = false;  // relocate --in
    bool relocateOut = false; // relocate --out
    bool force = false;       // unlock --force
    QString since;            // log --since TIME
    QString output;           // log --output N
};

/// Runs matrixctl with `args` (without the program name).
int Run(const QStringList &args, QTextStream &out, QTextStream &err);

/// The usage text.
QString Usage();

/// One command ready to leave: its text and SendCommand's hex flag.
struct OutgoingCommand {
    QString text;
    bool hexFlag = false;
};

/// Fills the --id and --model defaults from the stored settings (cmd_settings.cpp).
void LoadStoredDefaults(Context &ctx);

/// Prints the two dry-run lines of each command: the sent-log line, then the bytes as
/// upper-case hexadecimal pairs (cmd_compose.cpp).
void PrintDryRun(Context &ctx, const QList<OutgoingCommand> &commands);

/// Sends the commands in order through the transport chosen by --serial/--server or the stored
/// settings; returns the exit status (cmd_transport.cpp).
/// `source`, when given, names who sends them in the audit trail (default: matrixctl).
int SendCommands(Context &ctx, const QList<OutgoingCommand> &commands,
                 const protocol::AuditEvent *source = nullptr);

/// Checks --serial/--server/--baud before a long run; kExitOk, or kExitUsage after a message.
int CheckTransportOptions(Context &ctx);

// Command groups; `args` holds the command words and the arguments after them, counted by the
// command's parser (commandline.cpp); the options are in `ctx`.
int RunCompose(Context &ctx, const QStringList &args);   // switch, select-input, ..., crosspoint
int RunSettings(Context &ctx, const QStringList &args);  // settings
int RunTransport(Context &ctx, const QStringList &args); // status, model, serve, simulate, ports
int RunPresets(Context &ctx, const QStringList &args);   // preset, schedule
int RunWeb(Context &ctx, const QStringList &args);       // web-code
int RunLocks(Context &ctx, const QStringList &args);     // lock, unlock, locks
int RunLog(Context &ctx, const QStringList &args);       // log

/// Where `serve` runs its web remote.
struct WebServeOptions {
    QHostAddress address = QHostAddress::AnyIPv4;
    quint16 port = 0;
    QString presetFile;    ///< the preset file whose rows the pages offer; default VuduDoro.ZQM
    QString allowList;     ///< PeerAllowList text given on the command line
    bool allowSet = false; ///< false: the stored allow list of the web remote
};

/// Starts the web remote beside `serve` with the stored access code, read-only choice and allow
/// list (or the one of `opt`), the port-name files and the preset file of the working directory;
/// false after saying why (cmd_web.cpp).
bool StartWebRemote(Context &ctx, session::MatrixSession &session, const WebServeOptions &opt,
                    web::WebRemote &remote, presets::PresetTable &table);

} // namespace cli
