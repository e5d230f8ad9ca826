/*
 * Checks matrixctl's command line in process by calling cli::Run with string streams; no process
 * is started. Data-driven slots feed argument lists through run() and compare the exit code,
 * standard output and standard error. Help text must begin with the command's usage line and list
 * only that command's options. Bad command lines must exit with cli::kExitUsage and name the
 * command. Options must be accepted before, after or between the arguments. initTestCase points
 * XDG_CONFIG_HOME at a temporary directory first, so later runs read no configuration stored
 * outside the test.
 */
#include "cli/cli.h"
#include "cli/commandline.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// matrixctl's command line: the help of each command, and what a wrong command line gets.
class TstMatrixctlCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandHelpListsItsOwnOptions_data();
    void commandHelpListsItsOwnOptions();
    void everyCommandTakesTheOptionsItsHelpLists();
    void badCommandLinesNameTheCommand_data();
    void badCommandLinesNameTheCommand();
    void optionsGoAnywhere_data();
    void optionsGoAnywhere();

private:
    // Holds one call's exit code and the text written to each stream; code starts at -1 so an
    // unset value can never pass as success.
    struct Result {
        int code = -1;
        QString out;
        QString err;
    };
    static Result run(const QStringList &args);
    // Temporary directory used as the configuration home for the whole test; it lives as long as
    // the test object, so it stays until every slot has run.
    QTemporaryDir m_home;
};

// Runs once before the other slots, so every later in-process Run sees the empty temporary home
// instead of the user's stored settings.
void TstMatrixctlCommandLine::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
}

// In process: every command line here ends before anything is sent or opened.
TstMatrixctlCommandLine::Result TstMatrixctlCommandLine::run(const QStringList &args) {
    Result r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = cli::Run(args, out, err);
    // The streams buffer their writes; flushing before returning moves that text into r.out and
    // r.err, and without it a test could compare against empty strings.
    out.flush();
    err.flush();
    return r;
}

// Each row gives the arguments, the text the output must start with after "Usage: ", strings the
// help must contain and strings it must not contain, so a help that lists another command's option
// fails.
void TstMatrixctlCommandLine::commandHelpListsItsOwnOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("absent");
    // clang-format off
    QTest::newRow("status --help") << QStringList{"status", "--help"} << "matrixctl status [OPTIONS]"
        << QStringList{"--timeout MS", "--raw", "--json", "--server HOST", "--port N", "--id TEXT"}
        << QStringList{"--listen", "--dry-run", "--mode MODE", "--allow"};
    QTest::newRow("help status") << QStringList{"help", "status"} << "matrixctl status [OPTIONS]"
        << QStringList{"--timeout MS", "--raw", "--json"} << QStringList{"--listen"};
    QTest::newRow("serve -h") << QStringList{"serve", "-h"} << "matrixctl serve [OPTIONS]"
        << QStringList{"--serial PORT", "--allow LIST", "--listen ADDRESS", "--router-port N",
                       "--web-port N", "--web-presets FILE", "the port to listen on"}
        << QStringList{"--json", "--timeout", "--server", "--dry-run"};
    // Options given before the command do not change which help is printed: the switch help lists
    // --dry-run as its own and still leaves out --json.
    QTest::newRow("options before the command")
        << QStringList{"--dry-run", "--id", "B", "switch", "--help"}
        << "matrixctl switch [OPTIONS] OUTPUT INPUT"
        << QStringList{"--mode MODE", "--dry-run", "--serial PORT", "--model TEXT"}
        << QStringList{"--json", "--in", "--timeout"};
    QTest::newRow("relocate") << QStringList{"relocate", "--help"}
        << "matrixctl relocate [OPTIONS] PORT NEWPORT" << QStringList{"--in", "--out", "--mode"}
        << QStringList{"--json"};
    QTest::newRow("crosspoint") << QStringList{"help", "crosspoint"}
        << "matrixctl crosspoint [OPTIONS] OUTPUT INPUT"
        << QStringList{"all, video, vga or audio"} << QStringList{"vga+a"};
    QTest::newRow("preset list") << QStringList{"preset", "list", "--help"}
        << "matrixctl preset list [OPTIONS] FILE" << QStringList{"--encoding NAME", "--json"}
        << QStringList{"--dry-run", "--serial"};
    QTest::newRow("preset run") << QStringList{"help", "preset", "run"}
        << "matrixctl preset run [OPTIONS] FILE ROW"
        << QStringList{"--encoding NAME", "--dry-run", "--serial PORT", "ROW: a row number"}
        << QStringList{"--json"};
    // preset without a subcommand prints the help of both subcommands, with list first, since the
    // output must start with the list usage.
    QTest::newRow("preset, both") << QStringList{"preset", "--help"}
        << "matrixctl preset list [OPTIONS] FILE" << QStringList{"matrixctl preset run"}
        << QStringList{};
    QTest::newRow("schedule") << QStringList{"schedule", "--help"}
        << "matrixctl schedule [OPTIONS] FILE" << QStringList{"--dry-run", "--server HOST"}
        << QStringList{"--encoding", "--json"};
    QTest::newRow("simulate") << QStringList{"simulate", "--help"}
        << "matrixctl simulate [OPTIONS]" << QStringList{"--link PATH", "(default VGA-8x4)"}
        << QStringList{"--serial", "--dry-run"};
    QTest::newRow("ports") << QStringList{"ports", "--help"} << "matrixctl ports [OPTIONS]"
        << QStringList{"--map COMn=DEVICE", "--json"} << QStringList{"--serial"};
    QTest::newRow("unlock") << QStringList{"unlock", "--help"}
        << "matrixctl unlock [OPTIONS] OUTPUT" << QStringList{"--force", "--model TEXT"}
        << QStringList{"--serial", "--id"};
    // The expected usage ends in a newline, so a command taking no options or arguments must print
    // nothing after its name on the usage line.
    QTest::newRow("locks takes none") << QStringList{"locks", "--help"} << "matrixctl locks\n"
        << QStringList{"-h, --help"} << QStringList{"--model", "--force"};
    QTest::newRow("web-code") << QStringList{"web-code", "--help"} << "matrixctl web-code\n"
        << QStringList{"standard input"} << QStringList{"--serial"};
    // help with no command prints the general help, which names the commands, the per-command
    // --help and the exit statuses.
    QTest::newRow("help alone") << QStringList{"help"} << "matrixctl [OPTIONS] COMMAND"
        << QStringList{"switch OUTPUT INPUT", "COMMAND --help", "--allow LIST", "Exit status:"}
        << QStringList{};
    // clang-format on
}

