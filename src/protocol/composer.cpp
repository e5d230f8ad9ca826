#include "composer.h"

#include "matrixmodel.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QList>

namespace protocol {

namespace {

constexpr int kMaxPortListSize = 1024;
const QChar kEscape = QLatin1Char('#');

// Commands composed here leave with the hex flag clear, so their '#' escapes are decoded on the
// way out. A '#' that stands for itself (an address '#', a multi-switch port 35) and is followed by
// a digit or another '#' would be read as an escape and swallow what follows; such a '#' is written
// as "##" so that it reaches the switcher as one '#'. Any other '#' is left as it is. `next` is the
// character that will follow the text in the command (none at the end).
QString escapeHashes(const QString &text, QChar next) {
    if (!text.contains(kEscape))
        return text;
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        if (c != kEscape)
            continue;
        const QChar following = i + 1 < text.size() ? text.at(i + 1) : next;
        if (following == kEscape ||
            (following >= QLatin1Char('0') && following <= QLatin1Char('9')))
            out += c;
    }
    return out;
}

// The address character followed by the rest of a command.
QString withId(const QString &deviceIdText, const QString &rest) {
    return escapeHashes(IdChar(deviceIdText), rest.isEmpty() ? QChar() : rest.at(0)) + rest;
}

QChar modeChar(int index) {
    if (index < 0 || index >= kSwitchModeCount)
        index = 0;
    return QChar(kSwitchModeChars[index]);
}

// The mode character where a command carries it only for a mode other than "ALL".
QString optionalModeChar(int index) {
    return index > 0 && index < kSwitchModeCount ? QString(modeChar(index)) : QString();
}

int portWidth(qint32 ports) {
    return ports >= 100 ? 3 : 2;
}

QString zeroPadded(qint32 value, int width) {
    return util::FormatNum(value, 0, width);
}

QString decimal(qint32 value) {
    return QString::number(value);
}

QString portBody(const ComposerInputs &in) {
    switch (in.portChoice) {
    case PortChoice::Input:
        return QLatin1Char('I') + decimal(in.inputPort);
    case PortChoice::Output:
        return QLatin1Char('O') + decimal(in.outputPort) + optionalModeChar(in.switchModeIndex);
    case PortChoice::OutAll:
        return QLatin1String("OAL") + optionalModeChar(in.switchModeIndex);
    case PortChoice::None:
        break;
    }
    return QString();
}

QString presetBody(const ComposerInputs &in) {
    switch (in.presetChoice) {
    case PresetChoice::Save:
        return QLatin1String("PS") + zeroPadded(in.presetSave, 2);
    case PresetChoice::Load:
        return QLatin1String("PL") + zeroPadded(in.presetLoad, 2);
    case PresetChoice::None:
        break;
    }
    return QString();
}

QString pollBody(const ComposerInputs &in) {
    switch (in.pollChoice) {
    case PollChoice::Stop:
        return QStringLiteral("TT0:0");
    case PollChoice::SetTime:
        return QLatin1String("TT") + decimal(in.pollMinutes) + QLatin1Char(':') +
               decimal(in.pollSeconds);
    case PollChoice::PollPort:
        return QLatin1Char('T') + decimal(in.pollOutput) + modeChar(in.switchModeIndex) +
               ParsePortList(in.pollInputs, false, false, in.maxima.input);
    case PollChoice::None:
        break;
    }
    return QString();
}

QString relocateBody(const ComposerInputs &in) {
    return QStringLiteral("&") + QLatin1Char(in.relocateKind == RelocateKind::Outport ? 'O' : 'I') +
           decimal(in.portOriginal) + QLatin1Char(' ') + decimal(in.portRedefine);
}

} // namespace

void ComposerMaxima::copyOnShowCmdGroup() {
    inputPort = input;
    outputPort = output;
    pollOutput = input;
}

void ComposerMaxima::setRelocateKind(RelocateKind kind) {
    if (kind == RelocateKind::Inport)
        portOriginal = portRedefine = input;
    else if (kind == RelocateKind::Outport)
        portOriginal = portRedefine = output;
}

void ComposerMaxima::applyPortCounts(qint32 inPorts, qint32 outPorts, qint32 *inputValue,
                                     qint32 *outputValue) {
    input = inPorts;
    output = outPorts;
    if (inputValue && *inputValue > input)
        *inputValue = 1;
    if (outputValue && *outputValue > output)
        *outputValue = 1;
}

