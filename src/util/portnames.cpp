/*
 * Reads port-name files into name lists and looks ports up in them: LoadPortNames passes a file's
 * bytes to ParsePortNames, which decodes, splits and drops comment lines, and PortName indexes the
 * result.
 */
#include "portnames.h"

#include "encoding.h"

#include <QFile>

namespace util {

QStringList ParsePortNames(const QByteArray &bytes) {
    QStringList lines = util::SplitLines(util::DecodeTextFile(bytes));
    // Only the first two characters decide: " //x" (with a leading blank) is a name.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).startsWith(QLatin1String("//")))
            lines.removeAt(i);
    }
    return lines;
}

bool LoadPortNames(QStringList &list, const QString &fileName) {
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    list = ParsePortNames(file.readAll());
    return true;
}

QString PortName(const QStringList &inNames, const QStringList &outNames, int origin, int n) {
    if (origin == 0) {
        if (n >= 0 && inNames.size() > n)
            return inNames.at(n);
        return QString::number(n);
    }
    if (n >= 1 && outNames.size() >= n)
        return outNames.at(n - 1);
    return QString::number(n);
}

} // namespace util
