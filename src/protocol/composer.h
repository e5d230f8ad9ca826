#pragma once

#include <QString>

// The command composer of the Control tab and the other fixed commands the program sends. Pure
// functions over plain values: the Control page copies its widgets' values into ComposerInputs
// and shows what comes back.
namespace protocol {

/// The switch mode characters, indexed by the switch mode list ("ALL", "VGA/RGB", "Video",
/// "Audio", "AV", "VGA+A", "VGA+V").
inline constexpr char16_t kSwitchModeChars[] = u"<([{+&@";
inline constexpr int kSwitchModeCount = 7;

/// The command kinds, in the order of the kind list; kCmdKindNone while nothing is selected.
enum CmdKind {
    kCmdKindNone = -1,
    kCmdKindMatrixSwitch = 0,
    kCmdKindPort = 1,
    kCmdKindPreset = 2,
    kCmdKindTimePoll = 3,
    kCmdKindMultiSwitch = 4,
    kCmdKindPortLocate = 5,
    kCmdKindOther = 6,
};

/// Kind 1: RadioButton_SpecInput, RadioButton_SpecOutput, RadioButton_SpecOutAll.
enum class PortChoice { None, Input, Output, OutAll };
/// Kind 2: RadioButton_PresetSave, RadioButton_PresetLoad.
enum class PresetChoice { None, Save, Load };
/// Kind 3: RadioButton_StopTPoll, RadioButton_SetTTime_StartTP, RadioButton_TPoll_Port.
enum class PollChoice { None, Stop, SetTime, PollPort };
/// Kind 5: RadioButton_Inport, RadioButton_Outport (neither is checked at start).
enum class RelocateKind { None, Inport, Outport };

/// Fixed bounds of the Control tab's number fields (the port fields' maxima are in
/// ComposerMaxima).
namespace field {
inline constexpr qint32 kOutputMin = 1;     // SpinEdit_Output, SpinEdit_OutputPort
inline constexpr qint32 kInputMin = 0;      // SpinEdit_Input, SpinEdit_InputPort
inline constexpr qint32 kPresetSaveMin = 0; // SpinEdit_PresetSave
inline constexpr qint32 kPresetLoadMin = 1; // SpinEdit_PresetLoad
inline constexpr qint32 kPresetMax = 32;    // both preset fields
inline constexpr qint32 kMinutesMax = 256;  // SpinEdit_TTime_Min (minimum 0)
inline constexpr qint32 kSecondsMax = 59;   // SpinEdit_TTime_Sec (minimum 0)
inline constexpr qint32 kPollOutputMin = 1; // SpinEdit_TPOutput
inline constexpr qint32 kRelocateMin = 1;   // SpinEdit_PortOriginal, SpinEdit_PortRedefine
inline constexpr qint32 kRelocateMaxAtStart = 256;
} // namespace field

/// The maxima of the Control tab's port fields and the rules that move them.
struct ComposerMaxima {
    qint32 output = 2;     ///< SpinEdit_Output: OutPorts
    qint32 input = 4;      ///< SpinEdit_Input: InPorts
    qint32 inputPort = 4;  ///< SpinEdit_InputPort
    qint32 outputPort = 2; ///< SpinEdit_OutputPort
    qint32 pollOutput = 4; ///< SpinEdit_TPOutput (the input count, not the output count)
    qint32 portOriginal = field::kRelocateMaxAtStart; ///< SpinEdit_PortOriginal
    qint32 portRedefine = field::kRelocateMaxAtStart; ///< SpinEdit_PortRedefine

