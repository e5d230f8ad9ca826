#include "cli.h"

namespace cli {

void LoadStoredDefaults(Context &ctx)
{
    // Until the settings store exists the record's defaults stand.
    if (!ctx.idSet)
        ctx.id = QStringLiteral("C");
    if (!ctx.modelSet)
        ctx.model = QStringLiteral("VGA-4x2");
}

int RunSettings(Context &ctx, const QStringList &args)
{
    ctx.err << "matrixctl: " << args.first() << ": not available yet\n";
    return kExitFailure;
}

} // namespace cli
