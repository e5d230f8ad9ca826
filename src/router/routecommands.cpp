/*
 * Turns a list of crosspoints into switcher command texts and sends them. ComposeRouteCommands
 * chooses between one crosspoint command per crosspoint, built by protocol::CrosspointCommand, and
 * packed multi-switch commands with the hex flag set. SwitchCrosspoints hands the result to the
 * sink in order and never writes to the model.
 */
#include "routecommands.h"

#include "protocol/commandsink.h"
#include "protocol/composer.h"
#include "protocol/matrixmodel.h"

namespace router {

static bool isSmall(const Crosspoint &c) {
    return c.input >= 0 && c.input <= kMultiSwitchPortMax && c.output >= 1 &&
           c.output <= kMultiSwitchPortMax;
}

QList<RouteCommand> ComposeRouteCommands(const QList<Crosspoint> &crosspoints,
                                         const QString &deviceIdText, int panelMode, int inPorts,
                                         int outPorts) {
    QList<RouteCommand> commands;
    // Starts false for zero or one crosspoint, so a single crosspoint always takes the panel's own
    // crosspoint command, and an empty list yields no commands.
    bool allSmall = crosspoints.size() > 1;
    for (const Crosspoint &c : crosspoints)
        allSmall = allSmall && isSmall(c);
    if (!allSmall) {
        for (const Crosspoint &c : crosspoints)
            commands.append({protocol::CrosspointCommand(deviceIdText, c.output, c.input, panelMode,
                                                         inPorts, outPorts),
                             false});
        return commands;
    }
    // Indexed by panel mode. Entry 0 is never read, because mode 0 adds no character.
    static constexpr char16_t kTypeChars[] = u"\0[({";
    const QString id = protocol::IdChar(deviceIdText);
    const QString type =
        (panelMode >= 1 && panelMode <= 3) ? QString(QChar(kTypeChars[panelMode])) : QString();
    // Example: 30 small crosspoints give three commands carrying 13, 13 and 4 pairs.
    for (qsizetype k = 0; k < crosspoints.size(); k += kMultiSwitchPairs) {
        QString text = id;
        const qsizetype end = std::min<qsizetype>(k + kMultiSwitchPairs, crosspoints.size());
        for (qsizetype i = k; i < end; ++i) {
            // Each port goes out as the character whose code is its number, with the output before
            // the input.
            text += QChar(char16_t(crosspoints.at(i).output));
            text += QChar(char16_t(crosspoints.at(i).input));
        }
        commands.append({text + type + QLatin1Char('#'), true});
    }
    return commands;
}

void SwitchCrosspoints(const protocol::MatrixModel &model, protocol::CommandSink &sink,
                       const QList<Crosspoint> &crosspoints, int panelMode) {
    if (crosspoints.isEmpty())
        return;
    const QList<RouteCommand> commands = ComposeRouteCommands(
        crosspoints, model.deviceId(), panelMode, model.inPorts(), model.outPorts());
    for (const RouteCommand &command : commands)
        sink.SendCommand(command.text, command.hexFlag);
}

} // namespace router
