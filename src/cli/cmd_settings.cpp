#include "cli.h"

namespace cli {

int RunSettings(Context &ctx, const QStringList &args)
{
    ctx.err << "matrixctl: " << args.first() << ": not available yet\n";
    return kExitFailure;
}

} // namespace cli
