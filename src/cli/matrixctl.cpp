#include "cli.h"

#include "settings/valuestore.h"

namespace cli {

QString Usage() {
    return QStringLiteral(
        "Usage: matrixctl [OPTIONS] COMMAND [ARGS...]\n"
        "\n"
        "Compose and send matrix switcher commands, query the switcher, relay commands and\n"
        "run presets without the window.\n"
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
        "        [--web-port N [--web-presets FILE]]\n"
        "                               run the matrix control server without a window\n"
        "                               (--router-port: also the router control server for\n"
        "                               button panels on that port; 0 = off, the default;\n"
        "                               --web-port: also the web remote, with the code of\n"
        "                               web-code and the presets of FILE, default VuduDoro.ZQM)\n"
        "  simulate [--model TEXT] [--id C] [--link PATH]\n"
        "                               run a switcher simulator on a new pseudo-terminal\n"
        "  ports [--map COMn=DEVICE] [--json]\n"
        "                               show or change the COM port mapping\n"
        "  lock OUTPUT | unlock [--force] OUTPUT | locks\n"
        "                               this station's stored output locks\n"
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

static bool takeValue(const QStringList &args, int &i, QString *value, Context &ctx) {
    if (i + 1 >= args.size()) {
        ctx.err << "matrixctl: option " << args.at(i) << " needs a value\n" << Usage();
        return false;
    }
    *value = args.at(++i);
    return true;
}

static int runCommand(const QStringList &args, QTextStream &out, QTextStream &err);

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

static int runCommand(const QStringList &args, QTextStream &out, QTextStream &err) {
    Context ctx(out, err);
    QStringList rest;
    bool literal = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (literal) {
            rest << a;
        } else if (a == QLatin1String("--")) {
            literal = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << Usage();
            return kExitOk;
        } else if (a == QLatin1String("--version")) {
            out << "matrixctl " << QStringLiteral(VUDUDORO_VERSION) << "\n";
            return kExitOk;
        } else if (a == QLatin1String("--dry-run")) {
            ctx.dryRun = true;
        } else if (a == QLatin1String("--json") && rest.isEmpty()) {
            ctx.json = true;
        } else if (a == QLatin1String("--id")) {
            if (!takeValue(args, i, &ctx.id, ctx))
                return kExitUsage;
            ctx.idSet = true;
        } else if (a == QLatin1String("--model")) {
            if (!takeValue(args, i, &ctx.model, ctx))
                return kExitUsage;
            ctx.modelSet = true;
        } else if (a == QLatin1String("--mode")) {
            if (!takeValue(args, i, &ctx.mode, ctx))
                return kExitUsage;
        } else if (a == QLatin1String("--serial")) {
            if (!takeValue(args, i, &ctx.serial, ctx))
                return kExitUsage;
        } else if (a == QLatin1String("--baud")) {
            if (!takeValue(args, i, &ctx.baud, ctx))
                return kExitUsage;
        } else if (a == QLatin1String("--server")) {
            if (!takeValue(args, i, &ctx.server, ctx))
                return kExitUsage;
        } else if (a == QLatin1String("--port")) {
            if (!takeValue(args, i, &ctx.tcpPort, ctx))
                return kExitUsage;
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty()) {
        err << Usage();
        return kExitUsage;
    }
    const QString command = rest.first();
    static const QStringList kJsonCommands = {QStringLiteral("status"), QStringLiteral("model"),
                                              QStringLiteral("settings"), QStringLiteral("ports"),
                                              QStringLiteral("preset")};
    if (ctx.json && !kJsonCommands.contains(command)) {
        err << "matrixctl: --json is for status, model, settings, ports and preset list\n";
        return kExitUsage;
    }
    if (command == QLatin1String("settings"))
        return RunSettings(ctx, rest);
    if (command == QLatin1String("status") || command == QLatin1String("model") ||
        command == QLatin1String("serve") || command == QLatin1String("simulate") ||
        command == QLatin1String("ports"))
        return RunTransport(ctx, rest);
    if (command == QLatin1String("web-code"))
        return RunWeb(ctx, rest);
    if (command == QLatin1String("preset") || command == QLatin1String("schedule"))
        return RunPresets(ctx, rest);
    if (command == QLatin1String("lock") || command == QLatin1String("unlock") ||
        command == QLatin1String("locks"))
        return RunLocks(ctx, rest);
    return RunCompose(ctx, rest);
}

} // namespace cli
