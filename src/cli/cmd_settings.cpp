/*
 * Reads the stored settings record. `LoadStoredDefaults` fills the device ID and model that the
 * command line left unset, and `RunSettings` prints the whole record, either as JSON or as one
 * "Name: value" line per field in a fixed order.
 */
#include "cli.h"
#include "json.h"

#include "settings/settings.h"

namespace cli {

// The store is not read at all when both values were given. `DeviceID` is held as one character
// code and becomes a one-character string.
void LoadStoredDefaults(Context &ctx) {
    if (ctx.idSet && ctx.modelSet)
        return;
    const settings::Settings stored;
    if (!ctx.idSet)
        ctx.id = QString(QChar(stored.data().DeviceID));
    if (!ctx.modelSet)
        ctx.model = stored.data().MtrxKind;
}

// Booleans print as lowercase "true" and "false" rather than as numbers.
static QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

int RunSettings(Context &ctx, const QStringList &) {
    const bool json = ctx.json;
    // The record as the window sees it at start: defaults, the stored value over them, the
    // window-size rule; the read creates the key like the program's own.
    const settings::Settings stored;
    const settings::SystemData &d = stored.data();
    if (json) {
        // The JSON form returns here, so none of the text lines follow it.
        ctx.out << JsonText(SettingsJson(d));
        return kExitOk;
    }
    QTextStream &o = ctx.out;
    o << "InPorts: " << d.InPorts << "\n";
    o << "OutPorts: " << d.OutPorts << "\n";
    o << "WinLeft: " << d.WinLeft << "\n";
    o << "WinTop: " << d.WinTop << "\n";
    o << "UseRS232: " << yesNo(d.UseRS232) << "\n";
    o << "UseAsServer: " << yesNo(d.UseAsServer) << "\n";
    o << "ServerName: " << d.ServerName << "\n";
    o << "ComPortIndex: " << d.ComPortIndex << "\n";
    o << "BaudRateIndex: " << d.BaudRateIndex << "\n";
    o << "DeviceID: " << QString(QChar(d.DeviceID)) << "\n";
    o << "SwitchOutput: " << d.SwitchOutput << "\n";
    o << "SwitchInput: " << d.SwitchInput << "\n";
    o << "MtrxKind: " << d.MtrxKind << "\n";
    o << "OtherCmd: " << d.OtherCmd << "\n";
    // The casts make `ActivePage` and `Language` print as numbers.
    o << "ActivePage: " << int(d.ActivePage) << "\n";
    o << "Language: " << int(d.Language) << "\n";
    o << "WinWidth: " << d.WinWidth << "\n";
    o << "WinHeight: " << d.WinHeight << "\n";
    o << "CmdKindIndex: " << d.CmdKindIndex << "\n";
    return kExitOk;
}

} // namespace cli
