/*
 * Turns received bytes into line blocks, reads each block as a client request checked against the
 * router's port counts, and builds the reply blocks the server sends. BlockReader keeps one
 * partial line and one open block between feed() calls, so bytes may arrive split anywhere.
 * ParseRequest relies on the reader having dropped CRs and blank lines; the last two functions
 * convert between our input numbers and the protocol's.
 */
#include "videohubprotocol.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace router {

QList<Block> BlockReader::feed(const QByteArray &bytes) {
    QList<Block> out;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    // Each pass handles the bytes up to the next LF, or the tail when none is left. For example
    // "PING:\r\n" ends the line "PING:\r", which opens a block; a later "\n" closes it and feed()
    // returns it.
    while (start < n) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? n : lf;
        if (!m_lineTooLong) {
            const qsizetype room = kMaxLine - m_line.size();
            const qsizetype take = end - start;
            // Once the line would pass kMaxLine, what was held is dropped and the rest of that
            // line is skipped until its LF. For example, 1000 bytes held leave room for 24, so 30
            // more arriving triggers this.
            if (take > room) {
                m_line.clear();
                m_lineTooLong = true;
            } else {
                m_line.append(bytes.constData() + start, take);
            }
        }
        // A line without its LF yet stays in m_line for the next call.
        if (lf < 0)
            break;
        endLine(out);
        start = lf + 1;
    }
    return out;
}

void BlockReader::endLine(QList<Block> &out) {
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    const bool tooLong = m_lineTooLong;
    const QString line = QString::fromUtf8(m_line);
    m_line.clear();
    m_lineTooLong = false;

    // Only a truly empty line closes a block; an overlong line was cleared and must not pass for a
    // blank one.
    if (!tooLong && line.isEmpty()) {
        if (m_inBlock) {
            out.append(m_block);
            m_block = Block();
            m_inBlock = false;
        }
        return;
    }
    // An overlong first line still opens a block with an empty header, so the lines up to the next
    // blank line are swallowed with it and the block is refused as a whole.
    if (!m_inBlock) {
        m_inBlock = true;
        m_block.header = tooLong ? QString() : line;
        m_block.overlong = tooLong;
        return;
    }
    // Extra lines are dropped, but the block still ends at its blank line, keeping the reader in
    // step with the client.
    if (tooLong || m_block.lines.size() >= kMaxLines) {
        m_block.overlong = true;
        return;
    }
    m_block.lines.append(line);
}

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The fields of a line between runs of blanks and tabs, none empty.
QStringList fields(const QString &line) {
    static const QRegularExpression kBlanks(QStringLiteral("[ \t]+"));
    return line.split(kBlanks, Qt::SkipEmptyParts);
}

bool readIndex(QStringView token, int limit, int *value) {
    // At most four digits and no sign, so toInt cannot overflow or go negative; "0012" with limit
    // 13 reads as 12.
    if (token.isEmpty() || token.size() > 4)
        return false;
    for (QChar c : token) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = token.toInt();
    return *value < limit;
}

// A label line: blanks, the index, at least one blank, the label (possibly empty).
bool readLabel(const QString &line, int limit, RouterRequest::Label *label) {
    qsizetype at = 0;
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    const qsizetype start = at;
    while (at < line.size() && !isBlank(line.at(at)))
        ++at;
    // The index must be followed by at least one blank: "12" alone is refused, "12 " gives an
    // empty label, and "  3  Camera 1 " gives port 3 and "Camera 1".
    if (at == line.size() ||
        !readIndex(QStringView(line).mid(start, at - start), limit, &label->port))
        return false;
    // Blanks at either end of a label are no part of it (and a cleaned control character is a
    // blank), so a label reads back as it was told.
    label->text = CleanLabel(line.mid(at)).trimmed();
    return true;
}

bool isQueryHeader(const QString &header) {
    // These are the headers a client may query with an empty block; PING and END PRELUDE are not
    // among them.
    static const char *const kHeaders[] = {kPreambleHeader,     kDeviceHeader, kInputLabelsHeader,
                                           kOutputLabelsHeader, kLocksHeader,  kRoutingHeader,
                                           kConfigurationHeader};
    for (const char *h : kHeaders) {
        if (header == QLatin1String(h))
            return true;
    }
    return false;
}

RouterRequest malformed() {
    return RouterRequest{};
}

} // namespace

