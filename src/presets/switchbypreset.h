#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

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

/// One output/input pair of a switch text.
struct SwitchPair {
    int output = 0;
    int input = 0;

    bool operator==(const SwitchPair &other) const = default;
};

/// The output/input pairs of `switchText` in order, read as the switch reads them: digit runs
/// (runs beyond 32 bits skipped, at most kMaxSwitchNumbers of them), taken two by two; a lone
/// last number is no pair.
QList<SwitchPair> ReadSwitchPairs(const QString &switchText);

/// A pair of a switch text that names a port the switcher does not have.
struct PairOutsideModel {
    int output = 0;
    int input = 0;
    bool outputOutside = false; // else the input is outside

    bool operator==(const PairOutsideModel &other) const = default;
};

/// The first pair of `switchText` whose output is outside 1..`outPorts` or whose input is
/// outside 0..`inPorts` (read as the switch would read them); none when every pair fits.
std::optional<PairOutsideModel> FindPairOutsideModel(const QString &switchText, int inPorts,
                                                     int outPorts);

/// Why `pair` does not fit a switcher of `inPorts` x `outPorts`, as a sentence in `language`.
QString PairOutsideModelText(const PairOutsideModel &pair, int inPorts, int outPorts, int language);

/// Sends the commands of `switchText` through `sink`, back to back, with the address taken
/// from `deviceIdText` (the device address box's text as it stands). Pairs of outputs the sink
/// reports locked are not sent; a note in the sent log names them. When the sink knows the
/// switcher's port counts and a pair names a port it does not have, nothing is sent: the sent
/// log says why, and the pair is returned.
std::optional<PairOutsideModel>
SwitchByPreset(const QString &switchText, const QString &deviceIdText, protocol::CommandSink &sink);

} // namespace presets
