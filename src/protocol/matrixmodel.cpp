#include "matrixmodel.h"

#include "util/error.h"
#include "util/textutil.h"

namespace protocol {

// Reads a group of digits the way the switcher's model field always has: a text that is not a
// whole 32-bit number is an invalid-number error naming that text.
static qint32 strToInt(const QString &text) {
    qint32 value = 0;
    if (!util::ToInt32(text, &value))
        throw util::Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// A count outside 2..128 becomes 1.
static qint32 limitCount(qint32 value) {
    return (value > 128 || value < 2) ? 1 : value;
}

PortCounts ParseMtrxKind(const QString &text) {
    QString s = text;
    if (s.size() > 4 && s.endsWith(QLatin1String("F2"), Qt::CaseSensitive))
        s.chop(2);
    util::NonDigitsToSpaces(s);
    s = s.trimmed(); // only blanks are left besides the digits

    qint32 a = 4;
    qint32 b = 2;
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        a = strToInt(s.left(blank));
        b = strToInt(s.mid(blank + 1).trimmed());
    } else if (s.size() == 4) {
        a = strToInt(s.left(2));
        b = strToInt(s.mid(2));
    } else if (s.size() == 6) {
        a = strToInt(s.left(3));
        b = strToInt(s.mid(3));
    } else if (s.size() == 5) {
        a = strToInt(s.left(3));
        b = strToInt(s.mid(3));
        if (a > 128) {
            a = strToInt(s.left(2));
            b = strToInt(s.mid(2));
        }
    }
    PortCounts counts;
    counts.inPorts = limitCount(a);
    counts.outPorts = limitCount(b);
    return counts;
}

QString IdChar(const QString &deviceIdText) {
    const QString trimmed = util::TrimText(deviceIdText);
    return trimmed.isEmpty() ? QString() : trimmed.left(1);
}

MatrixModel::MatrixModel(QObject *parent)
    : QObject(parent), m_mtrxKind(QStringLiteral("VGA-4x2")), m_deviceId(QStringLiteral("C")) {}

void MatrixModel::ApplyMtrxKind(const QString &text) {
    m_mtrxKind = text;
    emit mtrxKindChanged(text);
    // A designation that cannot be read leaves the counts (and the fields' bounds) alone; the
    // error goes on to whoever reports it.
    m_counts = ParseMtrxKind(text);
    emit portCountsChanged(m_counts.inPorts, m_counts.outPorts);
}

void MatrixModel::restorePortCounts(qint32 inPorts, qint32 outPorts) {
    m_counts.inPorts = limitCount(inPorts);
    m_counts.outPorts = limitCount(outPorts);
    emit portCountsChanged(m_counts.inPorts, m_counts.outPorts);
}

void MatrixModel::setDeviceId(const QString &text) {
    if (text == m_deviceId)
        return;
    m_deviceId = text;
    emit deviceIdChanged(text);
}

quint8 MatrixModel::route(int position) const {
    if (position < 1 || position > kRouteSize)
        return 0;
    return m_route[static_cast<size_t>(position)];
}

void MatrixModel::setRoute(int position, quint8 input) {
    if (position < 1 || position > kRouteSize)
        return;
    quint8 &entry = m_route[static_cast<size_t>(position)];
    if (entry == input)
        return;
    entry = input;
    emit routeEntryChanged(position);
}

void MatrixModel::noteStatusReply(const QString &text) {
    m_lastStatusReply = text;
    emit statusReplyReceived(text);
}

void MatrixModel::setLink(bool up, const QString &name) {
    if (up == m_linkUp && name == m_linkName)
        return;
    m_linkUp = up;
    m_linkName = name;
    emit linkChanged(up);
}

} // namespace protocol

// The model's meta-object code lives in this object file, so linking the model does not pull in
// the generated code of every other class of the library.
#include "moc_matrixmodel.cpp"
