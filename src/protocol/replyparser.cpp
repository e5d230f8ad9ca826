#include "replyparser.h"

#include "matrixmodel.h"
#include "util/encoding.h"

namespace protocol {

static bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The numbers of a status reply: s is the text after "X:", trimmed of blanks and control
// characters; a leading 't' selects three digits per number; every other non-digit is ignored.
static void parseStatusNumbers(QStringView s, ParsedReply &reply) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    int width = 2;
    if (begin < end && s.at(begin) == QLatin1Char('t')) {
        width = 3;
        ++begin;
    }
    reply.values.reserve(qMin<qsizetype>((end - begin) / width + 1, MatrixModel::kRouteSize));
    int value = 0;
    int digits = 0;
    auto store = [&] {
        if (reply.values.size() < MatrixModel::kRouteSize)
            reply.values.append(static_cast<char>(value & 0xFF));
        ++reply.count;
        value = 0;
        digits = 0;
    };
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < '0' || c > '9')
            continue;
        value = value * 10 + (c - '0');
        if (++digits == width)
            store();
    }
    if (digits > 0)
        store();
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
        parseStatusNumbers(QStringView(t).mid(2), reply);
        return reply;
    }
    reply.kind = ParsedReply::Kind::Model;
    reply.model = t.mid(2, 16);
    if (!reply.model.isEmpty() && reply.model.at(0).unicode() <= 7)
        reply.model.remove(0, 1);
    return reply;
}

void ApplyReply(const ParsedReply &reply, MatrixModel &model) {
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
    model.notifyRouteStateChanged();
}

} // namespace protocol