RouterRequest ParseRequest(const Block &block, const RouterShape &shape) {
    RouterRequest request;
    if (block.overlong)
        return malformed();
    const QString &header = block.header;
    if (header == QLatin1String(kPingHeader)) {
        request.kind =
            block.lines.isEmpty() ? RouterRequest::Kind::Ping : RouterRequest::Kind::Malformed;
        return request;
    }
    if (!isQueryHeader(header))
        return malformed();
    if (block.lines.isEmpty()) {
        request.kind = RouterRequest::Kind::Query;
        request.header = header;
        return request;
    }

    // Every line must read, else the whole block is malformed and none of it applies. With
    // ShapeOf(16, 8), "3 16" routes protocol output 3 to the Off input, and "8 0" is refused since
    // outputs run 0..7.
    if (header == QLatin1String(kRoutingHeader)) {
        for (const QString &line : block.lines) {
            const QStringList parts = fields(line);
            RouterRequest::Route route;
            if (parts.size() != 2 || !readIndex(parts.at(0), shape.outputs, &route.output) ||
                !readIndex(parts.at(1), shape.inputs, &route.input))
                return malformed();
            request.routes.append(route);
        }
        request.kind = RouterRequest::Kind::Routing;
        return request;
    }
    if (header == QLatin1String(kInputLabelsHeader) ||
        header == QLatin1String(kOutputLabelsHeader)) {
        const bool inputs = header == QLatin1String(kInputLabelsHeader);
        for (const QString &line : block.lines) {
            RouterRequest::Label label;
            if (!readLabel(line, inputs ? shape.inputs : shape.outputs, &label) ||
                (inputs && label.port == shape.offInput))
                return malformed();
            request.labels.append(label);
        }
        request.kind =
            inputs ? RouterRequest::Kind::InputLabels : RouterRequest::Kind::OutputLabels;
        return request;
    }
    if (header == QLatin1String(kLocksHeader)) {
        for (const QString &line : block.lines) {
            const QStringList parts = fields(line);
            RouterRequest::Lock lock;
            // Each line is an output and one letter, as in "5 O".
            if (parts.size() != 2 || parts.at(1).size() != 1 ||
                !readIndex(parts.at(0), shape.outputs, &lock.output))
                return malformed();
            const QChar c = parts.at(1).at(0);
            if (c == QLatin1Char('O'))
                lock.action = LockAction::Lock;
            else if (c == QLatin1Char('U'))
                lock.action = LockAction::Unlock;
            else if (c == QLatin1Char('F'))
                lock.action = LockAction::Force;
            else
                return malformed();
            request.locks.append(lock);
        }
        request.kind = RouterRequest::Kind::Locks;
        return request;
    }
    // The preamble, the device block and the configuration are ours to tell, not to set.
    return malformed();
}

static QByteArray block(const char *header, const QByteArray &body) {
    // Body lines already end in LF, so the final LF makes the blank line that closes the block; an
    // empty body gives the header followed by a blank line.
    return QByteArray(header) + '\n' + body + '\n';
}

QByteArray FormatAck() {
    return QByteArrayLiteral("ACK\n\n");
}

QByteArray FormatNak() {
    return QByteArrayLiteral("NAK\n\n");
}

QByteArray FormatPreamble() {
    return block(kPreambleHeader, QByteArray("Version: ") + kProtocolVersion + '\n');
}

QByteArray FormatDevice(const DeviceInfo &info) {
    QByteArray body;
    body += "Device present: true\n";
    // The names pass through CleanLabel so a line break in them cannot end the line or the block
    // early.
    body += "Model name: " + CleanLabel(info.modelName).toUtf8() + '\n';
    body += "Friendly name: " + CleanLabel(info.friendlyName).toUtf8() + '\n';
    body += "Unique ID: " + info.uniqueId.toUtf8() + '\n';
    body += "Video inputs: " + QByteArray::number(info.videoInputs) + '\n';
    body += "Video processing units: 0\n";
    body += "Video outputs: " + QByteArray::number(info.videoOutputs) + '\n';
    body += "Video monitoring outputs: 0\n";
    body += "Serial ports: 0\n";
    return block(kDeviceHeader, body);
}

QByteArray FormatLabels(const char *header, const QList<RouterRequest::Label> &labels) {
    QByteArray body;
    for (const RouterRequest::Label &label : labels)
        body += QByteArray::number(label.port) + ' ' + CleanLabel(label.text).toUtf8() + '\n';
    return block(header, body);
}

QByteArray FormatLocks(const QList<QPair<int, LockView>> &locks) {
    QByteArray body;
    // Each enum value is its own letter, so the cast writes U, O or L.
    for (const auto &lock : locks)
        body += QByteArray::number(lock.first) + ' ' + char(lock.second) + '\n';
    return block(kLocksHeader, body);
}

QByteArray FormatRouting(const QList<RouterRequest::Route> &routes) {
    QByteArray body;
    for (const RouterRequest::Route &route : routes)
        body += QByteArray::number(route.output) + ' ' + QByteArray::number(route.input) + '\n';
    return block(kRoutingHeader, body);
}

QByteArray FormatConfiguration(bool takeMode) {
    return block(kConfigurationHeader, takeMode ? QByteArrayLiteral("Take Mode: true\n")
                                                : QByteArrayLiteral("Take Mode: false\n"));
}

QByteArray FormatEndPrelude() {
    return block(kEndPreludeHeader, QByteArray());
}

QString CleanLabel(const QString &text) {
    QString clean = text;
    for (QChar &c : clean) {
        // Code units below 32 and 127 become spaces one for one, so the length is unchanged.
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    }
    return clean;
}

QString NewUniqueId() {
    // The mask keeps the low 48 bits, exactly 12 hex digits; arg pads with zeros, so 0xAB becomes
    // "0000000000AB".
    const quint64 value = QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFull;
    return QStringLiteral("%1").arg(value, 12, 16, QLatin1Char('0')).toUpper();
}

std::optional<int> ProtocolInput(int routedInput, int inPorts) {
    // With inPorts 16: our 0 gives 16, the Off input; our 1 gives 0; our 16 gives 15; 17 or a
    // negative value gives nullopt.
    if (routedInput == 0)
        return inPorts;
    if (routedInput < 1 || routedInput > inPorts)
        return std::nullopt;
    return routedInput - 1;
}

int OurInput(int protocolInput, int inPorts) {
    // The inverse of ProtocolInput: with inPorts 16, 16 gives 0 and 15 gives 16.
    return protocolInput == inPorts ? 0 : protocolInput + 1;
}

} // namespace router
