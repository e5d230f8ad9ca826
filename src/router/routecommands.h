#pragma once

#include <QList>
#include <QString>

namespace protocol {
class CommandSink;
class MatrixModel;
} // namespace protocol

// Switching crosspoints the way the crosspoint panel does: the commands of one or many
// crosspoints in a panel switch mode (0 all, 1 video only, 2 VGA only, 3 audio only). Used by the
// router server, take mode and the web remote. The routing state is not written here: it follows
// what the dispatcher actually writes to the switcher.
namespace router {

/// One crosspoint in our numbering: input 0..InPorts to output 1..OutPorts.
struct Crosspoint {
    int input = 0;
    int output = 0;
    bool operator==(const Crosspoint &other) const = default;
};

/// One command ready for SendCommand.
struct RouteCommand {
    QString text;
    bool hexFlag = false;
    bool operator==(const RouteCommand &other) const = default;
};

/// Both ports at most this: the crosspoint fits a multi-switch command (one character per port,
/// never the '!' or '#' of a terminator).
inline constexpr int kMultiSwitchPortMax = 32;
/// Pairs per multi-switch command, as for presets.
inline constexpr int kMultiSwitchPairs = 13;

/// The commands for `crosspoints`, in order: one crosspoint gives the panel's crosspoint
/// command; two or more whose ports are all small go out as multi-switch commands (hex flag set,
/// the mode's character before '#' except in mode 0); otherwise one crosspoint command each.
QList<RouteCommand> ComposeRouteCommands(const QList<Crosspoint> &crosspoints,
                                         const QString &deviceIdText, int panelMode, int inPorts,
                                         int outPorts);

/// The routing plane a panel mode shows and changes: true for the audio plane (mode 3).
inline bool ModeShowsAudio(int panelMode) {
    return panelMode >= 3;
}

/// Sends the crosspoints' commands through `sink`, composed for the model's address and port
/// counts; the model changes when (and if) they are written.
void SwitchCrosspoints(const protocol::MatrixModel &model, protocol::CommandSink &sink,
                       const QList<Crosspoint> &crosspoints, int panelMode);

} // namespace router