    /// ShowCmdGroup: the input port and poll output fields take the input field's maximum, the
    /// output port field the output field's.
    void copyOnShowCmdGroup();
    /// RadioButton_InportClick / RadioButton_OutportClick: both relocation fields take the
    /// input (or output) field's maximum.
    void setRelocateKind(RelocateKind kind);
    /// New port counts (ApplyMtrxKind): the input and output fields take InPorts and OutPorts;
    /// a value above its new maximum becomes 1. The other maxima wait for copyOnShowCmdGroup().
    void applyPortCounts(qint32 inPorts, qint32 outPorts, qint32 *inputValue, qint32 *outputValue);
};

/// What the composer reads from the Control tab. Number values are as shown; a field that holds
/// no number is passed as its minimum. Values are not clamped to the maxima.
struct ComposerInputs {
    int kind = kCmdKindNone; ///< CmdKind, -1..6
    QString deviceIdText;    ///< ComboBox_ID, whole and untrimmed
    int switchModeIndex = 0; ///< ComboBox_SwitchMode, 0..6
    qint32 inPorts = 4;      ///< InPorts: the width of input numbers in switch commands
    qint32 outPorts = 2;     ///< OutPorts: the width of output numbers in switch commands
    ComposerMaxima maxima;

    // kind 0
    qint32 output = 1; ///< SpinEdit_Output
    qint32 input = 0;  ///< SpinEdit_Input
    // kind 1
    PortChoice portChoice = PortChoice::Input;
    qint32 inputPort = 0;  ///< SpinEdit_InputPort
    qint32 outputPort = 1; ///< SpinEdit_OutputPort
    // kind 2
    PresetChoice presetChoice = PresetChoice::Save;
    qint32 presetSave = 0; ///< SpinEdit_PresetSave
    qint32 presetLoad = 1; ///< SpinEdit_PresetLoad
    // kind 3
    PollChoice pollChoice = PollChoice::Stop;
    qint32 pollMinutes = 0; ///< SpinEdit_TTime_Min
    qint32 pollSeconds = 0; ///< SpinEdit_TTime_Sec
    qint32 pollOutput = 1;  ///< SpinEdit_TPOutput
    QString pollInputs;     ///< Edit_TPInputs
    // kind 4
    QString multiPorts; ///< Edit_CMDBin: pairs of output and input port numbers
    // kind 5
    RelocateKind relocateKind = RelocateKind::None;
    qint32 portOriginal = 1; ///< SpinEdit_PortOriginal
    qint32 portRedefine = 1; ///< SpinEdit_PortRedefine
    // kind 6
    QString otherCmd; ///< Edit_CMD
};

/// Composes CurrentCmd from the Control tab's values; empty when there is nothing to send.
QString GenMtrxCmd(const ComposerInputs &inputs);

/// The text of the command field (Edit_CmdStr) and of a line of the sent list: the command with
/// every control character (codes 0 to 31 and 127) written as its three-digit "#" escape, and a
/// '#' doubled where it would otherwise start an escape, so the text reads back (as a free
/// command, for instance) into exactly the characters sent.
QString CommandFieldText(const QString &cmd);

/// The text of the hex field (Edit_CmdHexStr): the bytes that leave for the command, after its
/// "#" escapes are decoded and the text is converted for the line, as two-digit upper-case
/// hexadecimal separated by single blanks.
QString CommandHexText(const QString &cmd);

/// Port numbers from free text: non-digits separate numbers, values above `maxPort` or beyond
/// 32 bits are dropped, `evenCount` drops an odd last number, at most 1024 numbers are kept.
/// The result holds one character per number (`asChars`; numbers above 65535 are then dropped
/// too) or the decimal numbers joined by ",".
QString ParsePortList(const QString &text, bool asChars, bool evenCount, qint32 maxPort);

/// The Setup page's Set button: "*", the ID character, "!".
QString SetIdCommand(const QString &deviceIdText);
/// The query of address and routing (Setup page's Get, crosspoint page's Refresh): "*!".
QString GetIdCommand();
/// The model query: "*?!".
QString GetModelCommand();

/// The crosspoint panel's switch command; `panelMode` 0 all, 1 video only, 2 VGA only,
/// 3 audio only.
QString CrosspointCommand(const QString &deviceIdText, qint32 output, qint32 input, int panelMode,
                          qint32 inPorts, qint32 outPorts);

} // namespace protocol