QString GenMtrxCmd(const ComposerInputs &in) {
    QString body;
    switch (in.kind) {
    case kCmdKindMatrixSwitch:
        return withId(in.deviceIdText,
                      zeroPadded(in.output, portWidth(in.outPorts)) + modeChar(in.switchModeIndex) +
                          zeroPadded(in.input, portWidth(in.inPorts)) + QLatin1Char('!'));
    case kCmdKindPort:
        body = portBody(in);
        break;
    case kCmdKindPreset:
        body = presetBody(in);
        break;
    case kCmdKindTimePoll:
        body = pollBody(in);
        break;
    case kCmdKindMultiSwitch: {
        const QString ports = ParsePortList(in.multiPorts, true, true, in.maxima.input);
        if (ports.isEmpty())
            return QString();
        const QString tail = optionalModeChar(in.switchModeIndex) + kEscape;
        return withId(in.deviceIdText, escapeHashes(ports, tail.at(0)) + tail);
    }
    case kCmdKindPortLocate:
        body = relocateBody(in);
        break;
    case kCmdKindOther:
        return util::TrimText(in.otherCmd);
    default:
        return QString();
    }
    if (body.isEmpty())
        return QString();
    return withId(in.deviceIdText, body + QLatin1Char('!'));
}

QString CommandFieldText(const QString &cmd) {
    QString sent = cmd;
    util::DecodeCharEscapes(sent);
    const auto isControl = [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; };
    bool plain = true;
    for (const QChar c : std::as_const(sent))
        plain = plain && !isControl(c) && c != kEscape;
    if (plain)
        return sent;
    QString out;
    out.reserve(sent.size() * 2);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QChar c = sent.at(i);
        if (isControl(c)) {
            out += kEscape + QStringLiteral("%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
            continue;
        }
        out += c;
        if (c != kEscape || i + 1 >= sent.size())
            continue;
        // Doubled where the next character would make it an escape (a digit, a '#', or a
        // control character, which is written as an escape itself).
        const QChar next = sent.at(i + 1);
        if (next == kEscape || isControl(next) ||
            (next >= QLatin1Char('0') && next <= QLatin1Char('9')))
            out += c;
    }
    return out;
}

QString CommandHexText(const QString &cmd) {
    QString sent = cmd;
    util::DecodeCharEscapes(sent);
    return QString::fromLatin1(util::ToWireBytes(sent).toHex(' ').toUpper());
}

QString ParsePortList(const QString &text, bool asChars, bool evenCount, qint32 maxPort) {
    // One pass over the digit runs: every non-digit separates numbers, so this is the same as
    // trimming, blanking the non-digits and splitting at blanks, without rescanning the rest.
    if (asChars)
        maxPort = qMin<qint32>(maxPort, 0xFFFF); // one UTF-16 character per number
    QList<qint32> ports;
    ports.reserve(qMin<qsizetype>(text.size() / 2 + 1, kMaxPortListSize));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && ports.size() < kMaxPortListSize) {
        const auto isDigit = [&](qsizetype k) {
            const char16_t c = text.at(k).unicode();
            return c >= u'0' && c <= u'9';
        };
        if (!isDigit(i)) {
            ++i;
            continue;
        }
        qint64 value = 0;
        bool fits = true;
        for (; i < n && isDigit(i); ++i) {
            if (fits) {
                value = value * 10 + (text.at(i).unicode() - u'0');
                if (value > INT32_MAX)
                    fits = false; // skipped, as a token beyond 32 bits is
            }
        }
        if (fits && value <= maxPort)
            ports.append(static_cast<qint32>(value));
    }
    if (evenCount && ports.size() % 2 != 0)
        ports.removeLast();

    QString out;
    if (asChars) {
        out.reserve(ports.size());
        for (const qint32 p : ports)
            out += QChar(static_cast<char16_t>(p));
    } else {
        out.reserve(ports.size() * 4);
        for (qsizetype k = 0; k < ports.size(); ++k) {
            if (k > 0)
                out += QLatin1Char(',');
            out += QString::number(ports.at(k));
        }
    }
    return out;
}

QString SetIdCommand(const QString &deviceIdText) {
    return QLatin1Char('*') + withId(deviceIdText, QStringLiteral("!"));
}

QString GetIdCommand() {
    return QStringLiteral("*!");
}

QString GetModelCommand() {
    return QStringLiteral("*?!");
}

QString CrosspointCommand(const QString &deviceIdText, qint32 output, qint32 input, int panelMode,
                          qint32 inPorts, qint32 outPorts) {
    static constexpr char16_t kPanelModeChars[] = u"<[({";
    const QChar p(kPanelModeChars[(panelMode >= 0 && panelMode < 4) ? panelMode : 0]);
    return withId(deviceIdText, zeroPadded(output, portWidth(outPorts)) + p +
                                    zeroPadded(input, portWidth(inPorts)) + QLatin1Char('!'));
}

} // namespace protocol
