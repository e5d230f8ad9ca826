#pragma once

#include "mqtt/mqttsettings.h"
#include "protocol/serialdevices.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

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
    /// Items of RadioGroup_ComPort (COM1 ... COM8).
    static constexpr int kComPorts = 8;
    /// The panel's size: the window's design size and a row below it for the building's MQTT
    /// broker.
    static constexpr int kPanelWidth = 690;
    static constexpr int kPanelHeight = 506;

    /// When the page builds its controls: at once, or the first time it is shown or
    /// ensureControls() is called (the window's page behind another tab at start). Until then
    /// the page keeps what it is given through the functions below and announces it as its
    /// controls would; the controls, once built, show it.
    enum class Controls { Now, WhenShown };

    explicit SetupPage(QWidget *parent = nullptr, Controls controls = Controls::Now);

    /// Builds the controls (once) and puts in them what the page was given meanwhile.
    void ensureControls();

    void retranslate(int language);

    /// Serial controls enabled for true, the server address controls for false; the two mode
    /// buttons stay enabled.
    void EnableSerialControls(bool serial);

    /// The rate of the selected RadioGroup_BaudRate item, 0 when none is selected.
    quint32 baudRate() const;

    // The page's values, with or without its controls. The setters change nothing else and
    // announce nothing, except where said.
    int baudRateIndex() const;
    void setBaudRateIndex(int index);
    int comPortIndex() const;
    /// As RadioGroup_ComPort->setItemIndex: comPortChanged when the selection changes.
    void setComPortIndex(int index);
    /// Selects RadioButton_LAN as a program would: networkModeChosen when it was not selected.
    void chooseNetworkMode();
    QString serverName() const;
    void setServerName(const QString &text);
    bool useAsServer() const;
    void setUseAsServer(bool on);
    QString deviceIdText() const;
    /// With `announce`, as ComboBox_ID->setEditText: deviceIdChanged when the text changes.
    void setDeviceIdText(const QString &text, bool announce = false);
    QString mtrxKindText() const;
    void setMtrxKindText(const QString &text);
    /// The web remote's box.
    void setWebRemote(bool on);
    /// The web remote's port.
    void setWebPort(int port);

    /// The serial devices present, in the order shown (OrderSerialDevices).
    void setSerialDevices(const QList<protocol::SerialDevice> &devices);
    const QList<protocol::SerialDevice> &serialDevices() const { return m_devices; }
    /// The device paths of COM1..COM8, shown beside the COM items.
    void setComPortDevices(const QStringList &paths);
    const QStringList &comPortDevices() const { return m_comDevices; }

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
    /// A new access code was typed and confirmed with Enter (at least kMinAccessCodeLength
    /// characters).
    void webCodeEntered(const QString &code);
    /// The web remote's "watch without the code" box was clicked.
    void webReadOnlyClicked(bool checked);
    /// The router server box was clicked or its port edited: the state wanted now.
    void routerServerChanged(bool on, int port);
    /// The allow-list field was left or Enter pressed in it: the text typed (trimmed).
    void allowListEdited(const QString &text);
    /// The user set the routing read-back period (seconds, 0: off).
    void readBackSecondsChanged(int seconds);
    /// The user chose a device in ComboBox_Device: the path to map a COM port to.
    void deviceChosen(const QString &path);
    /// The MQTT group was changed by the user (the box clicked, or a field left or Enter pressed
    /// in it with a new text): the settings wanted now.
    void mqttEdited(const mqtt::MqttSettings &settings);
    /// The switcher's name on the network was edited (the field left or Enter pressed with a new
    /// text): the text typed, trimmed (empty: the default name).
    void friendlyNameEdited(const QString &name);
    /// A broker password was typed and confirmed with Enter (the field is cleared at once).
    void mqttPasswordEntered(const QString &password);
    /// The page was shown (true) or hidden (false): the device list is worth keeping current
    /// only while it can be seen.
    void shownChanged(bool shown);

