/*
 * Creates a simulated switcher on a new pseudo-terminal, optionally links a fixed path to it,
 * prints the device path and serves it until the event loop is quit, then removes the link.
 */
#include "transport.h"

#include "simulator/simulatorpty.h"
#include "util/textutil.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

// simulate: a switcher on a new pseudo-terminal.
int runSimulate(Context &ctx) {
    const Options opt = parseOptions(ctx);
    // The model defaults to "VGA-8x4". The address is the first character of the trimmed `--id`,
    // so " BC " gives 'B'; with no usable ID, it is 'A'.
    const QString model = ctx.modelSet ? ctx.model : QStringLiteral("VGA-8x4");
    const QString id = util::TrimText(ctx.id);
    const QChar address = ctx.idSet && !id.isEmpty() ? id.at(0) : QLatin1Char('A');
    simulator::SimulatorPty sim(model, address);
    if (!sim.start()) {
        ctx.err << "matrixctl: cannot create a pseudo-terminal: " << sim.errorString() << "\n";
        return kExitFailure;
    }
    if (!opt.link.isEmpty()) {
        const QFileInfo info(opt.link);
        // An existing symbolic link is replaced, but any other file at that path is refused and
        // left alone.
        if (info.isSymLink())
            QFile::remove(opt.link);
        else if (info.exists()) {
            ctx.err << "matrixctl: " << opt.link << " exists and is not a symbolic link\n";
            return kExitFailure;
        }
        if (!QFile::link(sim.devicePath(), opt.link)) {
            ctx.err << "matrixctl: cannot create the link " << opt.link << "\n";
            return kExitFailure;
        }
    }
    // The path is flushed at once, so a caller reading the output can open the terminal while the
    // simulator runs.
    ctx.out << sim.devicePath() << "\n";
    ctx.out.flush();
    QEventLoop loop;
    {
        StopSignals stop(loop);
        loop.exec();
    }
    // The path is removed only if it is still a link, so a file placed there meanwhile is kept.
    if (!opt.link.isEmpty() && QFileInfo(opt.link).isSymLink())
        QFile::remove(opt.link);
    return kExitOk;
}

} // namespace cli
