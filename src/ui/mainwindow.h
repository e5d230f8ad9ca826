#pragma once

#include "logfiles.h"

#include <QDateTime>
#include <functional>

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QTabWidget;

namespace session {
class MatrixSession;
}

namespace protocol {
class Timer;
class SerialDeviceLister;
class SerialPort;
class TcpClient;
class TimerFactory;
} // namespace protocol

namespace mqtt {
class MqttService;
}

namespace web {
class WebRemote;
}

namespace settings {
class Settings;
struct SystemData;
} // namespace settings

namespace router {
class StoreWatch;
}

namespace discovery {
class ServiceAdvertiser;
}

namespace ui {

class AboutPage;
class ControlPage;
class CrosspointPage;
class HintToStatus;
class LinkBanner;
class MessageBoxes;
class PresetPage;
class SerialChooser;
class SetupPage;

/// The program's one window: five pages, the status bar's three panels and the language box.
/// It wires the pages' announcements to the core objects and keeps the named handlers.
/// Construct it, then run FormCreate() (the start sequence); closing runs FormClose().
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 690;
    static constexpr int kPanelHeight = 420;
    static constexpr int kPageCount = 5;
    /// How often the window looks for changed settings to store, so that matrixctl reads them
    /// while the window runs and a kill loses at most this much.
    static constexpr int kSettingsSaveMs = 1000;

    /// `arguments` are the command-line parameters without the program name; the transports
    /// and message boxes are the caller's (fakes in tests). `timers` drives the session's timers
    /// (tests pass fakes); null: Qt timers.
    TForm1(settings::Settings &settings, protocol::SerialPort &comm, protocol::TcpClient &tcp,
           MessageBoxes &boxes, const QStringList &arguments, QWidget *parent = nullptr,
           protocol::TimerFactory *timers = nullptr);
    ~TForm1() override;

    /// The start sequence: restores the stored state into every page, in order, and shows the
    /// window. An error of one step is reported and the next step runs.
    void FormCreate();
    /// The close sequence: collects and stores the settings, then writes the non-empty traffic
    /// logs. False when a log could not be written (reported; the window stays open).
    bool FormClose();
    /// The program is told to end (SIGTERM, SIGINT, SIGHUP, the session ending): stores the
    /// settings and writes the traffic logs as FormClose() does, but a log that cannot be written
    /// is said on the error output, not in a box that nobody may be there to answer.
    bool SaveOnEnd();
    /// Collects the settings from the pages and stores them when they differ from the record
    /// stored last (or always, with `force`). Runs every kSettingsSaveMs once started.
    void SaveSettings(bool force = false);

    /// The layout rule: the language box, the centred page panels and the crosspoint page's
    /// strips. The crosspoint panel is rebuilt whenever its page's size changes after start.
    void FormResize();

    /// The text of status panel 0..2.
    QString statusText(int panel) const;

    /// Where the traffic logs go (AppDir when writable and not a system folder).
    QString logFolder() const;
    /// The per-user folder that takes the logs when AppDir is not writable.
    void setUserDataFolder(const QString &folder) { m_userDataFolder = folder; }
    /// The clock that stamps the lines of the traffic log files (the local time by default).
    void setLogClock(std::function<QDateTime()> clock) { m_logClock = std::move(clock); }
    /// Where changes of the store made by other programs are heard (default: a watch on the
    /// store's file, when it is one); tests give their own.
    void setStoreWatch(std::unique_ptr<router::StoreWatch> watch);

    session::MatrixSession &session() { return *m_session; }
    /// Makes the servers findable on the network through `advertiser` while they listen, under
    /// the stored friendly name and unique ID; why it cannot is shown in the status area.
    void startAdvertising(std::unique_ptr<discovery::ServiceAdvertiser> advertiser);
    /// The Control page, with every kind's group made (the start makes only the first).
    ControlPage *controlPage() const;
    /// The BtnSwitch page, its panel built (a hidden page builds when first shown otherwise).
    CrosspointPage *crosspointPage() const;
    /// The Preset page, its controls built (they wait for the page to be shown otherwise).
    PresetPage *presetPage() const;
    /// The Setup page, its controls built (they wait for the page to be shown otherwise).
    SetupPage *setupPage() const;
    /// The About page, its text in place (it waits for the page to be shown otherwise).
    AboutPage *aboutPage() const;
    web::WebRemote &webRemote() { return *m_web; }
    /// The bridge to the building's MQTT broker (started from the Setup page's MQTT group).
    mqtt::MqttService &mqttService() { return *m_mqtt; }
    /// The file that keeps the broker password (mqtt::MqttPasswordPath() unless set).
    void setMqttPasswordPath(const QString &path) { m_mqttPasswordPath = path; }
    /// Where the Setup page lists the serial devices from (QSerialPortInfo unless set).
    void setSerialDeviceLister(protocol::SerialDeviceLister &lister);
    SerialChooser &serialChooser() { return *m_serialChooser; }

