#include "cli.h"
#include "json.h"
#include "transport.h"

#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "presets/switchbypreset.h"
#include "protocol/auditlog.h"
#include "protocol/commandsink.h"
#include "settings/settings.h"
#include "util/encoding.h"
#include "util/error.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QTime>

namespace cli {

namespace {

// Loads the file as the window does, in `charset` (empty: detected); false (with the message
// printed) when it cannot be read. What the window's Preset page would say about the read (the
// character set, bytes that could not be read) goes to stderr in the stored language.
bool loadTable(Context &ctx, const QString &fileName, presets::PresetTable &table,
               const QByteArray &charset = QByteArray()) {
    try {
        table.LoadPresetFile(fileName, charset);
    } catch (const util::Error &e) {
        ctx.err << "matrixctl: " << e.message() << "\n";
        return false;
    }
    if (!QFileInfo::exists(fileName)) {
        ctx.err << "matrixctl: " << fileName << " does not exist; it reads as one empty preset\n";
        return true;
    }
    const int language = settings::Settings().language();
    const QString report = presets::DescribePresetRead(table.lastRead(), language);
    if (!report.isEmpty())
        ctx.err << "matrixctl: " << fileName << ": " << report << "\n";
    return true;
}

// The character set of --encoding NAME: auto, locale, or a character set such as UTF-8,
// GB18030, Big5, windows-1252. False, with a message, when NAME is unknown.
bool readEncoding(Context &ctx, QByteArray *charset) {
    const QString &name = ctx.encoding;
    if (!ctx.encodingSet || name.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        charset->clear();
    } else if (name.compare(QLatin1String("locale"), Qt::CaseInsensitive) == 0) {
        *charset = util::LocaleCharset();
    } else {
        *charset = util::CanonicalCharset(name.toLatin1());
        if (charset->isEmpty()) {
            ctx.err << "matrixctl: --encoding: unknown character set \"" << name
                    << "\" (give auto, locale, UTF-8, GB18030, Big5 or windows-1252)\n";
            return false;
        }
    }
    return true;
}

QList<OutgoingCommand> outgoing(const QList<presets::PresetCommand> &commands) {
    QList<OutgoingCommand> out;
    for (const presets::PresetCommand &c : commands)
        out.append({c.text, c.hexFlag});
    return out;
}

int runList(Context &ctx, const QString &fileName, const QByteArray &charset, bool json) {
    presets::PresetTable table;
    if (!loadTable(ctx, fileName, table, charset))
        return kExitFailure;
    if (json) {
        ctx.out << JsonText(PresetsJson(fileName, table.rows()));
        return kExitOk;
    }
    for (int r = 1; r <= table.count(); ++r) {
        const presets::PresetRow row = table.row(r);
        ctx.out << r << '\t' << row.Name << '\t' << row.Switch << '\t' << row.Timing << '\n';
    }
    return kExitOk;
}

// A row number (1 to the last row) or else the first row whose name is exactly `key`; 0 for none.
int findRow(const presets::PresetTable &table, const QString &key) {
    bool digits = !key.isEmpty();
    for (const QChar c : key)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (digits) {
        bool ok = false;
        const int r = key.toInt(&ok);
        if (ok && r >= 1 && r <= table.count())
            return r;
    }
    for (int r = 1; r <= table.count(); ++r) {
        if (table.row(r).Name == key)
            return r;
    }
    return 0;
}

int runRow(Context &ctx, const QString &fileName, const QString &key, const QByteArray &charset) {
    presets::PresetTable table;
    if (!loadTable(ctx, fileName, table, charset))
        return kExitFailure;
    const int r = findRow(table, key);
    if (r == 0) {
        ctx.err << "matrixctl: preset run: no row \"" << key << "\" in " << fileName
                << " (give a row number 1 to " << table.count() << " or a preset name)\n";
        return kExitUsage;
    }
    LoadStoredDefaults(ctx);
    const QList<OutgoingCommand> commands = outgoing(
        presets::ComposePresetCommands(table.row(r).Switch, presets::PresetAddressChar(ctx.id)));
    if (commands.isEmpty()) {
        ctx.err << "matrixctl: preset " << r << " has no complete port pair; nothing to send\n";
        return kExitOk;
    }
    if (ctx.dryRun) {
        PrintDryRun(ctx, commands);
        return kExitOk;
    }
    protocol::AuditEvent source;
    source.action = protocol::AuditAction::Preset;
    source.origin = protocol::AuditOrigin::Matrixctl;
    source.preset = table.row(r).Name;
    source.row = r;
    source.file = fileName;
    return SendCommands(ctx, commands, &source);
}

// Collects the commands of one switched row so that they go out as one batch.
class BatchSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &text, bool hexFlag) override {
        pending.append({text, hexFlag});
    }
    // The schedule names the row it switches; the batch goes out in that name.
    void pushAuditSource(const protocol::AuditEvent &s) override { source = s; }
    void audit(const protocol::AuditEvent &event) override {
        protocol::AuditEvent e = event;
        e.timeMs = QDateTime::currentMSecsSinceEpoch();
        protocol::AuditLog(protocol::AuditLog::DefaultFolder()).append(e);
    }
    QList<OutgoingCommand> pending;
    protocol::AuditEvent source;
};

int runSchedule(Context &ctx, const QString &fileName) {
    // A schedule runs for hours: wrong transport options are refused now, not at the first row.
    if (!ctx.dryRun && CheckTransportOptions(ctx) != kExitOk)
        return kExitUsage;
    presets::PresetTable table;
    if (!loadTable(ctx, fileName, table))
        return kExitFailure;
    LoadStoredDefaults(ctx);

    BatchSink sink;
    presets::Scheduler scheduler(table, sink);
    scheduler.setDeviceIdSource([&ctx] { return ctx.id; });
    QObject::connect(
        &scheduler, &presets::Scheduler::presetSwitched,
        [&](int row, const QString &name, presets::Scheduler::Trigger trigger) {
            ctx.out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << '\t' << row
                    << '\t' << name << '\t'
                    << (trigger == presets::Scheduler::Trigger::TimeOfDay ? "time" : "sequence")
                    << '\n';
            const QList<OutgoingCommand> commands = sink.pending;
            sink.pending.clear();
            if (ctx.dryRun)
                PrintDryRun(ctx, commands);
            else if (!commands.isEmpty() && SendCommands(ctx, commands, &sink.source) != kExitOk)
                ctx.err << "matrixctl: row " << row << ": the commands could not be sent\n";
            ctx.out.flush();
            ctx.err.flush();
        });

    QEventLoop loop;
    ctx.err << "matrixctl: schedule of " << fileName << " (" << table.count()
            << " rows) running; stop with Ctrl+C\n";
    ctx.err.flush();
    scheduler.SetScheduleRunning(true);
    {
        StopSignals stop(loop);
        loop.exec();
    }
    scheduler.SetScheduleRunning(false);

    ctx.err << "matrixctl: schedule stopped\n";
    ctx.out.flush();
    return kExitOk;
}

} // namespace

// schedule FILE, preset list FILE, preset run FILE ROW (the arguments counted by the parser).
int RunPresets(Context &ctx, const QStringList &args) {
    if (args.first() == QLatin1String("schedule"))
        return runSchedule(ctx, args.at(1));
    QByteArray charset;
    if (!readEncoding(ctx, &charset))
        return kExitUsage;
    if (args.at(1) == QLatin1String("list"))
        return runList(ctx, args.at(2), charset, ctx.json);
    return runRow(ctx, args.at(2), args.at(3), charset);
}

} // namespace cli
