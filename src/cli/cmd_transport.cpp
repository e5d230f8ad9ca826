#include "cli.h"

namespace cli {

int SendCommands(Context &ctx, const QList<OutgoingCommand> &)
{
    ctx.err << "matrixctl: sending is not available yet; use --dry-run\n";
    return kExitFailure;
}

int RunTransport(Context &ctx, const QStringList &args)
{
    ctx.err << "matrixctl: " << args.first() << ": not available yet\n";
    return kExitFailure;
}

} // namespace cli