// Every help request must exit 0 with nothing on standard error, and the "Exit status" check makes
// sure each help carries that section.
void TstMatrixctlCommandLine::commandHelpListsItsOwnOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, usage);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, absent);
    const Result r = run(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QVERIFY2(r.out.startsWith(QStringLiteral("Usage: ") + usage), qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("Exit status")), qPrintable(r.out));
    for (const QString &text : listed)
        QVERIFY2(r.out.contains(text), qPrintable(text + QStringLiteral(" missing in:\n") + r.out));
    for (const QString &text : absent)
        QVERIFY2(!r.out.contains(text), qPrintable(text + QStringLiteral(" listed in:\n") + r.out));
}

// The help and the parser come from one table; this holds them to it from outside: each option
// a command's help lists is taken by that command, each option it does not list is refused.
void TstMatrixctlCommandLine::everyCommandTakesTheOptionsItsHelpLists() {
    // Matches option lines in a help: two spaces, an optional "-h, " and a long option name, with
    // group 2 holding a value placeholder when the option takes one. For "  --timeout MS ..." it
    // captures timeout and " MS"; for "  -h, --help" it captures help and nothing.
    static const QRegularExpression kOption(QStringLiteral("^  (?:-h, )?--([a-z-]+)( \\S+)?"),
                                            QRegularExpression::MultilineOption);
    // everyOption is the union over all commands, so each command is later tried with the options
    // of every other command too.
    QSet<QString> everyOption;
    QHash<QString, QHash<QString, bool>> listed; // command -> option -> takes a value
    for (const cli::CommandSpec &spec : cli::Commands()) {
        const QString name = QLatin1String(spec.name);
        // Multiword names such as "preset run" are split so that each word is its own argument.
        const Result help = run(name.split(QLatin1Char(' ')) + QStringList{"--help"});
        QCOMPARE(help.code, 0);
        auto it = kOption.globalMatch(help.out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            listed[name].insert(m.captured(1), !m.captured(2).isEmpty());
            everyOption.insert(m.captured(1));
        }
        // Every help must list --help, which also shows that the pattern matched that command's
        // option lines at all.
        QVERIFY2(listed[name].contains(QStringLiteral("help")), qPrintable(name));
    }
    // Guards against a pattern that matches too little: --allow must be found in at least one
    // command's help.
    QVERIFY(everyOption.contains(QStringLiteral("allow")));
    for (auto command = listed.cbegin(); command != listed.cend(); ++command) {
        const QStringList words = command.key().split(QLatin1Char(' '));
        for (const QString &option : everyOption) {
            QStringList args = words;
            args << QStringLiteral("--") + option;
            // A valued option gets "x" so it is not refused for a missing value; the trailing
            // --help makes an accepted line stop at help with status 0 before anything is checked
            // or sent.
            if (command->value(option))
                args << QStringLiteral("x");
            args << QStringLiteral("--help");
            const Result r = run(args);
            // Options the command lists must give 0; options only other commands list must give 2
            // and an unknown-option message naming this command.
            const int expected = command->contains(option) ? 0 : 2;
            QVERIFY2(r.code == expected, qPrintable(args.join(QLatin1Char(' ')) + r.err));
            if (expected == 2)
                QVERIFY2(r.err.startsWith(QStringLiteral("matrixctl: %1: unknown option --%2\n")
                                              .arg(command.key(), option)),
                         qPrintable(r.err));
        }
    }
}

