/*
 * Turns one command line (switch, port and preset selection, polling, multi, relocate, raw text,
 * id and model queries, crosspoint) into one command text, then sends it or prints it as a dry
 * run. RunCompose fills the stored --id and --model defaults and calls compose(), which reads the
 * model's port counts, maps --mode to an index and fills the Control tab inputs for the command's
 * kind with controlTab. It then checks each number against that tab's maxima and hands the inputs
 * to the protocol composer. Any bad argument is thrown as a ComposeFailure, which RunCompose turns
 * into a message and a usage exit.
 */
#include "cli.h"
#include "commandline.h"

#include "protocol/composer.h"
#include "protocol/matrixmodel.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

namespace cli {

namespace {

using protocol::ComposerInputs;

// A command line that cannot be composed: the message goes to stderr, the status is returned.
struct ComposeFailure {
    // Printed to stderr as it stands; RunCompose returns kExitUsage for every failure.
    QString message;
    // True also prints the command's help after the message; only the --in/--out clash sets it.
    bool withUsage = false;
};

// Upper-case pairs split by spaces, e.g. the bytes 0x2A 0x21 give "2A 21".
QString hexBytes(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The switch mode list's index for --mode: the short names or the list's own texts.
int switchModeIndex(const QString &mode) {
    // Both tables follow the switch mode list's order, so a match at i is the mode index, e.g.
    // "av" or "AV" give 4.
    static const char *const kShort[] = {"all", "vga", "video", "audio", "av", "vga+a", "vga+v"};
    static const char *const kList[] = {"ALL", "VGA/RGB", "Video", "Audio", "AV", "VGA+A", "VGA+V"};
    if (mode.isEmpty())
        return 0;
    for (int i = 0; i < protocol::kSwitchModeCount; ++i) {
        if (mode.compare(QLatin1String(kShort[i]), Qt::CaseInsensitive) == 0 ||
            mode.compare(QLatin1String(kList[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    // -1 marks an unknown name; compose rejects it with the list of short names.
    return -1;
}

// Reads a number argument within the range of its Control tab field.
qint32 numberArg(const QString &text, const char *name, qint32 min, qint32 max) {
    qint32 value = 0;
    // Text that is not a number and numbers outside [min, max] fail alike, e.g. with min 1 and max
    // 8 both "9" and "x" throw.
    if (!util::ToInt32(text, &value) || value < min || value > max)
        throw ComposeFailure{
            QStringLiteral("matrixctl: %1 must be a number from %2 to %3, not '%4'")
                .arg(QLatin1String(name))
                .arg(min)
                .arg(max)
                .arg(text)};
    return value;
}

// The Control tab as it stands after a kind has been chosen on a model with these counts.
ComposerInputs controlTab(const Context &ctx, int kind, int modeIndex,
                          const protocol::PortCounts &counts) {
    ComposerInputs in;
    in.kind = kind;
    in.deviceIdText = ctx.id;
    in.switchModeIndex = modeIndex;
    in.inPorts = counts.inPorts;
    in.outPorts = counts.outPorts;
    // The maxima follow the model's counts, so the range checks below use the same upper limits as
    // the Control tab's fields.
    in.maxima.applyPortCounts(counts.inPorts, counts.outPorts, nullptr, nullptr);
    in.maxima.copyOnShowCmdGroup();
    return in;
}

// Composes the one command of a command line; an empty text means nothing to send.
QString compose(Context &ctx, const QStringList &args) {
    using namespace protocol;
    // The first word picks the branch below; the a.at() calls rely on the parser having counted
    // each command's arguments.
    const QString command = args.first();
    // The words after the command are its arguments, counted by the command line's parser.
    const QStringList a = args.mid(1);
    // Checked before the model is read, since this is the only failure that also prints the
    // command's help.
    if (ctx.relocateIn && ctx.relocateOut)
        throw ComposeFailure{QStringLiteral("matrixctl: relocate takes --in or --out, not both"),
                             true};

    PortCounts counts;
    try {
        // An unreadable model ends every command here, crosspoint included, because each one needs
        // the port counts.
        counts = ParseMtrxKind(ctx.model);
    } catch (const util::Error &e) {
        throw ComposeFailure{
            QStringLiteral("matrixctl: model '%1' cannot be read: %2").arg(ctx.model, e.message())};
    }
    const int mode = switchModeIndex(ctx.mode);
    if (mode < 0)
        throw ComposeFailure{
            QStringLiteral(
                "matrixctl: unknown mode '%1' (all, vga, video, audio, av, vga+a, vga+v)")
                .arg(ctx.mode)};

    if (command == QLatin1String("switch")) {
        ComposerInputs in = controlTab(ctx, kCmdKindMatrixSwitch, mode, counts);
        in.output = numberArg(a.at(0), "OUTPUT", field::kOutputMin, in.maxima.output);
        in.input = numberArg(a.at(1), "INPUT", field::kInputMin, in.maxima.input);
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("select-input") || command == QLatin1String("select-output") ||
        command == QLatin1String("all-outputs")) {
        ComposerInputs in = controlTab(ctx, kCmdKindPort, mode, counts);
        if (command == QLatin1String("select-input")) {
            in.portChoice = PortChoice::Input;
            in.inputPort = numberArg(a.at(0), "N", field::kInputMin, in.maxima.inputPort);
        } else if (command == QLatin1String("select-output")) {
            in.portChoice = PortChoice::Output;
            in.outputPort = numberArg(a.at(0), "N", field::kOutputMin, in.maxima.outputPort);
        } else {
            in.portChoice = PortChoice::OutAll;
        }
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("save-preset") || command == QLatin1String("load-preset")) {
        ComposerInputs in = controlTab(ctx, kCmdKindPreset, mode, counts);
        if (command == QLatin1String("save-preset")) {
            in.presetChoice = PresetChoice::Save;
            in.presetSave = numberArg(a.at(0), "N", field::kPresetSaveMin, field::kPresetMax);
        } else {
            in.presetChoice = PresetChoice::Load;
            in.presetLoad = numberArg(a.at(0), "N", field::kPresetLoadMin, field::kPresetMax);
        }
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("poll-stop") || command == QLatin1String("poll-time") ||
        command == QLatin1String("poll-port")) {
        ComposerInputs in = controlTab(ctx, kCmdKindTimePoll, mode, counts);
        if (command == QLatin1String("poll-stop")) {
            in.pollChoice = PollChoice::Stop;
        } else if (command == QLatin1String("poll-time")) {
            in.pollChoice = PollChoice::SetTime;
            in.pollMinutes = numberArg(a.at(0), "MIN", 0, field::kMinutesMax);
            in.pollSeconds = numberArg(a.at(1), "SEC", 0, field::kSecondsMax);
        } else {
            in.pollChoice = PollChoice::PollPort;
            in.pollOutput =
                numberArg(a.at(0), "OUTPUT", field::kPollOutputMin, in.maxima.pollOutput);
            // value() gives an empty input list when the second word is absent, where at() would
            // need it to exist.
            in.pollInputs = a.value(1);
        }
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("multi")) {
        ComposerInputs in = controlTab(ctx, kCmdKindMultiSwitch, mode, counts);
        in.multiPorts = a.at(0);
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("relocate")) {
        ComposerInputs in = controlTab(ctx, kCmdKindPortLocate, mode, counts);
        in.relocateKind = ctx.relocateIn
                              ? RelocateKind::Inport
                              : (ctx.relocateOut ? RelocateKind::Outport : RelocateKind::None);
        // The relocate maxima depend on whether inputs or outputs are moved, so the kind is set
        // before either port is checked.
        in.maxima.setRelocateKind(in.relocateKind);
        in.portOriginal = numberArg(a.at(0), "PORT", field::kRelocateMin, in.maxima.portOriginal);
        in.portRedefine =
            numberArg(a.at(1), "NEWPORT", field::kRelocateMin, in.maxima.portRedefine);
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("raw")) {
        ComposerInputs in = controlTab(ctx, kCmdKindOther, mode, counts);
        in.otherCmd = a.at(0);
        return GenMtrxCmd(in);
    }
    if (command == QLatin1String("set-id")) {
        return SetIdCommand(ctx.id);
    }
    if (command == QLatin1String("get-id")) {
        return GetIdCommand();
    }
    if (command == QLatin1String("get-model")) {
        return GetModelCommand();
    }
    // crosspoint: the panel's own mode list is all, video only, VGA only, audio only.
    static constexpr int kPanelModeOf[] = {0, 2, 1, 3}; // switch mode index -> panel mode
    // Modes after index 3 (av, vga+a, vga+v) have no panel mode; e.g. --mode video is index 2 and
    // goes out as panel mode 1.
    if (mode > 3)
        throw ComposeFailure{
            QStringLiteral("matrixctl: crosspoint takes --mode all, video, vga or audio")};
    // Crosspoint checks against the model's plain port counts, not the Control tab maxima.
    const qint32 output = numberArg(a.at(0), "OUTPUT", field::kOutputMin, counts.outPorts);
    const qint32 input = numberArg(a.at(1), "INPUT", field::kInputMin, counts.inPorts);
    return CrosspointCommand(ctx.id, output, input, kPanelModeOf[mode], counts.inPorts,
                             counts.outPorts);
}

} // namespace

int RunCompose(Context &ctx, const QStringList &args) {
    // Fills --id and --model first, so compose sees the stored values when the options were not
    // given.
    LoadStoredDefaults(ctx);
    QString text;
    try {
        text = compose(ctx, args);
    } catch (const ComposeFailure &f) {
        ctx.err << f.message << "\n";
        // Dereferences FindCommand's result, relying on the parser having accepted the command
        // word in args.
        if (f.withUsage)
            ctx.err << CommandHelp(*FindCommand(args));
        return kExitUsage;
    }
    // An empty text is not a usage error but a failure, status 1.
    if (text.isEmpty()) {
        ctx.err << "matrixctl: nothing to send\n";
        return kExitFailure;
    }
    const QList<OutgoingCommand> commands = {OutgoingCommand{text, false}};
    // A dry run never opens a transport.
    if (!ctx.dryRun)
        return SendCommands(ctx, commands);
    PrintDryRun(ctx, commands);
    return kExitOk;
}

void PrintDryRun(Context &ctx, const QList<OutgoingCommand> &commands) {
    for (const OutgoingCommand &cmd : commands) {
        // The line shown keeps the escapes as typed; only this copy has them decoded before the
        // byte line.
        QString wire = cmd.text;
        if (cmd.hexFlag) {
            // The sent log shows the hex dump; such commands are not decoded.
            ctx.out << util::HexDump(cmd.text) << "\n";
        } else {
            // A control character inside the command (a multi-switch port below 32 or from 127 to
            // 159, a raw text) would split the line or drive the terminal; it is shown as its
            // escape, with three digits so that a digit after it stays apart.
            QString line;
            for (const QChar c : cmd.text) {
                // Code points 0 to 31 and 127 to 159 are escaped, e.g. a carriage return, 13,
                // prints as #013.
                if (c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160))
                    line += QStringLiteral("#%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
                else
                    line += c;
            }
            ctx.out << line << "\n";
            util::DecodeCharEscapes(wire);
        }
        // Hex-flag commands print their bytes without escape decoding.
        ctx.out << hexBytes(util::ToWireBytes(wire)) << "\n";
    }
    ctx.out.flush();
}

} // namespace cli
