#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>

namespace protocol {

class MatrixModel;

/// One routing change that a command written to the switcher makes.
struct RouteEffect {
    int output = 0; ///< 1..OutPorts
    int input = 0;  ///< 0..InPorts
    bool video = true;
    bool audio = true;
    bool operator==(const RouteEffect &other) const = default;
};

/// What bytes written to the switcher do to its routing, as far as the commands tell.
struct CommandEffects {
    /// The routing changes, in the order the commands make them.
    QList<RouteEffect> routes;
    /// A command whose effect only the switcher knows (a preset recall, a select without its
    /// input, polling, a port relocation, a new address, a text we do not know): ask it.
    bool unknown = false;
    /// A command that routes many outputs at once (a multi-switch, a chain of selects, all
    /// outputs): what it did is confirmed by asking the switcher.
    bool multiRoute = false;
    /// Status queries ("*!") among the commands: their answers will bring the routing.
    int statusQueries = 0;
    bool operator==(const CommandEffects &other) const = default;
};

/// Reads bytes as the switcher does: commands ended by '!' (or '#' for the multi-switch, whose
/// ports are raw character codes), each addressed to '*', to `address` (either case) or to no
/// address; commands for another address change nothing. Ports outside 1..outPorts and
/// 0..inPorts are dropped, as the switcher ignores them. An unfinished command at the end counts
/// as unknown. Pure: no state is kept between calls.
CommandEffects ReadSentCommands(const QByteArray &bytes, QChar address, int inPorts, int outPorts);

/// Writes routes into the routing state (the video plane at output o, the audio plane at
/// OutPorts + o) without announcing anything; outputs beyond OutPorts are skipped. True when any
/// route was written.
bool WriteRouteEffects(const QList<RouteEffect> &routes, MatrixModel &model);

/// Writes the effects' routes into the routing state (the video plane at output o, the audio
/// plane at OutPorts + o) and announces the routing state when any route was written, also when
/// it changed nothing.
void ApplyCommandEffects(const CommandEffects &effects, MatrixModel &model);

} // namespace protocol