    /// Panel rectangle of the layout rule for a page area of `page` (a panel of the design size
    /// unless `panel` is given).
    static QRect PanelRect(const QSize &page,
                           const QSize &panel = QSize(kPanelWidth, kPanelHeight));

public slots:
    void ComboBox_LanguageChange();
    void Button_SendClick();
    void Button_ClearSendClick();
    void Button_ClearRecvClick();
    void RadioButton_RS232Click();
    void RadioButton_LANClick();
    void OpenComm();
    void CheckBox_UseAsServerClick(bool checked);
    void Edit_ServerNameChange();
    void ComboBox_IDChange();
    void ComboBox_MtrxKindChange();
    /// Enter or focus loss in the model box: an invalid text is reported and the model in force
    /// comes back into the box.
    void ComboBox_MtrxKindExit();
    void Button_GetIDClick();
    void Button_SetIDClick();
    void Button_GetMtrxKindClick();
    /// Starts the router control server as stored (off by default) with the stored locks.
    void startRouterServer();
    void UpdateServerState();
    /// The stored COM mapping may have changed (matrixctl ports --map, another window): an open
    /// port whose COM name leads elsewhere now is opened anew on the new device.
    void followPortMapping();
    /// The web remote's check box, port and access code on the Setup page.
    void CheckBox_WebRemoteClick(bool checked);
    void SpinEdit_WebPortChange(int port);
    void CheckBox_WebReadOnlyClick(bool checked);
    void Edit_WebCodeEntered(const QString &code);
    /// Starts or stops the web remote by the stored settings; a failure is reported and turns
    /// the check box off.
    void UpdateWebRemote();
    /// Starts, restarts or stops the MQTT bridge as stored, and shows its state on the Setup page.
    void UpdateMqtt();
    /// The Setup page's read-back period: stored and in force at once.
    void SpinEdit_ReadBackChange(int seconds);

public:
    QTabWidget *PageControl1;
    QWidget *TabSheet_VuduDoro;
    QWidget *TabSheet_VuduDoroBtn;
    QWidget *TabSheet_Model;
    QWidget *TabSheet_Param;
    QWidget *TabSheet_About;
    QWidget *Panel_Language;
    QComboBox *ComboBox_Language;
    /// Above the pages: why nothing reaches the switcher, while that is so.
    LinkBanner *Banner_Link;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrame();
    void buildPages();
    void connectCore();
    void connectPages();
    void setStatusText(int panel, const QString &text);
    /// Writes the non-empty traffic logs; throws util::Error when one cannot be written.
    void writeTrafficLogs();
    QWidget *presetPanel() const;
    void fitOuterSize();
    /// Places a page panel by the layout rule on its canvas (`page`: the page area).
    void placePanel(QWidget *panel, QSize page);
    /// Tells the web remote's pages how commands leave now.
    void updateWebConnection();
    /// The broker connection's state on the Setup page (`reason`: why it is down).
    void showMqttState(bool connected, const QString &reason);
    /// The link of the model went down, came back or leads elsewhere: status panel 1 names it
    /// (marked while down); a loss and a return are said once in status panel 2.
    void onLinkChanged(bool up);
    /// Status panel 2 shows `text`; with nothing to show while the link is down, the reason.
    void showHint(const QString &text);
    /// Why nothing reaches the switcher now; empty while the link is up.
    QString linkDownText() const;
    /// Banner_Link shows why the link is down (a port's failure with its reason), or hides.
    void updateLinkBanner();
    /// After a control mode change: the status bar and the banner give the new mode's reason
    /// while the link is down.
    void sayLinkOfMode();

    settings::Settings &m_settings;
    settings::SystemData &m_data;
    MessageBoxes &m_boxes;
    QStringList m_arguments;
    QString m_userDataFolder;
    // The traffic log files: every line waits here with its time until the next flush (each
    // second with the settings, and at the end).
    TrafficLogFile m_sendLogFile;
    TrafficLogFile m_recvLogFile;
    std::function<QDateTime()> m_logClock = [] { return QDateTime::currentDateTime(); };
    // The stored outer size still waiting for the window frame to become known (on X11 the
    // window manager adds the frame some time after show()); invalid once applied.
    QSize m_pendingOuterSize;
    std::unique_ptr<session::MatrixSession> m_session;
    std::unique_ptr<router::StoreWatch> m_storeWatch;
    QString m_openedDevice; // the device behind the open COM port when it was opened
    web::WebRemote *m_web;  // the session's
    mqtt::MqttService *m_mqtt = nullptr;
    QString m_mqttPasswordPath;
    std::unique_ptr<protocol::SerialDeviceLister> m_deviceLister;
    SerialChooser *m_serialChooser = nullptr;

    ControlPage *m_control = nullptr;
    CrosspointPage *m_crosspoint = nullptr;
    PresetPage *m_preset = nullptr;
    SetupPage *m_setup = nullptr;
    AboutPage *m_about = nullptr;
    std::array<QLabel *, 3> m_statusPanels{};
    HintToStatus *m_hints = nullptr;
    bool m_created = false;
    protocol::Timer *m_settingsTimer = nullptr; // looks for changed settings to store
    QByteArray m_storedImage;                   // the record as stored last
    bool m_reportingModel = false;
    bool m_linkLossShown = false; // a loss of the link was said and not its return
    QString m_lostLinkName;       // the port or server whose loss was said
};

} // namespace ui
