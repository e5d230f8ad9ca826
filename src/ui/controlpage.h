#pragma once

#include "protocol/composer.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class SpinEdit;

/// The Control page's 690 x 420 panel (Panel_VuduDoro): the command kind list, one group of
/// value fields per kind, the switch mode, the composed command with its hexadecimal codes, Send,
/// and the two traffic lists. Every change of a composer input composes CurrentCmd again.
class ControlPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKindCount = 7;

    /// When the groups of kinds 1 to 6 are made: with the page, or when one of them is first
    /// chosen or ensureKindGroups() asks for them (the window, whose start chooses no kind). Until
    /// then their members are null, and otherCmd() keeps the free command.
    enum class KindGroups { AtOnce, WhenChosen };

    explicit ControlPage(QWidget *parent = nullptr, KindGroups groups = KindGroups::AtOnce);

    /// Makes the groups of kinds 1 to 6 now, if they are not yet made.
    void ensureKindGroups();

    /// Sets every caption, hint and the kind list items of `language`; keeps the kind selection
    /// and runs no change handler.
    void retranslate(int language);

    /// The device address text of the Setup page; composes.
    void setDeviceIdText(const QString &text);
    /// New port counts of the model: maxima of the matrix-switch fields; each field shows the
    /// value the operator last gave it when that is within the new maximum, else 1; composes.
    /// (So a model that shrinks the counts for a moment, as one half typed does, costs no value.)
    void setPortCounts(int inPorts, int outPorts);

    /// The command last composed (may hold characters of code 0).
    QString currentCmd() const { return m_currentCmd; }
    /// Selected kind (the selected item of the kind list), -1 when none.
    int cmdKind() const;

    int switchOutput() const;
    int switchInput() const;
    void setSwitchOutput(int value);
    void setSwitchInput(int value);
    QString otherCmd() const;
    void setOtherCmd(const QString &text);

    /// One line of the sent list (control characters shown as escapes; `mark`, when given, after
    /// it) / the received list.
    void appendSent(const QString &line, const QString &mark = QString());
    void appendReceived(const QString &line);
    void clearSent();
    void clearReceived();

    /// Shows the group of `kind` (none for -1), copies the maxima of the kind 1 and poll fields
    /// and shows the switch mode box for kinds 0, 1, 3 and 4.
    void ShowCmdGroup(int kind);

public slots:
    /// Composes CurrentCmd from the visible group and shows it.
    void GenMtrxCmd();
    void ListBox_CmdTypeClick();
    void RadioButton_InportClick();
    void RadioButton_OutportClick();
    void Edit_CmdStrChange();

signals:
    /// Send was clicked with this command.
    void sendRequested(const QString &command);
    void clearSentRequested();
    void clearReceivedRequested();

public:
    QGroupBox *GroupBox_CmdType = nullptr;
    QListWidget *ListBox_CmdType = nullptr;

    QGroupBox *GroupBox_MtrxSwtch = nullptr;
    QLabel *Label_OutputPort = nullptr;
    SpinEdit *SpinEdit_Output = nullptr;
    QLabel *Label_InputPort = nullptr;
    SpinEdit *SpinEdit_Input = nullptr;

    QGroupBox *GroupBox_CmdIOPort = nullptr;
    QRadioButton *RadioButton_SpecInput = nullptr;
    SpinEdit *SpinEdit_InputPort = nullptr;
    QRadioButton *RadioButton_SpecOutput = nullptr;
    SpinEdit *SpinEdit_OutputPort = nullptr;
    QRadioButton *RadioButton_SpecOutAll = nullptr;

    QGroupBox *GroupBox_Preset = nullptr;
    QRadioButton *RadioButton_PresetSave = nullptr;
    SpinEdit *SpinEdit_PresetSave = nullptr;
    QRadioButton *RadioButton_PresetLoad = nullptr;
    SpinEdit *SpinEdit_PresetLoad = nullptr;

    QGroupBox *GroupBox_TPoll = nullptr;
    QRadioButton *RadioButton_StopTPoll = nullptr;
    QRadioButton *RadioButton_SetTTime_StartTP = nullptr;
    SpinEdit *SpinEdit_TTime_Min = nullptr;
    SpinEdit *SpinEdit_TTime_Sec = nullptr;
    QLabel *Label_TTime_Min = nullptr; // the units of the two fields
    QLabel *Label_TTime_Sec = nullptr;
    QRadioButton *RadioButton_TPoll_Port = nullptr;
    SpinEdit *SpinEdit_TPOutput = nullptr;
    QLineEdit *Edit_TPInputs = nullptr;

    QGroupBox *GroupBox_BinCmd = nullptr;
    QLabel *Label_EntryBinCmd = nullptr;
    QLineEdit *Edit_CMDBin = nullptr;

    QGroupBox *GroupBox_PortRedefine = nullptr;
    QLabel *Label_PortType = nullptr;
    QRadioButton *RadioButton_Inport = nullptr;
    QRadioButton *RadioButton_Outport = nullptr;
    QLabel *Label_PortOriginal = nullptr;
    SpinEdit *SpinEdit_PortOriginal = nullptr;
    QLabel *Label_PortRedefine = nullptr;
    SpinEdit *SpinEdit_PortRedefine = nullptr;

    QGroupBox *GroupBox_OtherCMD = nullptr;
    QLabel *Label_Cmd = nullptr;
    QLineEdit *Edit_CMD = nullptr;

    QGroupBox *GroupBox_SwitchMode = nullptr;
    QLabel *Label_SwitchMode = nullptr;
    QComboBox *ComboBox_SwitchMode = nullptr;

    QGroupBox *GroupBox_CmdStr = nullptr;
    QLabel *Label_CmdStr = nullptr;
    QLineEdit *Edit_CmdStr = nullptr;
    QLabel *Label_CmdHEX = nullptr;
    QLineEdit *Edit_CmdHexStr = nullptr;
    QPushButton *Button_Send = nullptr;

    QLabel *Label_CmdSent = nullptr;
    QPlainTextEdit *Memo_Send = nullptr;
    QPushButton *Button_ClearSend = nullptr;
    QLabel *Label_DataRecv = nullptr;
    QPlainTextEdit *Memo_Recv = nullptr;
    QPushButton *Button_ClearRecv = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(bool kindGroupsNow);
    void buildKindGroups();
    void connectComposerInputs();
    void connectKindGroups();
    void retranslateKindGroups(int language);
    void ensureTrafficFont();
    QGroupBox *kindGroup(int kind) const;
    /// Pushes the maxima of m_maxima into the number fields (their values stay).
    void applyMaxima();
    protocol::ComposerInputs composerInputs() const;

    protocol::ComposerMaxima m_maxima;

    QString m_deviceIdText;
    int m_inPorts = 4;
    int m_outPorts = 2;
    QString m_currentCmd;
    // The values the operator (or the start) last gave the matrix-switch fields.
    int m_wantedOutput = 1;
    int m_wantedInput = 1;
    bool m_applyingCounts = false;
    bool m_groupsBuilt = false;
    bool m_trafficFont = false;
    int m_language = -1; // the language of the last retranslate, -1 before the first
    QString m_otherCmd;  // the free command while its field is not made
};

} // namespace ui
