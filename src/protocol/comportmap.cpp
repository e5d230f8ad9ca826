/*
 * Keeps the device paths behind the names COM1..COM8 and converts them to and from stored text.
 * The constructor fills in the defaults, and every later change goes through setDevice. fromText
 * starts from a default map and feeds each line through comNumber and setDevice, so a bad line
 * leaves that port's default in place.
 */
#include "comportmap.h"

#include "util/encoding.h"

namespace protocol {

ComPortMap::ComPortMap() {
    for (int n = 0; n < kPorts; ++n)
        m_devices << QStringLiteral("/dev/ttyS%1").arg(n);
}

int ComPortMap::comNumber(const QString &name) {
    if (name.size() != 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    // Only one digit is read. For example, "COM9" gives 9 and "COMA" gives 17; both fall outside
    // 1..kPorts, so 0 is returned.
    const int n = name.at(3).unicode() - '0';
    return n >= 1 && n <= kPorts ? n : 0;
}

QString ComPortMap::devicePath(const QString &commName) const {
#ifdef Q_OS_WIN
    return commName;
#else
    const int n = comNumber(commName);
    return n > 0 ? m_devices.at(n - 1) : commName;
#endif
}

QString ComPortMap::device(int n) const {
    return n >= 1 && n <= kPorts ? m_devices.at(n - 1) : QString();
}

bool ComPortMap::hasControlCharacter(const QString &path) {
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool ComPortMap::setDevice(int n, const QString &path) {
    if (n < 1 || n > kPorts || path.trimmed().isEmpty() || hasControlCharacter(path))
        return false;
    m_devices[n - 1] = path.trimmed();
    return true;
}

QString ComPortMap::toText() const {
    QString text;
    for (int n = 1; n <= kPorts; ++n)
        text += QStringLiteral("COM%1=%2\n").arg(n).arg(m_devices.at(n - 1));
    return text;
}

ComPortMap ComPortMap::fromText(const QString &text) {
    ComPortMap map;
    for (const QString &line : util::SplitLines(text)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // A name that is not COMn gives 0, which setDevice refuses. The path is trimmed there, so
        // "COM2= /dev/x " stores "/dev/x".
        map.setDevice(comNumber(line.left(eq).trimmed()), line.mid(eq + 1));
    }
    return map;
}

} // namespace protocol
