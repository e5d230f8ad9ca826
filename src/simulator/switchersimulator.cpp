#include "switchersimulator.h"

#include "protocol/matrixmodel.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <cstring>

namespace simulator {

static constexpr char kModeChars[] = "<([{+&@";

static bool isModeChar(char c) {
    return c != '\0' && std::strchr(kModeChars, c) != nullptr;
}

static bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

SwitcherSimulator::SwitcherSimulator(const QString &model, QChar address)
    : m_model(model), m_address(address) {
    try {
        const protocol::PortCounts counts = protocol::ParseMtrxKind(model);
        m_inPorts = counts.inPorts;
        m_outPorts = counts.outPorts;
    } catch (const util::Error &) {
        // An unreadable designation leaves the smallest model's counts.
    }
    m_video.assign(m_outPorts + 1, 0);
    m_audio.assign(m_outPorts + 1, 0);
}

int SwitcherSimulator::video(int output) const {
    return output >= 1 && output <= m_outPorts ? m_video[output] : 0;
}

int SwitcherSimulator::audio(int output) const {
    return output >= 1 && output <= m_outPorts ? m_audio[output] : 0;
}

QByteArray SwitcherSimulator::statusReply() const {
    const bool wide = m_inPorts >= 100 || m_outPorts >= 100;
    const int width = wide ? 3 : 2;
    QString text = QString(m_address) + QLatin1Char(':');
    if (wide)
        text += QLatin1Char('t');
    for (int o = 1; o <= m_outPorts; ++o)
        text += util::FormatNum(m_video[o], 0, width);
    for (int o = 1; o <= m_outPorts; ++o)
        text += util::FormatNum(m_audio[o], 0, width);
    return util::ToWireBytes(text);
}

QByteArray SwitcherSimulator::modelReply() const {
    return util::ToWireBytes(QString(m_address) + QLatin1Char(':') + m_model);
}

void SwitcherSimulator::route(int output, int input, char mode) {
    if (output < 1 || output > m_outPorts || input < 0 || input > m_inPorts)
        return;
    const bool video = mode != '{';
    const bool audio = mode == '<' || mode == '{' || mode == '+' || mode == '&';
    if (video)
        m_video[output] = input;
    if (audio)
        m_audio[output] = input;
}

QByteArray SwitcherSimulator::feed(const QByteArray &bytes) {
    QByteArray replies;
    m_buffer += bytes;
    for (;;) {
        // Blanks, line ends and other control bytes between commands are not part of any
        // command (a command starts with its address or its body, never with a port character).
        qsizetype skip = 0;
        while (skip < m_buffer.size() && static_cast<unsigned char>(m_buffer[skip]) <= 32)
            ++skip;
        if (skip > 0)
            m_buffer.remove(0, skip);
        if (m_buffer.isEmpty())
            break;
        // A port character right after the address makes a multi switch,
        // which only '#' ends; otherwise the first '!' or '#' ends the command.
        const char first = m_buffer[0];
        const bool addressed = first == '*' || isLetter(first);
        const bool binaryStart =
            addressed && m_buffer.size() > 1 && static_cast<unsigned char>(m_buffer[1]) <= 32;
        const qsizetype bodyStart = addressed ? 1 : 0;
        qsizetype end = -1;
        if (binaryStart) {
            end = m_buffer.indexOf('#', bodyStart);
        } else {
            for (qsizetype i = 0; i < m_buffer.size(); ++i) {
                if (m_buffer[i] == '!' || m_buffer[i] == '#') {
                    end = i;
                    break;
                }
            }
        }
        if (end < 0) {
            if (m_buffer.size() > kMaxCommand)
                m_buffer.clear(); // noise without a terminator
            break;
        }
        const QByteArray command = m_buffer.left(end);
        const bool binary = m_buffer[end] == '#';
        m_buffer.remove(0, end + 1);
        execute(command, binary, replies);
    }
    return replies;
}

void SwitcherSimulator::execute(const QByteArray &command, bool binary, QByteArray &replies) {
    // The address: '*', a letter, or none (the command starts with its body).
    char address = '\0';
    QByteArray body = command;
    // A command without an address that starts with a letter ("I3!") reads as addressed to
    // that letter, as on a bus of several switchers.
    if (!command.isEmpty() && (command[0] == '*' || isLetter(command[0]))) {
        address = command[0];
        body = command.mid(1);
    }
    const bool broadcast = address == '*';
    const bool mine = broadcast || address == '\0' ||
                      QChar(QLatin1Char(address)).toUpper() == m_address.toUpper();
    if (!mine)
        return;

    if (binary) {
        // Pairs of output and input characters; an odd last character is the type.
        char mode = '<';
        qsizetype pairsEnd = body.size();
        if (body.size() % 2 == 1) {
            mode = body.back();
            --pairsEnd;
            if (!isModeChar(mode))
                return;
        }
        for (qsizetype i = 0; i + 1 < pairsEnd; i += 2)
            route(static_cast<unsigned char>(body[i]), static_cast<unsigned char>(body[i + 1]),
                  mode);
        return;
    }
    if (body.isEmpty()) {
        if (address != '\0')
            replies += statusReply();
        return;
    }
    if (body == "?") {
        if (address != '\0')
            replies += modelReply();
        return;
    }
    if (broadcast && body.size() == 1 && isLetter(body[0])) {
        m_address = QLatin1Char(body[0]);
        return;
    }
    executeText(body);
}

bool SwitcherSimulator::executeText(const QByteArray &body) {
    auto number = [&](qsizetype &i, int &value) {
        const qsizetype start = i;
        value = 0;
        while (i < body.size() && isDigit(body[i]) && i - start < 4)
            value = value * 10 + (body[i++] - '0');
        return i > start && (i >= body.size() || !isDigit(body[i]));
    };
    qsizetype i = 0;
    int value = 0;
    // Matrix switch: output, mode character, input.
    if (isDigit(body[0])) {
        int output = 0;
        int input = 0;
        if (!number(i, output) || i >= body.size() || !isModeChar(body[i]))
            return false;
        const char mode = body[i++];
        if (!number(i, input) || i != body.size())
            return false;
        route(output, input, mode);
        return true;
    }
    // Select and text commands: a chain of "I<n>", "O<n>[M]" and "OAL[M]".
    struct Step {
        bool all;
        int output;
        int input;
        char mode;
    };
    std::vector<Step> steps;
    int selected = m_selectedInput;
    while (i < body.size()) {
        const char c = body[i++];
        if (c == 'I') {
            if (!number(i, value))
                return false;
            selected = value;
        } else if (c == 'O') {
            Step step{false, 0, selected, '<'};
            if (body.mid(i, 2) == "AL") {
                step.all = true;
                i += 2;
            } else if (!number(i, step.output)) {
                return false;
            }
            if (i < body.size() && isModeChar(body[i]))
                step.mode = body[i++];
            steps.push_back(step);
        } else {
            return false;
        }
    }
    // Apply only a command that was read whole.
    m_selectedInput = selected;
    for (const Step &s : steps) {
        if (s.all) {
            for (int o = 1; o <= m_outPorts; ++o)
                route(o, s.input, s.mode);
        } else {
            route(s.output, s.input, s.mode);
        }
    }
    return true;
}

} // namespace simulator
