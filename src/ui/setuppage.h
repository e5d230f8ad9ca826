#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {

class RadioGroup;

/// The Setup page's 690 x 420 panel (Panel_Param): control mode (serial port and rate, relay
/// server box, or server address), device address and model with their Get/Set buttons. The
/// page announces what the user chose; the main window acts on it.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    /// Rates of RadioGroup_BaudRate, in item order.
    static constexpr quint32 kBaudRates[] = {4800, 9600, 19200};

    explicit SetupPage(QWidget *parent = nullptr);

    void retranslate(int language);

    /// Serial controls enabled for true, the server address controls for false; the two mode
    /// buttons stay enabled.
    void EnableSerialControls(bool serial);

    /// The rate of the selected RadioGroup_BaudRate item, 0 when none is selected.
    quint32 baudRate() const;

signals:
    void serialModeChosen();
    void networkModeChosen();
    void comPortChanged(int index);
    void baudRateChanged(int index);
    void useAsServerClicked(bool checked);
    void serverNameChanged(const QString &text);
    void deviceIdChanged(const QString &text);
    void mtrxKindChanged(const QString &text);
    /// Enter was pressed in the model box, or the box lost the focus.
    void mtrxKindEditingFinished();
    void getIdClicked();
    void setIdClicked();
    void getMtrxKindClicked();
    /// The web remote's check box was clicked.
    void webRemoteClicked(bool checked);
    /// The web remote's port was changed by the user.
    void webPortChanged(int port);
    /// A new access code was typed and confirmed with Enter (at least 4 characters).
    void webCodeEntered(const QString &code);
    /// The web remote's "watch without the code" box was clicked.
    void webReadOnlyClicked(bool checked);
    /// The router server box was clicked or its port edited: the state wanted now.
    void routerServerChanged(bool on, int port);
    /// The allow-list field was left or Enter pressed in it: the text typed (trimmed).
    void allowListEdited(const QString &text);

public:
    QGroupBox *GroupBox_ControlMode;
    QRadioButton *RadioButton_RS232;
    QFrame *Panel_RS232;
    RadioGroup *RadioGroup_ComPort;
    RadioGroup *RadioGroup_BaudRate;
    QGroupBox *GroupBox_Server;
    QCheckBox *CheckBox_UseAsServer;
    QRadioButton *RadioButton_LAN;
    QGroupBox *GroupBox_ServerAddr;
    QLabel *Label_ServerAddr;
    QLineEdit *Edit_ServerName;

    QGroupBox *GroupBox_SetupMatrx;
    QLabel *Label_ID;
    QComboBox *ComboBox_ID;
    QPushButton *Button_GetID;
    QPushButton *Button_SetID;
    QLabel *Label_MtrxKind;
    QComboBox *ComboBox_MtrxKind;
    QPushButton *Button_GetMtrxKind;

    QGroupBox *GroupBox_WebRemote;
    QCheckBox *CheckBox_WebRemote;
    QSpinBox *SpinEdit_WebPort;
    QLineEdit *Edit_WebCode;
    QCheckBox *CheckBox_WebReadOnly;

    /// Shows whether an access code is stored (the field itself never shows one).
    void setWebCodeStored(bool stored);
    /// Shows whether pages without the code may watch, without announcing it.
    void setWebReadOnly(bool on);

    // The router control server for button panels (a value of its own beside the record).
    QCheckBox *CheckBox_RouterServer;
    QSpinBox *SpinEdit_RouterPort;
    /// Shows the router server's state without announcing it.
    void setRouterServer(bool on, int port);

    // The allow-list of every server (a value of its own beside the record).
    QLabel *Label_AllowList;
    QLineEdit *Edit_AllowList;
    /// Shows the allow-list in force without announcing it.
    void setAllowList(const QString &text);

private:
    int m_language = 0;
    bool m_webCodeStored = false;
};

} // namespace ui
