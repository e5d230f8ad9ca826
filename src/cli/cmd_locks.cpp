/*
 * Locks, unlocks and lists this station's output locks held by OutputLocks in the user value
 * store. Each lock or unlock attempt is written to the audit trail, refused ones included.
 */
#include "cli.h"

#include "protocol/auditlog.h"
#include "protocol/matrixmodel.h"
#include "router/outputlocks.h"
#include "settings/valuestore.h"
#include "util/error.h"

#include <QDateTime>
#include <memory>

namespace cli {

// lock OUTPUT, unlock [--force] OUTPUT, locks: the stored output locks of this station. A
// window or server that runs meanwhile reads them at its next start.
int RunLocks(Context &ctx, const QStringList &args) {
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // Listing needs neither the model nor an output number, so it returns before the stored
    // defaults are loaded.
    const bool list = command == QLatin1String("locks");
    const bool force = ctx.force;
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    router::OutputLocks locks;
    locks.attachStore(store.get());
    if (list) {
        for (int output : locks.lockedOutputs()) {
            const bool station = locks.owner(output) == router::OutputLocks::kStation;
            ctx.out << "output " << output << ": locked by "
                    << (station ? "this station" : "a router client") << "\n";
        }
        return kExitOk;
    }

    LoadStoredDefaults(ctx);
    // 128 is the upper bound kept when the stored model cannot be read.
    qint32 outPorts = 128;
    try {
        outPorts = protocol::ParseMtrxKind(ctx.model).outPorts;
    } catch (const util::Error &) {
        // An unreadable model leaves every output number a switcher can have.
    }
    bool ok = false;
    const int output = rest.first().toInt(&ok);
    // E.g. a model with 8 outputs refuses "9", "0" and "x" with status 2.
    if (!ok || output < 1 || output > outPorts) {
        ctx.err << "matrixctl: OUTPUT must be a number from 1 to " << outPorts << ", not '"
                << rest.first() << "'\n";
        return kExitUsage;
    }
    // Built before the choice so lock and unlock share the time, origin and output; a success
    // leaves the result as constructed.
    protocol::AuditEvent event;
    event.timeMs = QDateTime::currentMSecsSinceEpoch();
    event.origin = protocol::AuditOrigin::Matrixctl;
    event.outputs = {output};
    protocol::AuditLog audit(protocol::AuditLog::DefaultFolder());
    if (command == QLatin1String("lock")) {
        event.action = protocol::AuditAction::Lock;
        // Refused when a router client holds the output; the refusal is audited with its reason
        // before the error.
        if (!locks.lock(output, router::OutputLocks::kStation)) {
            event.result = protocol::AuditResult::Refused;
            event.reason = QStringLiteral("locked by a router client");
            audit.append(event);
            ctx.err << "matrixctl: output " << output << " is locked by a router client\n";
            return kExitFailure;
        }
        audit.append(event);
        return kExitOk;
    }
    event.action = protocol::AuditAction::Unlock;
    // ctx.force is handed to OutputLocks; without it a router client's lock refuses the unlock.
    if (!locks.unlock(output, router::OutputLocks::kStation, force)) {
        event.result = protocol::AuditResult::Refused;
        event.reason = QStringLiteral("locked by a router client");
        audit.append(event);
        ctx.err << "matrixctl: output " << output
                << " is locked by a router client (--force unlocks it)\n";
        return kExitFailure;
    }
    audit.append(event);
    return kExitOk;
}

} // namespace cli
