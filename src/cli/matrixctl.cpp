/*
 * Holds matrixctl's general usage text and its entry point. Run passes the arguments to
 * ParseCommandLine, which fills a Context, and then dispatches on the first command word to one of
 * the Run* functions. After the command finishes, Run reports any settings file that could not be
 * read and was set aside.
 */
#include "cli.h"
#include "commandline.h"

#include "settings/valuestore.h"

namespace cli {

// Written out by hand rather than built from the command table. It is printed for "help", for an
// empty or unknown command, and under usage errors that have no command spec.
QString Usage() {
    return QStringLiteral(
        "Usage: matrixctl [OPTIONS] COMMAND [ARGS...]\n"
        "       matrixctl COMMAND --help | matrixctl help COMMAND\n"
        "\n"
        "Compose and send matrix switcher commands, query the switcher, relay commands and\n"
        "run presets without the window. Options may come before or after the command word;\n"
        "COMMAND --help lists the options of that command.\n"
        "\n"
        "Options:\n"
        "  --id TEXT        device address text (default: the stored one)\n"
        "  --model TEXT     model designation, sets the port counts (default: the stored one)\n"
        "  --mode MODE      switch mode: all, vga, video, audio, av, vga+a, vga+v (default all)\n"
        "  --dry-run        print the log line and the bytes instead of sending\n"
        "  --serial PORT    send over a serial port (COM1..COM8 or a device path)\n"
        "  --baud N         4800, 9600 or 19200 (default 9600)\n"
        "  --server HOST    send through a matrix control server (network mode)\n"
        "  --port N         the matrix control server's TCP port (default 64710); for serve,\n"
        "                   the port to listen on\n"
        "  --json           status, model, settings, ports, preset list: one JSON document\n"
        "  --help, --version\n"
        "  (each command takes the options it uses; see COMMAND --help)\n"
        "\n"
        "Commands:\n"
        "  switch OUTPUT INPUT          matrix switch\n"
        "  select-input N               select an input\n"
        "  select-output N              select an output\n"
        "  all-outputs                  all outputs\n"
        "  save-preset N                save the switcher's state as preset N (0..32)\n"
        "  load-preset N                load the switcher's preset N (1..32)\n"
        "  poll-stop                    stop time polling\n"
        "  poll-time MIN SEC            set the poll time and start polling\n"
        "  poll-port OUTPUT [INPUTS]    poll a port\n"
        "  multi PORTS                  multi switch by port characters (pairs: output input)\n"
        "  relocate [--in|--out] PORT NEWPORT\n"
        "                               port relocation\n"
        "  raw TEXT                     any command text ('#' escapes decoded)\n"
        "  set-id | get-id | get-model  device address and model commands\n"
        "  crosspoint OUTPUT INPUT      the crosspoint panel's switch command\n"
        "                               (--mode all, video, vga or audio)\n"
        "  settings [--json]            show the stored settings record\n"
        "  status [--timeout MS] [--raw] [--json]\n"
        "                               query the routing state\n"
        "  model [--timeout MS] [--raw] [--json]\n"
        "                               query the device address and model\n"
        "  serve --serial PORT [--baud N] [--listen ADDRESS] [--port N] [--router-port N]\n"
        "        [--web-port N] [--web-presets FILE] [--allow LIST] [--name TEXT]\n"
        "        [--mqtt URL [--mqtt-ca FILE] [--mqtt-password-file FILE] [--mqtt-id ID]]\n"
        "                               run the matrix control server without a window\n"
        "                               (--router-port: also the router control server for\n"
        "                               button panels on that port; 0 = off, the default;\n"
        "                               --web-port: also the web remote, with the code of\n"
        "                               web-code and the presets of FILE, default VuduDoro.ZQM;\n"
        "                               --allow: the addresses and subnets that may connect,\n"
        "                               comma-separated, empty = all; default: the stored list;\n"
        "                               --mqtt: also the switcher on that MQTT broker,\n"
        "                               mqtt://[USER@]HOST[:PORT] or mqtts://...; the password\n"
        "                               from --mqtt-password-file or VUDUDORO_MQTT_PASSWORD)\n"
        "  simulate [--model TEXT] [--id C] [--link PATH]\n"
        "                               run a switcher simulator on a new pseudo-terminal\n"
        "  ports [--map COMn=DEVICE] [--json]\n"
        "                               show or change the COM port mapping\n"
        "  lock OUTPUT | unlock [--force] OUTPUT | locks\n"
        "                               this station's stored output locks\n"
        "  log [--since TIME] [--output N] [--json]\n"
        "                               the audit trail: who switched what, when\n"
        "  preset list FILE [--encoding NAME] [--json]\n"
        "                               list the presets of a preset file\n"
        "  preset run FILE ROW [--encoding NAME]\n"
        "                               switch a preset (ROW: number or name)\n"
        "                               (--encoding: auto (default), locale, UTF-8,\n"
        "                               GB18030, Big5 or windows-1252)\n"
        "  schedule FILE                run the automatic schedule of a preset file\n"
        "  web-code                     store the web remote's access code (read from standard\n"
        "                               input; kept only as a salted hash)\n"
        "\n"
        "Exit status:\n"
        "  0  done\n"
        "  1  failed: the switcher or the matrix control server cannot be reached or does\n"
        "     not answer, a file cannot be read, nothing to send\n"
        "  2  bad usage or input: unknown command or option, bad or missing argument\n");
}

// Declared ahead of Run so Run can call it before it is defined.
static int runCommand(const QStringList &args, QTextStream &out, QTextStream &err);

// The exit status is the command's own; the notices below only add text to the error stream.
int Run(const QStringList &args, QTextStream &out, QTextStream &err) {
    const int code = runCommand(args, out, err);
    // A settings file that could not be read was set aside while the command ran: said once.
    for (const settings::StoreNotice &notice : settings::TakeStoreNotices()) {
        err << "matrixctl: the settings file \"" << notice.path
            << "\" could not be read; it was kept as \"" << notice.setAsidePath
            << "\" and the default settings are in use\n";
    }
    return code;
}

// Each call has its own Context, which ParseCommandLine fills from the options.
static int runCommand(const QStringList &args, QTextStream &out, QTextStream &err) {
    Context ctx(out, err);
    const CommandLine line = ParseCommandLine(args, ctx);
    // Done and Usage have already printed their text; only the exit status is left to return.
    if (line.outcome != CommandLine::Outcome::Run)
        return line.exitCode;
    const QStringList &words = line.words;
    // Safe because a Run outcome always has a spec and words that start with the command words.
    const QString command = words.first();
    if (command == QLatin1String("settings"))
        return RunSettings(ctx, words);
    if (command == QLatin1String("status") || command == QLatin1String("model") ||
        command == QLatin1String("serve") || command == QLatin1String("simulate") ||
        command == QLatin1String("ports"))
        return RunTransport(ctx, words);
    if (command == QLatin1String("web-code"))
        return RunWeb(ctx, words);
    // "preset" covers both "preset list" and "preset run"; the subcommand is at words[1] for
    // RunPresets to read.
    if (command == QLatin1String("preset") || command == QLatin1String("schedule"))
        return RunPresets(ctx, words);
    if (command == QLatin1String("lock") || command == QLatin1String("unlock") ||
        command == QLatin1String("locks"))
        return RunLocks(ctx, words);
    if (command == QLatin1String("log"))
        return RunLog(ctx, words);
    // Every other command, from switch to crosspoint, is one that composes and sends a command
    // text.
    return RunCompose(ctx, words);
}

} // namespace cli
