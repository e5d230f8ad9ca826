#include "replyparser.h"

#include "commandeffects.h"
#include "matrixmodel.h"
#include "util/encoding.h"

namespace protocol {

static bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The numbers of a status reply: s is the text after "X:" (as line bytes, whose values are the
// characters' codes), trimmed of blanks and control characters; a leading 't' selects three
// digits per number; every other non-digit is ignored.
static void parseStatusNumbers(QByteArrayView s, ParsedReply &reply) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && p[begin] <= 32)
        ++begin;
    while (end > begin && p[end - 1] <= 32)
        --end;
    int width = 2;
    if (begin < end && p[begin] == 't') {
        width = 3;
        ++begin;
    }
    reply.values.resize(MatrixModel::kRouteSize);
    char *out = reply.values.data();
    int stored = 0;
    int count = 0;
    int value = 0;
    int digits = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const unsigned d = p[i] - unsigned('0');
        if (d > 9)
            continue;
        value = value * 10 + int(d);
        if (++digits == width) {
            if (stored < MatrixModel::kRouteSize)
                out[stored++] = static_cast<char>(value & 0xFF);
            ++count;
            value = 0;
            digits = 0;
        }
    }
    if (digits > 0) {
        if (stored < MatrixModel::kRouteSize)
            out[stored++] = static_cast<char>(value & 0xFF);
        ++count;
    }
    reply.values.resize(stored);
    reply.count = count;
}

ParsedReply ParseReply(const QByteArray &bytes) {
    ParsedReply reply;
    const qsizetype zero = bytes.indexOf('\0');
    reply.text = util::FromWireBytes(zero < 0 ? bytes : bytes.left(zero));
    const QString &t = reply.text;
    if (t.size() < 3 || t.at(1) != QLatin1Char(':') || t.at(0).unicode() < 'A' ||
        t.at(0).unicode() > 'Z')
        return reply;
    reply.address = t.at(0);
    if (isDigit(t.at(2)) || (t.at(2) == QLatin1Char('t') && t.size() > 3 && isDigit(t.at(3)))) {
        reply.kind = ParsedReply::Kind::Status;
        parseStatusNumbers(QByteArrayView(bytes).first(t.size()).sliced(2), reply);
        return reply;
    }
    reply.kind = ParsedReply::Kind::Model;
    reply.model = t.mid(2, 16);
    if (!reply.model.isEmpty() && reply.model.at(0).unicode() <= 7)
        reply.model.remove(0, 1);
    return reply;
}

void ApplyReply(const ParsedReply &reply, MatrixModel &model, const QList<RouteEffect> &since) {
    if (reply.kind == ParsedReply::Kind::Other)
        return;
    model.setDeviceId(QString(reply.address));
    if (reply.kind == ParsedReply::Kind::Model) {
        model.ApplyMtrxKind(reply.model);
        return;
    }
    const int stored = static_cast<int>(reply.values.size());
    for (int k = 1; k <= stored; ++k)
        model.setRoute(k, static_cast<quint8>(reply.values.at(k - 1)));
    // One number per output: the audio plane (which starts right after the outputs) gets a copy.
    if (reply.count >= 1 && reply.count <= 128) {
        for (int k = 1; k <= reply.count; ++k)
            model.setRoute(reply.count + k, static_cast<quint8>(reply.values.at(k - 1)));
    }
    WriteRouteEffects(since, model);
    model.notifyRouteStateChanged();
    model.noteStatusReply(reply.text);
}

QList<QByteArray> SplitReplies(const QByteArray &chunk) {
    if (chunk.size() < 3 || chunk[0] < 'A' || chunk[0] > 'Z' || chunk[1] != ':')
        return {chunk};
    // Neither the digits of a status reply nor a model designation hold "X:" themselves.
    const QByteArray start = chunk.left(2);
    QList<QByteArray> replies;
    qsizetype from = 0;
    for (qsizetype at = chunk.indexOf(start, 2); at > 0; at = chunk.indexOf(start, at + 2)) {
        replies.append(chunk.mid(from, at - from));
        from = at;
    }
    replies.append(chunk.mid(from));
    return replies;
}

} // namespace protocol
