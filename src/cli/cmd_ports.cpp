/*
 * Handles ports: first stores one COMn=DEVICE mapping given with --map, then shows the COM mapping
 * and the serial devices the system reports, as text or as JSON. A bad mapping throws UsageError
 * before anything is stored.
 */
#include "json.h"
#include "transport.h"

#include "protocol/comportmap.h"

#include <QSerialPortInfo>

namespace cli {

// ports: the COM mapping and the serial devices present; --map stores a mapping.
int runPorts(Context &ctx) {
    const Options opt = parseOptions(ctx);
    protocol::ComPortMap map = protocol::ComPortMap::loadUser();
    if (!opt.map.isEmpty()) {
        const qsizetype eq = opt.map.indexOf(QLatin1Char('='));
        // A missing '=' or a name comcomNumber does not accept gives n 0, reported below as a
        // usage error.
        const int n = eq < 0 ? 0 : protocol::ComPortMap::comNumber(opt.map.left(eq).trimmed());
        // Control characters are refused with their own message before setDevice is tried.
        if (n != 0 && protocol::ComPortMap::hasControlCharacter(opt.map.mid(eq + 1)))
            throw UsageError{QStringLiteral("--map: the device path of COM%1 must not contain "
                                            "control characters (line breaks, tabs, ...)")
                                 .arg(n)};
        // A device setDevice refuses gets the same usage message as a bad COM name.
        if (n == 0 || !map.setDevice(n, opt.map.mid(eq + 1)))
            throw UsageError{
                QStringLiteral("--map must be COMn=DEVICE with n from 1 to 8, not '%1'")
                    .arg(opt.map)};
        // The mapping is only in memory until saveUser succeeds; failing that, nothing is listed
        // and the status is 1.
        if (!map.saveUser()) {
            ctx.err << "matrixctl: cannot store the port mapping\n";
            return kExitFailure;
        }
    }
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // --json counts whether ports' own option parser or the common context saw it.
    if (opt.json || ctx.json) {
        ctx.out << JsonText(PortsJson(map, ports));
        return kExitOk;
    }
    for (int n = 1; n <= protocol::ComPortMap::kPorts; ++n)
        ctx.out << "COM" << n << " = " << map.devicePath(QStringLiteral("COM%1").arg(n)) << "\n";
    ctx.out << "devices present:\n";
    if (ports.isEmpty())
        ctx.out << "  (none)\n";
    for (const QSerialPortInfo &info : ports) {
        ctx.out << "  " << info.systemLocation();
        if (!info.description().isEmpty())
            ctx.out << " (" << info.description() << ")";
        ctx.out << "\n";
    }
    return kExitOk;
}

} // namespace cli
