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

    explicit ControlPage(QWidget *parent = nullptr);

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
    QGroupBox *GroupBox_CmdType;
    QListWidget *ListBox_CmdType;

    QGroupBox *GroupBox_MtrxSwtch;
    QLabel *Label_OutputPort;
    SpinEdit *SpinEdit_Output;
    QLabel *Label_InputPort;
    SpinEdit *SpinEdit_Input;

    QGroupBox *GroupBox_CmdIOPort;
    QRadioButton *RadioButton_SpecInput;
    SpinEdit *SpinEdit_InputPort;
    QRadioButton *RadioButton_SpecOutput;
    SpinEdit *SpinEdit_OutputPort;
    QRadioButton *RadioButton_SpecOutAll;

    QGroupBox *GroupBox_Preset;
    QRadioButton *RadioButton_PresetSave;
    SpinEdit *SpinEdit_PresetSave;
    QRadioButton *RadioButton_PresetLoad;
    SpinEdit *SpinEdit_PresetLoad;

    QGroupBox *GroupBox_TPoll;
    QRadioButton *RadioButton_StopTPoll;
    QRadioButton *RadioButton_SetTTime_StartTP;
    SpinEdit *SpinEdit_TTime_Min;
    SpinEdit *SpinEdit_TTime_Sec;
    QRadioButton *RadioButton_TPoll_Port;
    SpinEdit *SpinEdit_TPOutput;
    QLineEdit *Edit_TPInputs;

    QGroupBox *GroupBox_BinCmd;
    QLabel *Label_EntryBinCmd;
    QLineEdit *Edit_CMDBin;

    QGroupBox *GroupBox_PortRedefine;
    QLabel *Label_PortType;
    QRadioButton *RadioButton_Inport;
    QRadioButton *RadioButton_Outport;
    QLabel *Label_PortOriginal;
    SpinEdit *SpinEdit_PortOriginal;
    QLabel *Label_PortRedefine;
    SpinEdit *SpinEdit_PortRedefine;

    QGroupBox *GroupBox_OtherCMD;
    QLabel *Label_Cmd;
    QLineEdit *Edit_CMD;

    QGroupBox *GroupBox_SwitchMode;
    QLabel *Label_SwitchMode;
    QComboBox *ComboBox_SwitchMode;

    QGroupBox *GroupBox_CmdStr;
    QLabel *Label_CmdStr;
    QLineEdit *Edit_CmdStr;
    QLabel *Label_CmdHEX;
    QLineEdit *Edit_CmdHexStr;
    QPushButton *Button_Send;

    QLabel *Label_CmdSent;
    QPlainTextEdit *Memo_Send;
    QPushButton *Button_ClearSend;
    QLabel *Label_DataRecv;
    QPlainTextEdit *Memo_Recv;
    QPushButton *Button_ClearRecv;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void connectComposerInputs();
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
};

} // namespace ui
