#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace protocol {
class CommandSink;
}

namespace presets {

/// One command of a preset switch: its text and SendCommand's hex flag.
struct PresetCommand {
    QString text;
    bool hexFlag = false;

    bool operator==(const PresetCommand &other) const = default;
};

/// At most this many port numbers are read from one switch text; the rest are ignored.
constexpr int kMaxSwitchNumbers = 512;

/// The commands of a switch text in sending order: runs of pairs with both ports at most 32 as
/// multi-switch commands (hex flag set, up to 13 pairs each), the other pairs as text switch
/// commands. `addressChar` is the device address character, or empty for none.
/// Pairs whose output `skipOutput` names are left out and their outputs added to `skipped`.
QList<PresetCommand> ComposePresetCommands(const QString &switchText, const QString &addressChar,
                                           const std::function<bool(int)> &skipOutput = {},
                                           QList<int> *skipped = nullptr);

/// The sent-log note of pairs left out because their outputs are locked.
QString LockedSkipNote(const QList<int> &outputs);

/// The address character of the device address text: its first character after trimming, or
/// empty when nothing is left.
QString PresetAddressChar(const QString &deviceIdText);

/// Sends the commands of `switchText` through `sink`, back to back, with the address taken
/// from `deviceIdText` (the device address box's text as it stands). Pairs of outputs the sink
/// reports locked are not sent; a note in the sent log names them.
void SwitchByPreset(const QString &switchText, const QString &deviceIdText,
                    protocol::CommandSink &sink);

} // namespace presets
