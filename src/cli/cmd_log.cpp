#include "cli.h"

#include "protocol/auditlog.h"

#include <QDateTime>

namespace cli {

// log [--since TIME] [--output N] [--json]: the audit trail of every switch, lock, take, preset
// and schedule row, from the data folder of this user (a service's, when run with its
// XDG_DATA_HOME).
int RunLog(Context &ctx, const QStringList &) {
    protocol::AuditFilter filter;
    if (!ctx.since.isEmpty()) {
        filter.sinceMs = protocol::ParseAuditSince(ctx.since, QDateTime::currentDateTime());
        if (!filter.sinceMs) {
            ctx.err << "matrixctl: --since takes a date or time such as 2026-12-14, "
                       "2026-12-14T10:00, 10:00, today, yesterday or '10 min ago', not '"
                    << ctx.since << "'\n";
            return kExitUsage;
        }
    }
    if (!ctx.output.isEmpty()) {
        bool ok = false;
        filter.output = ctx.output.toInt(&ok);
        if (!ok || filter.output < 1) {
            ctx.err << "matrixctl: --output takes an output number, not '" << ctx.output << "'\n";
            return kExitUsage;
        }
    }
    int skipped = 0;
    const QList<protocol::AuditEvent> events =
        protocol::ReadAuditLog(protocol::AuditLog::DefaultFolder(), filter, &skipped);
    for (const protocol::AuditEvent &e : events) {
        if (ctx.json) {
            ctx.out << protocol::AuditJsonLine(e) << "\n";
            continue;
        }
        const QString time = QDateTime::fromMSecsSinceEpoch(e.timeMs).toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ctx.out << time << "  " << protocol::AuditWho(e).leftJustified(30) << "  "
                << protocol::AuditWhat(e).leftJustified(24) << "  " << protocol::AuditResultText(e)
                << "\n";
    }
    if (skipped > 0)
        ctx.err << "matrixctl: " << skipped << " unreadable line(s) in the audit trail skipped\n";
    return kExitOk;
}

} // namespace cli