// Each row gives the arguments, the start of the error message and a usage that must appear after
// a line break; an empty usage means the message must be the whole of standard error.
void TstMatrixctlCommandLine::badCommandLinesNameTheCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("usage");
    // clang-format off
    QTest::newRow("unknown option") << QStringList{"status", "--bogus"}
        << "matrixctl: status: unknown option --bogus" << "matrixctl status [OPTIONS]";
    QTest::newRow("single dash") << QStringList{"model", "-raw2"}
        << "matrixctl: model: unknown option -raw2" << "matrixctl model [OPTIONS]";
    QTest::newRow("another command's option") << QStringList{"settings", "--dry-run"}
        << "matrixctl: settings: unknown option --dry-run" << "matrixctl settings [OPTIONS]";
    // --json placed before the command still belongs to switch, whose help does not list it, so it
    // is refused under switch's name.
    QTest::newRow("--json without a JSON form") << QStringList{"--json", "switch", "1", "2"}
        << "matrixctl: switch: unknown option --json" << "matrixctl switch [OPTIONS]";
    QTest::newRow("value missing") << QStringList{"status", "--timeout"}
        << "matrixctl: status: option --timeout needs a value" << "matrixctl status [OPTIONS]";
    QTest::newRow("value missing before the command") << QStringList{"simulate", "--link"}
        << "matrixctl: simulate: option --link needs a value" << "matrixctl simulate [OPTIONS]";
    QTest::newRow("a switch given a value") << QStringList{"status", "--raw=yes"}
        << "matrixctl: status: Unexpected value after '--raw'." << "matrixctl status [OPTIONS]";
    QTest::newRow("argument missing") << QStringList{"switch", "1"}
        << "matrixctl: switch: missing argument INPUT" << "matrixctl switch [OPTIONS] OUTPUT INPUT";
    QTest::newRow("both missing") << QStringList{"poll-time"}
        << "matrixctl: poll-time: missing argument MIN" << "matrixctl poll-time [OPTIONS] MIN SEC";
    // The optional INPUTS may be left out, but OUTPUT is still required and reported.
    QTest::newRow("optional one left out, required missing") << QStringList{"poll-port"}
        << "matrixctl: poll-port: missing argument OUTPUT" << "matrixctl poll-port [OPTIONS] OUTPUT [INPUTS]";
    // Three arguments where OUTPUT and INPUTS take two; only a prefix of the usage is checked.
    QTest::newRow("one too many") << QStringList{"poll-port", "1", "2", "3"}
        << "matrixctl: poll-port: unexpected argument '3'" << "matrixctl poll-port";
    QTest::newRow("no arguments taken") << QStringList{"get-id", "x"}
        << "matrixctl: get-id: unexpected argument 'x'" << "matrixctl get-id [OPTIONS]\n";
    QTest::newRow("stray word") << QStringList{"model", "now"}
        << "matrixctl: model: unexpected argument 'now'" << "matrixctl model [OPTIONS]";
    QTest::newRow("lock") << QStringList{"lock"}
        << "matrixctl: lock: missing argument OUTPUT" << "matrixctl lock [OPTIONS] OUTPUT";
    QTest::newRow("preset run") << QStringList{"preset", "run", "x.zqm"}
        << "matrixctl: preset run: missing argument ROW" << "matrixctl preset run [OPTIONS] FILE ROW";
    QTest::newRow("preset list option") << QStringList{"preset", "list", "x.zqm", "--dry-run"}
        << "matrixctl: preset list: unknown option --dry-run" << "matrixctl preset list";
    // With no valid subcommand there is no command to show, so the general usage follows the
    // message.
    QTest::newRow("preset alone") << QStringList{"preset"}
        << "matrixctl: preset needs a subcommand: list or run" << "matrixctl [OPTIONS] COMMAND";
    QTest::newRow("preset subcommand") << QStringList{"preset", "show", "x.zqm"}
        << "matrixctl: preset: unknown subcommand \"show\"" << "matrixctl [OPTIONS] COMMAND";
    QTest::newRow("unknown command") << QStringList{"--dry-run", "frobnicate"}
        << "matrixctl: unknown command 'frobnicate'" << "matrixctl [OPTIONS] COMMAND";
    QTest::newRow("help about an unknown command") << QStringList{"help", "frobnicate"}
        << "matrixctl: help: unknown command 'frobnicate'" << "matrixctl [OPTIONS] COMMAND";
    QTest::newRow("no command, unknown option") << QStringList{"--bogus"}
        << "matrixctl: unknown option --bogus" << "matrixctl [OPTIONS] COMMAND";
    // Each option and argument is valid alone; only giving both directions together is refused.
    QTest::newRow("relocate both ways") << QStringList{"--dry-run", "relocate", "--in", "--out", "1", "2"}
        << "matrixctl: relocate takes --in or --out, not both" << "matrixctl relocate [OPTIONS]";
    // Read by the command itself: the message, no usage text.
    QTest::newRow("malformed --allow") << QStringList{"serve", "--serial", "/dev/null", "--allow", "127.0.0.1,10.0.0.0/33"}
        << "matrixctl: --allow: '10.0.0.0/33' is neither an address nor a subnet" << QString();
    QTest::newRow("--allow not an address") << QStringList{"serve", "--serial", "/dev/null", "--allow", "localhost"}
        << "matrixctl: --allow: 'localhost' is neither an address nor a subnet" << QString();
    // clang-format on
}

