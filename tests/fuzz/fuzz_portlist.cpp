// Port lists typed into the Control tab (multi switch, poll inputs) and the commands composed
// from them: the list agrees with an independent reading of the text, its decimal form reads
// back as itself, and composing any field values never fails.
#include "fuzzinput.h"
#include "protocol/composer.h"
#include "util/encoding.h"
#include "util/textutil.h"

using protocol::ComposerInputs;

namespace {

QList<qint32> reference(const QString &text, bool asChars, bool evenCount, qint32 maxPort) {
    if (asChars)
        maxPort = qMin<qint32>(maxPort, 0xFFFF);
    QList<qint32> ports;
    qsizetype i = 0;
    while (i < text.size() && ports.size() < 1024) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
        QString digits = text.mid(start, i - start);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        if (digits.size() > 10)
            continue;
        const qint64 value = digits.toLongLong();
        if (value <= INT32_MAX && value <= maxPort)
            ports.append(qint32(value));
    }
    if (evenCount && ports.size() % 2)
        ports.removeLast();
    return ports;
}

QString joined(const QList<qint32> &ports) {
    QStringList parts;
    for (qint32 p : ports)
        parts << QString::number(p);
    return parts.join(QLatin1Char(','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const bool evenCount = in.flag();
    const qint32 maxPort = qint32(in.range(-2, 70000));
    const int kind = int(in.range(-1, 6));
    const QString text = in.restText();

    const QString decimal = protocol::ParsePortList(text, false, evenCount, maxPort);
    FUZZ_EQUAL(decimal, joined(reference(text, false, evenCount, maxPort)));
    FUZZ_EQUAL(protocol::ParsePortList(decimal, false, evenCount, maxPort), decimal);
    const QString chars = protocol::ParsePortList(text, true, evenCount, maxPort);
    QList<qint32> fromChars;
    for (QChar c : chars)
        fromChars << qint32(c.unicode());
    FUZZ_EQUAL(joined(fromChars), joined(reference(text, true, evenCount, maxPort)));

    // The Control tab with this text in every free field.
    ComposerInputs inputs;
    inputs.kind = kind;
    inputs.deviceIdText = text.left(3);
    inputs.switchModeIndex = int(size % protocol::kSwitchModeCount);
    inputs.inPorts = qBound(1, maxPort, 128);
    inputs.outPorts = qBound(1, maxPort / 2, 128);
    inputs.maxima.input = inputs.inPorts;
    inputs.maxima.output = inputs.outPorts;
    inputs.maxima.copyOnShowCmdGroup();
    inputs.output = maxPort;
    inputs.input = maxPort / 3;
    inputs.pollChoice = protocol::PollChoice::PollPort;
    inputs.pollInputs = text;
    inputs.multiPorts = text;
    inputs.otherCmd = text;
    const QString cmd = protocol::GenMtrxCmd(inputs);
    // The command field reads back into the characters sent and shows no control character;
    // the hex field reads back into the bytes that leave.
    QString sent = cmd;
    util::DecodeCharEscapes(sent);
    QString field = protocol::CommandFieldText(cmd);
    for (QChar c : field)
        FUZZ_CHECK(c.unicode() >= 32 && c.unicode() != 127);
    util::DecodeCharEscapes(field);
    FUZZ_EQUAL(field, sent);
    const QString hex = protocol::CommandHexText(cmd);
    QByteArray bytes;
    if (!hex.isEmpty()) {
        for (const QString &code : hex.split(QLatin1Char(' '))) {
            bool ok = false;
            bytes.append(char(code.toUInt(&ok, 16)));
            FUZZ_CHECK(ok && code.size() == 2 && code == code.toUpper());
        }
    }
    FUZZ_EQUAL(bytes, util::ToWireBytes(sent));
    return 0;
}
