#include "commandeffects.h"

#include "matrixmodel.h"

#include <cstring>

namespace protocol {

namespace {

constexpr char kModeChars[] = "<([{+&@";

bool isModeChar(char c) {
    return c != '\0' && std::strchr(kModeChars, c) != nullptr;
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The planes a mode character switches: all of them but '{' take the video plane; '<', '{',
// '+' (AV) and '&' (VGA with audio) the audio plane.
RouteEffect effect(int output, int input, char mode) {
    return {output, input, mode != '{', mode == '<' || mode == '{' || mode == '+' || mode == '&'};
}

class Reader {
public:
    Reader(QChar address, int inPorts, int outPorts, CommandEffects &out)
        : m_inPorts(inPorts), m_outPorts(outPorts), m_out(out) {
        const char16_t a = address.unicode();
        m_address = (a < 128 && isLetter(char(a))) ? upper(char(a)) : '\0';
    }

    void command(const QByteArray &command, bool binary) {
        char address = '\0';
        QByteArray body = command;
        if (!command.isEmpty() && (command[0] == '*' || isLetter(command[0]))) {
            address = command[0];
            body = command.mid(1);
        }
        if (address != '\0' && address != '*') {
            // A letter: ours, another switcher's on the same line, or one we cannot tell.
            if (m_address == '\0') {
                m_out.unknown = true;
                return;
            }
            if (upper(address) != m_address)
                return;
        }
        if (binary) {
            multiSwitch(body);
            return;
        }
        if (body.isEmpty()) {
            if (address != '\0')
                ++m_out.statusQueries;
            return;
        }
        if (body == "?")
            return; // the model query
        if (body.startsWith("PS")) {
            return; // storing a preset changes no route
        }
        if (isDigit(body[0])) {
            matrixSwitch(body);
            return;
        }
        if (body[0] == 'I' || body[0] == 'O') {
            chain(body);
            return;
        }
        // A new address, a preset recall, polling, a relocation or a text we do not know.
        m_out.unknown = true;
    }

private:
    bool number(const QByteArray &body, qsizetype &i, int &value) const {
        const qsizetype start = i;
        value = 0;
        while (i < body.size() && isDigit(body[i])) {
            if (value < 100000)
                value = value * 10 + (body[i] - '0');
            ++i;
        }
        return i > start;
    }

    bool inRange(int output, int input) const {
        return output >= 1 && output <= m_outPorts && input >= 0 && input <= m_inPorts;
    }

    void route(int output, int input, char mode) {
        if (inRange(output, input))
            m_out.routes.append(effect(output, input, mode));
    }

    void matrixSwitch(const QByteArray &body) {
        qsizetype i = 0;
        int output = 0;
        int input = 0;
        if (!number(body, i, output) || i >= body.size() || !isModeChar(body[i])) {
            m_out.unknown = true;
            return;
        }
        const char mode = body[i++];
        if (!number(body, i, input) || i != body.size()) {
            m_out.unknown = true;
            return;
        }
        route(output, input, mode);
    }

    void multiSwitch(const QByteArray &body) {
        char mode = '<';
        qsizetype pairsEnd = body.size();
        if (body.size() % 2 == 1) {
            mode = body.back();
            --pairsEnd;
            if (!isModeChar(mode)) {
                m_out.unknown = true; // the switcher refuses it; ask what it has
                return;
            }
        }
        m_out.multiRoute = true;
        for (qsizetype i = 0; i + 1 < pairsEnd; i += 2)
            route(static_cast<unsigned char>(body[i]), static_cast<unsigned char>(body[i + 1]),
                  mode);
    }

    // A chain of "I<n>", "O<n>[M]" and "OAL[M]": each output takes the input selected last.
    // The switcher keeps its selection between commands; one made before this chain is not
    // known here.
    void chain(const QByteArray &body) {
        struct Step {
            bool all;
            int output;
            char mode;
            int input;
        };
        QList<Step> steps;
        int selected = -1;
        qsizetype i = 0;
        int value = 0;
        while (i < body.size()) {
            const char c = body[i++];
            if (c == 'I') {
                if (!number(body, i, value)) {
                    m_out.unknown = true;
                    return;
                }
                selected = value;
            } else if (c == 'O') {
                Step step{false, 0, '<', selected};
                if (body.mid(i, 2) == "AL") {
                    step.all = true;
                    i += 2;
                } else if (!number(body, i, step.output)) {
                    m_out.unknown = true;
                    return;
                }
                if (i < body.size() && isModeChar(body[i]))
                    step.mode = body[i++];
                steps.append(step);
            } else {
                m_out.unknown = true;
                return;
            }
        }
        if (steps.size() > 1 || (steps.size() == 1 && steps.front().all))
            m_out.multiRoute = true;
        for (const Step &s : steps) {
            if (s.input < 0) {
                m_out.unknown = true;
                continue;
            }
            if (s.all) {
                for (int o = 1; o <= m_outPorts; ++o)
                    route(o, s.input, s.mode);
            } else {
                route(s.output, s.input, s.mode);
            }
        }
    }

    char m_address;
    int m_inPorts;
    int m_outPorts;
    CommandEffects &m_out;
};

} // namespace

CommandEffects ReadSentCommands(const QByteArray &bytes, QChar address, int inPorts, int outPorts) {
    CommandEffects out;
    Reader reader(address, inPorts, outPorts, out);
    qsizetype at = 0;
    const qsizetype n = bytes.size();
    while (at < n) {
        // Blanks, line ends and other control bytes between commands belong to none.
        while (at < n && static_cast<unsigned char>(bytes[at]) <= 32)
            ++at;
        if (at >= n)
            break;
        // A port character right after the address makes a multi-switch, which only '#' ends;
        // otherwise the first '!' or '#' ends the command.
        const char first = bytes[at];
        const bool addressed = first == '*' || isLetter(first);
        const bool binary =
            addressed && at + 1 < n && static_cast<unsigned char>(bytes[at + 1]) <= 32;
        qsizetype end = -1;
        if (binary) {
            end = bytes.indexOf('#', at + 1);
        } else {
            for (qsizetype i = at; i < n; ++i) {
                if (bytes[i] == '!' || bytes[i] == '#') {
                    end = i;
                    break;
                }
            }
        }
        if (end < 0) {
            out.unknown = true; // unfinished: the switcher waits for its end
            break;
        }
        reader.command(bytes.mid(at, end - at), bytes[end] == '#');
        at = end + 1;
    }
    return out;
}

bool WriteRouteEffects(const QList<RouteEffect> &routes, MatrixModel &model) {
    const int outPorts = model.outPorts();
    bool written = false;
    for (const RouteEffect &r : routes) {
        if (r.output < 1 || r.output > outPorts)
            continue;
        const auto input = static_cast<quint8>(r.input);
        if (r.video)
            model.setRoute(r.output, input);
        if (r.audio)
            model.setRoute(outPorts + r.output, input);
        written = true;
    }
    return written;
}

void ApplyCommandEffects(const CommandEffects &effects, MatrixModel &model) {
    // Announced also when nothing changed: a router client is told back every line it asked
    // for, and a page that lit a cell too early learns the truth.
    if (WriteRouteEffects(effects.routes, model))
        model.notifyRouteStateChanged();
}

} // namespace protocol