// Every bad command line exits with cli::kExitUsage and writes nothing to standard output; when no
// usage is expected, standard error must hold exactly one line.
void TstMatrixctlCommandLine::badCommandLinesNameTheCommand() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, usage);
    const Result r = run(args);
    QCOMPARE(r.code, int(cli::kExitUsage));
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    if (usage.isEmpty())
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    else
        QVERIFY2(r.err.contains(QStringLiteral("\nUsage: ") + usage), qPrintable(r.err));
}

// The same switch command is spelled several ways; each row must print the same log line and hex
// dump, so position, the --name=value form and repetition do not change the result.
void TstMatrixctlCommandLine::optionsGoAnywhere_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // clang-format off
    QTest::newRow("before the command") << QStringList{"--dry-run", "--id", "B", "--model", "AV-8x8", "switch", "8", "3"} << "B08<03!\n42 30 38 3C 30 33 21\n";
    QTest::newRow("after it") << QStringList{"switch", "8", "3", "--model", "AV-8x8", "--id", "B", "--dry-run"} << "B08<03!\n42 30 38 3C 30 33 21\n";
    QTest::newRow("between the arguments") << QStringList{"switch", "--id=B", "8", "--dry-run", "3", "--model=AV-8x8"} << "B08<03!\n42 30 38 3C 30 33 21\n";
    // The later --id B overrides the earlier C, and the output shows B.
    QTest::newRow("last one counts") << QStringList{"--id", "C", "--dry-run", "switch", "8", "3", "--id", "B", "--model", "AV-8x8"} << "B08<03!\n42 30 38 3C 30 33 21\n";
    // A lone "-" after --id is taken as its value, not as an option, and appears as the first byte
    // 2D.
    QTest::newRow("a value that starts with a dash") << QStringList{"--dry-run", "--id", "-", "--model", "AV-8x8", "switch", "8", "3"} << "-08<03!\n2D 30 38 3C 30 33 21\n";
    // After "--", "--x" is an argument to raw rather than an option; its log line is the text
    // itself and the next line its bytes in hex.
    QTest::newRow("-- ends the options") << QStringList{"--dry-run", "raw", "--", "--x"} << "--x\n2D 2D 78\n";
    // clang-format on
}

// Standard error is compared first so a failing row reports the error text rather than only a
// wrong exit code.
void TstMatrixctlCommandLine::optionsGoAnywhere() {
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const Result r = run(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
}

QTEST_MAIN(TstMatrixctlCommandLine)
#include "tst_matrixctl_commandline.moc"