public:
    // The controls: null until built (Controls::WhenShown).
    QGroupBox *GroupBox_ControlMode = nullptr;
    QRadioButton *RadioButton_RS232 = nullptr;
    QFrame *Panel_RS232 = nullptr;
    RadioGroup *RadioGroup_ComPort = nullptr;
    RadioGroup *RadioGroup_BaudRate = nullptr;
    QGroupBox *GroupBox_Server = nullptr;
    QCheckBox *CheckBox_UseAsServer = nullptr;
    QRadioButton *RadioButton_LAN = nullptr;
    QGroupBox *GroupBox_ServerAddr = nullptr;
    QLabel *Label_ServerAddr = nullptr;
    QLineEdit *Edit_ServerName = nullptr;
    // The serial devices present, and where the selected COM port leads.
    QLabel *Label_Device = nullptr;
    QComboBox *ComboBox_Device = nullptr;
    QLabel *Label_ComDevice = nullptr;

    QGroupBox *GroupBox_SetupMatrx = nullptr;
    QLabel *Label_ID = nullptr;
    QComboBox *ComboBox_ID = nullptr;
    QPushButton *Button_GetID = nullptr;
    QPushButton *Button_SetID = nullptr;
    QLabel *Label_MtrxKind = nullptr;
    QComboBox *ComboBox_MtrxKind = nullptr;
    QPushButton *Button_GetMtrxKind = nullptr;

    QGroupBox *GroupBox_WebRemote = nullptr;
    QCheckBox *CheckBox_WebRemote = nullptr;
    QSpinBox *SpinEdit_WebPort = nullptr;
    QLineEdit *Edit_WebCode = nullptr;
    QCheckBox *CheckBox_WebReadOnly = nullptr;

    /// Shows whether an access code is stored (the field itself never shows one).
    void setWebCodeStored(bool stored);
    /// Shows whether pages without the code may watch, without announcing it.
    void setWebReadOnly(bool on);

    // The router control server for button panels (a value of its own beside the record).
    QCheckBox *CheckBox_RouterServer = nullptr;
    QSpinBox *SpinEdit_RouterPort = nullptr;
    /// Shows the router server's state without announcing it.
    void setRouterServer(bool on, int port);

    // The allow-list of every server (a value of its own beside the record).
    QLabel *Label_AllowList = nullptr;
    QLineEdit *Edit_AllowList = nullptr;
    /// Shows the allow-list in force without announcing it.
    void setAllowList(const QString &text);

    // The routing read-back period (a value of its own beside the record).
    QLabel *Label_ReadBack = nullptr;
    QSpinBox *SpinEdit_ReadBack = nullptr;
    /// Shows the read-back period in force without announcing it.
    void setReadBackSeconds(int seconds);
    int readBackSeconds() const;

    /// The line about the port-name files; its hint gives an example.
    QLabel *Label_PortNames = nullptr;

    // The building's MQTT broker (a value of its own beside the record; the password in a file).
    QGroupBox *GroupBox_Mqtt = nullptr;
    QCheckBox *CheckBox_Mqtt = nullptr;
    QLineEdit *Edit_MqttUrl = nullptr;
    QLineEdit *Edit_MqttUser = nullptr;
    QLineEdit *Edit_MqttPassword = nullptr;
    QLineEdit *Edit_MqttCaFile = nullptr;
    QLabel *Label_MqttState = nullptr;
    QLabel *Label_FriendlyName = nullptr;
    QLineEdit *Edit_FriendlyName = nullptr;
    /// Shows the stored name (empty: none) and, in grey, the name in force without one.
    void setFriendlyName(const QString &stored, const QString &defaultName);
    /// Shows the MQTT settings in force without announcing them.
    void setMqtt(const mqtt::MqttSettings &settings);
    /// What the MQTT group holds now (the settings given last until the controls exist).
    mqtt::MqttSettings mqtt() const;
    /// Shows whether a broker password is stored (the field itself never shows one).
    void setMqttPasswordStored(bool stored);
    /// The broker connection's state, for people.
    void setMqttState(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void createControls();
    /// Fills ComboBox_Device and the COM items' hints from the devices and the mapping.
    void showDevices();

    int m_language = 0;
    bool m_translated = false;
    bool m_webCodeStored = false;
    bool m_built = false;
    QList<protocol::SerialDevice> m_devices;
    QStringList m_comDevices;
    // What the page was given before its controls exist (nothing given: the controls keep what
    // they are built with).
    struct Pending {
        bool serial = true; // the serial mode is selected when the page is created
        int comPort = -1;
        int baudRate = -1;
        std::optional<bool> serialControls;
        std::optional<QString> serverName;
        std::optional<bool> useAsServer;
        std::optional<QString> deviceId;
        std::optional<QString> mtrxKind;
        std::optional<bool> webRemote;
        std::optional<int> webPort;
        std::optional<bool> webReadOnly;
        std::optional<std::pair<bool, int>> routerServer;
        std::optional<QString> allowList;
        std::optional<int> readBackSeconds;
        mqtt::MqttSettings mqtt;
        QString mqttState;
        QString friendlyName;
        QString defaultFriendlyName;
    } m_pending;
    bool m_mqttPasswordStored = false;
};

} // namespace ui
