// The Setup page inside the window: the enabling rule, control mode changes and the serial port,
// the server box and address, the model and the Get/Set buttons, the building's MQTT broker.
#include "mqtt/mqttbridge.h"
#include "protocol/comportmap.h"
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "protocol/relayserver.h"
#include "router/storewatch.h"
#include "session/matrixsession.h"
#include "settings/friendlyname.h"
#include "settings/langtext.h"
#include "settings/valuestore.h"
#include "support/fakemqttclient.h"
#include "support/windowfixture.h"
#include "ui/controlpage.h"
#include "ui/linkbanner.h"
#include "ui/modeldesignation.h"
#include "ui/radiogroup.h"
#include "ui/readbacksetting.h"
#include "ui/serialchooser.h"
#include "ui/serialtexts.h"
#include "ui/setuppage.h"
#include "ui/spinedit.h"
#include "ui/uitexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

using testsupport::WindowFixture;

namespace {

int startAttempts(const testsupport::FakeSerialPort &comm) {
    return static_cast<int>(comm.calls.count(QStringLiteral("StartComm")));
}

void clickOption(QRadioButton *radio) {
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

void type(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class TstSetupPage : public QObject {
    Q_OBJECT
private slots:
    void enableSerialControls_data();
    void enableSerialControls();
    void networkModeClosesThePortAndSerialModeReopensIt();
    void aMappingChangedElsewhereReachesTheOpenPort();
    void serialModeOpensNothingUntilAPortIsChosen();
    void bannerFollowsTheModeWhileTheLinkStaysDown();
    void rateChoiceFailureIsSaidAgainInTheBanner();
    void serverNameIsTrimmedAndCut();
    void serverBoxListensOnlyInSerialMode();
    void deviceListShowsAdaptersByIdFirstWithTheMapping();
    void choosingADeviceMapsItAndOpensIt();
    void devicesAreListedAgainWhileThePageIsShown();
    void pickingAModelUpdatesStatusAndBounds();
    void modelDesignationsWhole_data();
    void modelDesignationsWhole();
    void typedModelAppliesOnlyWholeDesignations();
    void invalidModelIsReportedOnEnterOrFocusLoss();
    void tabLandsOnTheCheckedOption();
    void getAndSetButtonsSendTheirCommands();
    void retranslateSetsTextsAndHints();
    void pageOpenedLaterShowsWhatTheStartSet_data();
    void pageOpenedLaterShowsWhatTheStartSet();
    void mqttGroupRunsTheBridgeWithThePasswordInAFileOfItsOwn();
    void storedMqttStartsWithTheWindowAndIsShownWhenThePageOpens();
    void friendlyNameIsStoredAndNamesTheSwitcher();
};

void TstSetupPage::enableSerialControls_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial") << true;
    QTest::newRow("network") << false;
}

void TstSetupPage::enableSerialControls() {
    QFETCH(bool, serial);
    ui::SetupPage page;
    page.EnableSerialControls(serial);
    QCOMPARE(page.Panel_RS232->isEnabled(), serial);
    QCOMPARE(page.RadioGroup_ComPort->isEnabled(), serial);
    QCOMPARE(page.RadioGroup_BaudRate->isEnabled(), serial);
    QCOMPARE(page.CheckBox_UseAsServer->isEnabled(), serial);
    QCOMPARE(page.GroupBox_ServerAddr->isEnabled(), !serial);
    QCOMPARE(page.Label_ServerAddr->isEnabled(), !serial);
    QCOMPARE(page.Edit_ServerName->isEnabled(), !serial);
    QVERIFY(page.RadioButton_RS232->isEnabled());
    QVERIFY(page.RadioButton_LAN->isEnabled());
}

void TstSetupPage::aMappingChangedElsewhereReachesTheOpenPort() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2; // COM3
    protocol::ComPortMap map;
    QVERIFY(map.setDevice(3, QStringLiteral("/dev/ttyUSB0")));
    QVERIFY(map.save(*f.store));
    ui::TForm1 &w = f.create();
    auto watch = std::make_unique<router::StoreWatch>();
    router::StoreWatch *heard = watch.get();
    w.setStoreWatch(std::move(watch));
    QCOMPARE(startAttempts(f.comm), 1);
    QVERIFY(w.session().dispatcher().portOpen());

    // The store changed, not the mapping (a save of this window, a lock): the port stays.
    emit heard->changed();
    QCOMPARE(startAttempts(f.comm), 1);
    // matrixctl ports --map points COM3 at another adapter: the open port follows at once.
    QVERIFY(map.setDevice(3, QStringLiteral("/dev/ttyUSB1")));
    QVERIFY(map.save(*f.store));
    emit heard->changed();
    QCOMPARE(startAttempts(f.comm), 2);
    QCOMPARE(f.comm.commName, QStringLiteral("COM3"));
    QVERIFY(w.session().dispatcher().portOpen());
    // Another COM port's mapping is not this port's business.
    QVERIFY(map.setDevice(5, QStringLiteral("/dev/ttyACM0")));
    QVERIFY(map.save(*f.store));
    emit heard->changed();
    QCOMPARE(startAttempts(f.comm), 2);
    // In network mode no port is open to follow.
    clickOption(w.setupPage()->RadioButton_LAN);
    QVERIFY(map.setDevice(3, QStringLiteral("/dev/ttyUSB2")));
    QVERIFY(map.save(*f.store));
    emit heard->changed();
    QCOMPARE(startAttempts(f.comm), 2);
}

void TstSetupPage::networkModeClosesThePortAndSerialModeReopensIt() {
    WindowFixture f;
    f.data().UseRS232 = true;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    protocol::Dispatcher &dispatcher = w.session().dispatcher();
    QCOMPARE(startAttempts(f.comm), 1);
    QVERIFY(dispatcher.portOpen());

    // Network mode needs no port: it is closed, for other programs to use.
    clickOption(s->RadioButton_LAN);
    QVERIFY(!f.data().UseRS232);
    QVERIFY(!f.comm.isOpen());
    QCOMPARE(f.comm.calls.last(), QStringLiteral("StopComm"));
    QVERIFY(!dispatcher.portOpen());
    clickOption(s->RadioButton_RS232);
    QVERIFY(f.data().UseRS232);
    QCOMPARE(startAttempts(f.comm), 2);
    QVERIFY(f.comm.isOpen());
    QCOMPARE(f.comm.commName, QStringLiteral("COM2"));

    // After a failed opening, serial mode tries again; no box is ever shown.
    f.comm.startResult = -1;
    QTest::mouseClick(s->RadioGroup_ComPort->button(4), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(startAttempts(f.comm), 3);
    QVERIFY(w.Banner_Link->isVisible());
    clickOption(s->RadioButton_LAN);
    f.comm.startResult = 1;
    clickOption(s->RadioButton_RS232);
    QCOMPARE(startAttempts(f.comm), 4);
    QCOMPARE(f.comm.commName, QStringLiteral("COM5"));
    QVERIFY(!w.Banner_Link->isVisible());
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstSetupPage::serialModeOpensNothingUntilAPortIsChosen() {
    WindowFixture f;
    ui::TForm1 &w = f.create(); // first run: network mode, no port chosen
    ui::SetupPage *s = w.setupPage();
    QCOMPARE(s->RadioGroup_ComPort->itemIndex(), -1);
    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(s->RadioGroup_ComPort->itemIndex(), -1); // disabled: COM4 cannot be chosen
    QCOMPARE(startAttempts(f.comm), 0);

    // Serial mode waits for a choice: nothing opened, the banner and status bar say what to do.
    clickOption(s->RadioButton_RS232);
    QCOMPARE(startAttempts(f.comm), 0);
    QVERIFY(f.boxes.boxes.isEmpty());
    const QString noPort = ui::LinkDownText(f.data().Language, true, QString());
    QCOMPARE(w.statusText(2), noPort);
    QVERIFY(w.Banner_Link->isVisible());
    QCOMPARE(w.Banner_Link->text(), noPort);
    QVERIFY(!ui::SerialChooser::loadChosen(*f.store));
    f.comm.calls.clear();

    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.comm.calls, QStringList({QStringLiteral("StopComm"), QStringLiteral("StartComm")}));
    QCOMPARE(f.comm.commName, QStringLiteral("COM4"));
    QCOMPARE(w.statusText(1), QStringLiteral("COM4"));
    QVERIFY(!w.Banner_Link->isVisible());
    // Choosing the selected item again does nothing.
    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(startAttempts(f.comm), 1);

    // The choice is kept: the next start in network mode shows it, serial mode opens it.
    QVERIFY(ui::SerialChooser::loadChosen(*f.store));
    clickOption(s->RadioButton_LAN);
    QVERIFY(w.FormClose());
    f.form.reset();
    f.comm.calls.clear();
    ui::TForm1 &again = f.create();
    QCOMPARE(startAttempts(f.comm), 0);
    QCOMPARE(again.setupPage()->RadioGroup_ComPort->itemIndex(), 3);
    clickOption(again.setupPage()->RadioButton_RS232);
    QCOMPARE(startAttempts(f.comm), 1);
    QCOMPARE(f.comm.commName, QStringLiteral("COM4"));
}

void TstSetupPage::bannerFollowsTheModeWhileTheLinkStaysDown() {
    // No server set and no port chosen: the link is down in both modes, under the same (empty)
    // name, yet each mode has its own reason and the banner must say the current one.
    WindowFixture f;
    f.useFakeTimers = true;
    f.data().Language = 0;
    f.tcp.connectResult = false;
    ui::TForm1 &w = f.create();
    f.settle();
    ui::SetupPage *s = w.setupPage();
    const QString noServer = ui::LinkDownText(0, false, QString());
    const QString noPort = ui::LinkDownText(0, true, QString());
    QVERIFY(noServer != noPort);
    QVERIFY(!w.session().model().linkUp());
    QCOMPARE(w.Banner_Link->text(), noServer);

    clickOption(s->RadioButton_RS232);
    QCOMPARE(startAttempts(f.comm), 0);
    QCOMPARE(w.Banner_Link->text(), noPort);
    QCOMPARE(w.statusText(2), noPort);
    clickOption(s->RadioButton_LAN);
    QCOMPARE(w.Banner_Link->text(), noServer);
    QCOMPARE(w.statusText(2), noServer);
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstSetupPage::rateChoiceFailureIsSaidAgainInTheBanner() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().Language = 0;
    f.comm.startResult = -1;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QVERIFY(w.Banner_Link->isVisible());
    QCOMPARE(w.Banner_Link->text(), QStringLiteral("Can't open Comm Port: COM2"));
    f.comm.openError = {protocol::SerialFailure::NoSuchDevice, QStringLiteral("/dev/ttyUSB1"),
                        QStringLiteral("No such file or directory")};
    QTest::mouseClick(s->RadioGroup_BaudRate->button(1), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.comm.baudRate, 9600u);
    QCOMPARE(startAttempts(f.comm), 2);
    QCOMPARE(w.Banner_Link->text(),
             QStringLiteral("Can't open Comm Port: COM2 (/dev/ttyUSB1). No such device: check the "
                            "cable and the adapter, or choose another port or device on the Setup "
                            "page."));
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(s->RadioGroup_BaudRate->itemIndex(), 1); // the selection stays on the failed choice
}

void TstSetupPage::serverNameIsTrimmedAndCut() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    type(s->Edit_ServerName, QStringLiteral(" 192.168.1.7 "));
    QCOMPARE(f.data().ServerName, QStringLiteral("192.168.1.7"));
    QCOMPARE(w.session().dispatcher().serverName(), QStringLiteral("192.168.1.7"));

    const QString longName = QString(70, QLatin1Char('h'));
    s->Edit_ServerName->setText(longName);
    QCOMPARE(f.data().ServerName, longName.left(64));
    QCOMPARE(w.session().dispatcher().serverName(), longName.left(64));

    // Network mode sends to that host.
    w.controlPage()->ListBox_CmdType->setCurrentRow(0);
    QTest::mouseClick(w.controlPage()->Button_Send, Qt::LeftButton);
    QCOMPARE(f.tcp.calls.first(), QStringLiteral("Connect %1:64710").arg(longName.left(64)));
}

void TstSetupPage::serverBoxListensOnlyInSerialMode() {
    WindowFixture f;
    f.data().UseRS232 = true;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QVERIFY(!w.session().relay().isListening());
    QTest::mouseClick(s->CheckBox_UseAsServer, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(f.data().UseAsServer);
    QVERIFY(w.session().relay().isListening());
    // The relay writes to this copy's serial port, which network mode closes: it stops
    // listening, and the box keeps its state for the return to serial mode.
    clickOption(s->RadioButton_LAN);
    QVERIFY(s->CheckBox_UseAsServer->isChecked());
    QVERIFY(!s->CheckBox_UseAsServer->isEnabled());
    QVERIFY(f.data().UseAsServer);
    QVERIFY(!w.session().relay().isListening());
    clickOption(s->RadioButton_RS232);
    QVERIFY(w.session().relay().isListening());
    QTest::mouseClick(s->CheckBox_UseAsServer, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(!f.data().UseAsServer);
    QVERIFY(!w.session().relay().isListening());
}

namespace {

protocol::SerialDevice device(const QString &node, const QString &byId = {},
                              const QString &description = {}, const QString &maker = {}) {
    protocol::SerialDevice d;
    d.portName = node;
    d.systemLocation = QStringLiteral("/dev/") + node;
    if (!byId.isEmpty())
        d.byIdPath = QStringLiteral("/dev/serial/by-id/") + byId;
    d.description = description;
    d.manufacturer = maker;
    return d;
}

const QString kFtdi = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString kFtdiPath = QStringLiteral("/dev/serial/by-id/") + kFtdi;

// A machine with a built-in port, a USB modem and an FTDI adapter, listed as the system does.
QList<protocol::SerialDevice> threeDevices() {
    return {device(QStringLiteral("ttyS0")),
            device(QStringLiteral("ttyACM0"), {}, QStringLiteral("USB modem")),
            device(QStringLiteral("ttyUSB0"), kFtdi, QStringLiteral("FT232R USB UART"),
                   QStringLiteral("FTDI"))};
}

void storeMapping(settings::ValueStore &store, int n, const QString &path) {
    protocol::ComPortMap map = protocol::ComPortMap::load(store);
    QVERIFY(map.setDevice(n, path));
    QVERIFY(map.save(store));
}

QStringList itemTexts(const QComboBox *combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

void TstSetupPage::deviceListShowsAdaptersByIdFirstWithTheMapping() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.data().Language = 0;
    f.devices.present = threeDevices();
    storeMapping(*f.store, 3, kFtdiPath);
    // A device the system does not list as a serial port: a pseudo-terminal, a link made by hand.
    const QString unlisted = f.path(QStringLiteral("switcher-link"));
    QFile node(unlisted);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    storeMapping(*f.store, 6, unlisted);
    ui::TForm1 &w = f.create();
    w.PageControl1->setCurrentIndex(3);
    ui::SetupPage *s = w.setupPage();

    QCOMPARE(itemTexts(s->ComboBox_Device),
             QStringList({QStringLiteral("[COM3] ") + kFtdi +
                              QStringLiteral(" (ttyUSB0) \u2013 FT232R USB UART, FTDI"),
                          QStringLiteral("/dev/ttyACM0 \u2013 USB modem"),
                          QStringLiteral("[COM1] /dev/ttyS0")}));
    QCOMPARE(s->ComboBox_Device->currentIndex(), 0); // COM3's device
    QCOMPARE(s->ComboBox_Device->itemData(0).toString(), kFtdiPath);
    QCOMPARE(s->ComboBox_Device->itemData(1).toString(), QStringLiteral("/dev/ttyACM0"));
    // Every COM item says where it leads; the line under the list says it of the selected one.
    QCOMPARE(s->RadioGroup_ComPort->button(2)->toolTip(), QStringLiteral("COM3 = ") + kFtdiPath);
    QCOMPARE(s->RadioGroup_ComPort->button(7)->toolTip(), QStringLiteral("COM8 = /dev/ttyS7"));
    QCOMPARE(s->RadioGroup_ComPort->button(2)->statusTip(), QStringLiteral("COM3 = ") + kFtdiPath +
                                                                QStringLiteral("  \u2013  ") +
                                                                settings::LangText(0, 140));
    QCOMPARE(s->Label_ComDevice->toolTip(), QStringLiteral("COM3 = ") + kFtdiPath);

    // A COM port whose device is not present says so in the list's first line.
    QTest::mouseClick(s->RadioGroup_ComPort->button(4), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(s->ComboBox_Device->count(), 4);
    QCOMPARE(s->ComboBox_Device->currentIndex(), 0);
    QCOMPARE(s->ComboBox_Device->currentText(), QStringLiteral("/dev/ttyS4 (not present)"));
    QVERIFY(s->ComboBox_Device->currentData().isNull());
    // One that is there though not listed is named as it is, not as missing.
    QTest::mouseClick(s->RadioGroup_ComPort->button(5), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(s->ComboBox_Device->currentIndex(), 0);
    QCOMPARE(s->ComboBox_Device->currentText(), unlisted);
    QVERIFY(s->ComboBox_Device->currentData().isNull());
    // In network mode the list is out of reach with the other serial controls.
    clickOption(s->RadioButton_LAN);
    QVERIFY(!s->ComboBox_Device->isEnabled());
}

void TstSetupPage::choosingADeviceMapsItAndOpensIt() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.devices.present = threeDevices();
    ui::TForm1 &w = f.create();
    w.PageControl1->setCurrentIndex(3);
    ui::SetupPage *s = w.setupPage();
    f.comm.calls.clear();

    // The selected COM3 takes the device and opens it at once; matrixctl reads the same store.
    emit s->ComboBox_Device->activated(s->ComboBox_Device->findData(kFtdiPath));
    QCOMPARE(protocol::ComPortMap::load(*f.store).device(3), kFtdiPath);
    QCOMPARE(f.comm.calls, QStringList({QStringLiteral("StopComm"), QStringLiteral("StartComm")}));
    QCOMPARE(f.comm.commName, QStringLiteral("COM3"));
    QVERIFY(w.session().dispatcher().portOpen());
    QCOMPARE(s->ComboBox_Device->currentData().toString(), kFtdiPath);
    QVERIFY(s->ComboBox_Device->currentText().startsWith(QStringLiteral("[COM3] ")));
    QCOMPARE(s->RadioGroup_ComPort->button(2)->toolTip(), QStringLiteral("COM3 = ") + kFtdiPath);

    // With no port chosen, a device already mapped to a COM port selects that port.
    WindowFixture g;
    g.devices.present = threeDevices();
    storeMapping(*g.store, 4, QStringLiteral("/dev/ttyACM0"));
    ui::TForm1 &v = g.create();
    v.PageControl1->setCurrentIndex(3);
    ui::SetupPage *t = v.setupPage();
    clickOption(t->RadioButton_RS232);
    QCOMPARE(startAttempts(g.comm), 0);
    emit t->ComboBox_Device->activated(t->ComboBox_Device->findData("/dev/ttyACM0"));
    QCOMPARE(t->RadioGroup_ComPort->itemIndex(), 3);
    QCOMPARE(startAttempts(g.comm), 1);
    QCOMPARE(g.comm.commName, QStringLiteral("COM4"));
    QVERIFY(ui::SerialChooser::loadChosen(*g.store));
    QVERIFY(!v.Banner_Link->isVisible());
}

void TstSetupPage::devicesAreListedAgainWhileThePageIsShown() {
    WindowFixture f;
    f.useFakeTimers = true;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 0;
    ui::TForm1 &w = f.create();
    QCOMPARE(f.devices.listed, 0); // the page is not shown: nothing is listed
    w.PageControl1->setCurrentIndex(3);
    ui::SetupPage *s = w.setupPage();
    QCOMPARE(f.devices.listed, 1);
    QCOMPARE(s->serialDevices().size(), 0);

    // An adapter is plugged in: listed at the next look.
    f.devices.present = {device(QStringLiteral("ttyUSB0"), kFtdi, QStringLiteral("FT232R"))};
    f.timers.advance(ui::SerialChooser::kPollMs);
    QCOMPARE(s->ComboBox_Device->findData(kFtdiPath), 1);
    // matrixctl maps COM1 to it meanwhile: the page shows that too.
    storeMapping(*f.store, 1, kFtdiPath);
    f.timers.advance(ui::SerialChooser::kPollMs);
    QCOMPARE(s->ComboBox_Device->count(), 1);
    QCOMPARE(s->ComboBox_Device->currentData().toString(), kFtdiPath);
    QCOMPARE(s->RadioGroup_ComPort->button(0)->toolTip(), QStringLiteral("COM1 = ") + kFtdiPath);
    // ... and pulled out again.
    f.devices.present.clear();
    f.timers.advance(ui::SerialChooser::kPollMs);
    QCOMPARE(s->ComboBox_Device->findData(kFtdiPath), -1);
    QVERIFY(s->ComboBox_Device->currentText().contains(kFtdiPath)); // not present

    // Another page shown: nothing is listed until the Setup page is back.
    w.PageControl1->setCurrentIndex(0);
    const int listed = f.devices.listed;
    f.timers.advance(10 * ui::SerialChooser::kPollMs);
    QCOMPARE(f.devices.listed, listed);
    w.PageControl1->setCurrentIndex(3);
    QCOMPARE(f.devices.listed, listed + 1);
}

void TstSetupPage::pickingAModelUpdatesStatusAndBounds() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    QComboBox *model = w.setupPage()->ComboBox_MtrxKind;
    model->setCurrentIndex(model->findText(QStringLiteral("AV-16x16")));
    QCOMPARE(w.statusText(0), QStringLiteral("AV-16x16"));
    QCOMPARE(w.session().model().inPorts(), 16);
    QCOMPARE(w.session().model().outPorts(), 16);
    QCOMPARE(w.controlPage()->SpinEdit_Output->maximum(), 16);
    QCOMPARE(w.controlPage()->SpinEdit_Input->maximum(), 16);

    // Typing applies each whole designation; a text on its way to one changes nothing.
    QLineEdit *edit = model->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("VGA-8x"));
    QCOMPARE(w.statusText(0), QStringLiteral("AV-16x16"));
    QCOMPARE(w.session().model().inPorts(), 16);
    QTest::keyClicks(edit, QStringLiteral("4"));
    QCOMPARE(w.statusText(0), QStringLiteral("VGA-8x4"));
    QCOMPARE(w.session().model().inPorts(), 8);
    QCOMPARE(w.session().model().outPorts(), 4);
}

void TstSetupPage::modelDesignationsWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("inPorts");
    QTest::addColumn<int>("outPorts");
    QTest::newRow("offered") << "AV-16x16" << true << 16 << 16;
    QTest::newRow("times sign") << QStringLiteral("VGA16\u00d78") << true << 16 << 8;
    QTest::newRow("one group of 4") << "0808" << true << 8 << 8;
    QTest::newRow("one group of 5") << "16128" << true << 16 << 128;
    QTest::newRow("F2 suffix") << "AV-8x8F2" << true << 8 << 8;
    QTest::newRow("1 x 1") << "A-1x1" << true << 1 << 1;
    QTest::newRow("half typed") << "AV-16x" << false << 0 << 0;
    QTest::newRow("one number") << "AV-1" << false << 0 << 0;
    QTest::newRow("no digits") << "AV-" << false << 0 << 0;
    QTest::newRow("three digits") << "816" << false << 0 << 0;
    QTest::newRow("three groups") << "AV-16x16 x3" << false << 0 << 0;
    QTest::newRow("lower-case f2") << "AV-8x8f2" << false << 0 << 0;
    QTest::newRow("above 128") << "AV-16x200" << false << 0 << 0;
    QTest::newRow("zero") << "AV-0x8" << false << 0 << 0;
    QTest::newRow("letters after the counts") << "AV-16x16 x" << false << 0 << 0;
    QTest::newRow("half a suffix") << "AV-8x8F" << false << 0 << 0;
}

void TstSetupPage::modelDesignationsWhole() {
    QFETCH(QString, text);
    QFETCH(bool, whole);
    protocol::PortCounts counts{0, 0};
    QCOMPARE(ui::IsModelDesignation(text, &counts), whole);
    if (whole) {
        QTEST(int(counts.inPorts), "inPorts");
        QTEST(int(counts.outPorts), "outPorts");
    }
}

void TstSetupPage::typedModelAppliesOnlyWholeDesignations() {
    WindowFixture f;
    f.data().MtrxKind = QStringLiteral("AV-8x8");
    f.data().Language = 1;
    ui::TForm1 &w = f.create();
    w.controlPage()->setSwitchOutput(5);
    w.controlPage()->setSwitchInput(7);
    QLineEdit *edit = w.setupPage()->ComboBox_MtrxKind->lineEdit();
    QList<int> outputCounts;
    QObject::connect(&w.session().model(), &protocol::MatrixModel::portCountsChanged,
                     [&outputCounts](int, int out) { outputCounts << out; });
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("AV-16x16"));
    // Only "AV-16x1" and "AV-16x16" were whole on the way.
    QCOMPARE(outputCounts, (QList<int>{1, 16}));
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(w.statusText(0), QStringLiteral("AV-16x16"));
    // The command fields keep the operator's values.
    QCOMPARE(w.controlPage()->SpinEdit_Output->value(), 5);
    QCOMPARE(w.controlPage()->SpinEdit_Input->value(), 7);

    // Appending " x3" gives no designation: nothing changes and nothing is said while typing.
    QTest::keyClicks(edit, QStringLiteral(" x3"));
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(w.session().model().mtrxKind(), QStringLiteral("AV-16x16"));
    QCOMPARE(w.session().model().inPorts(), 16);
    QCOMPARE(w.controlPage()->SpinEdit_Output->maximum(), 16);
    // Closing now stores the model in force, not the text in the box.
    QVERIFY(w.FormClose());
    QCOMPARE(f.data().MtrxKind, QStringLiteral("AV-16x16"));
}

void TstSetupPage::invalidModelIsReportedOnEnterOrFocusLoss() {
    WindowFixture f;
    f.data().MtrxKind = QStringLiteral("AV-8x8");
    f.data().Language = 1;
    ui::TForm1 &w = f.create();
    QComboBox *box = w.setupPage()->ComboBox_MtrxKind;
    QLineEdit *edit = box->lineEdit();
    w.PageControl1->setCurrentIndex(3);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("AV-8x8f2"));
    QVERIFY(f.boxes.boxes.isEmpty());
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.boxes.boxes[0].caption, w.windowTitle());
    // In the language of the moment, naming what was typed and the model that stays.
    QCOMPARE(f.boxes.boxes[0].text,
             ui::UiTextOf(1, ui::UiText::InvalidModel).arg("AV-8x8f2", "AV-8x8"));
    QVERIFY(f.boxes.boxes[0].text.contains(QStringLiteral("AV-8x8f2")));
    QCOMPARE(box->currentText(), QStringLiteral("AV-8x8"));
    QCOMPARE(w.statusText(0), QStringLiteral("AV-8x8"));
    QCOMPARE(w.session().model().inPorts(), 8);

    // Focus loss with an invalid text says it as well; with a whole one it says nothing.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("XY-"));
    w.setupPage()->ComboBox_ID->setFocus();
    QCOMPARE(f.boxes.boxes.size(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("AV-8x8"));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("AV-4x2"));
    QTest::keyClick(edit, Qt::Key_Return);
    w.setupPage()->ComboBox_ID->setFocus();
    QCOMPARE(f.boxes.boxes.size(), 2);
    QCOMPARE(w.controlPage()->SpinEdit_Output->maximum(), 2);
}

void TstSetupPage::tabLandsOnTheCheckedOption() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2; // COM3
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    w.PageControl1->setCurrentIndex(3);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(f.comm.commName, QStringLiteral("COM3"));
    const int starts = startAttempts(f.comm);

    // From the mode option, Tab goes into the port group on COM3, not on COM1.
    s->RadioButton_RS232->setFocus(Qt::TabFocusReason);
    QWidget *focus = nullptr;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus && focus->parentWidget() == s->RadioGroup_ComPort)
            break;
    }
    QCOMPARE(focus, static_cast<QWidget *>(s->RadioGroup_ComPort->button(2)));
    // Space there keeps the working port.
    QTest::keyClick(focus, Qt::Key_Space);
    QCOMPARE(s->RadioGroup_ComPort->itemIndex(), 2);
    QCOMPARE(startAttempts(f.comm), starts);
    // The next Tab leaves the group; the arrows move inside it.
    QTest::keyClick(focus, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget()->parentWidget() != s->RadioGroup_ComPort);
    // Another choice moves the Tab stop with it.
    s->RadioGroup_ComPort->setItemIndex(4);
    QCOMPARE(s->RadioGroup_ComPort->button(4)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(s->RadioGroup_ComPort->button(2)->focusPolicy(), Qt::ClickFocus);
}

void TstSetupPage::getAndSetButtonsSendTheirCommands() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 0;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    s->ComboBox_ID->setEditText(QStringLiteral(" e"));
    QTest::mouseClick(s->Button_GetID, Qt::LeftButton);
    QTest::mouseClick(s->Button_SetID, Qt::LeftButton);
    QTest::mouseClick(s->Button_GetMtrxKind, Qt::LeftButton);
    QCOMPARE(f.comm.written(), QByteArray("*!*e!*?!"));
    QCOMPARE(w.session().log().sent(),
             QStringList({QStringLiteral("*!"), QStringLiteral("*e!"), QStringLiteral("*?!")}));

    // A status reply puts the reported address into the address box.
    f.comm.feed("B:0102");
    QCOMPARE(s->ComboBox_ID->currentText(), QStringLiteral("B"));
}

void TstSetupPage::retranslateSetsTextsAndHints() {
    ui::SetupPage page;
    for (int language = 0; language < 3; ++language) {
        page.retranslate(language);
        QCOMPARE(page.GroupBox_ControlMode->title(), settings::LangText(language, 137));
        QCOMPARE(page.RadioGroup_ComPort->statusTip(), settings::LangText(language, 140));
        QCOMPARE(page.ComboBox_ID->statusTip(), settings::LangText(language, 150));
        QCOMPARE(page.Button_GetMtrxKind->text(), settings::LangText(language, 157));
        QCOMPARE(page.RadioGroup_ComPort->itemText(2), QStringLiteral("COM3"));
        QCOMPARE(page.Label_Device->text(),
                 ui::SerialTextOf(language, ui::SerialText::DeviceLabel));
        QCOMPARE(page.ComboBox_Device->statusTip(),
                 ui::SerialTextOf(language, ui::SerialText::DeviceHint));
        QCOMPARE(page.ComboBox_Device->itemText(0),
                 ui::SerialTextOf(language, ui::SerialText::ChooseDevice));
    }
}

void TstSetupPage::pageOpenedLaterShowsWhatTheStartSet_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("activePage");
    QTest::newRow("serial, opened after start") << true << 0;
    QTest::newRow("network, opened after start") << false << 0;
    QTest::newRow("serial, stored as the active page") << true << 3;
}

void TstSetupPage::pageOpenedLaterShowsWhatTheStartSet() {
    QFETCH(bool, serial);
    QFETCH(int, activePage);
    // Behind another tab the page builds its controls when first shown (looked up here without
    // setupPage(), which builds them): the start's choices work without them (the stored port
    // is opened in serial mode) and the controls then show them, in the language chosen
    // meanwhile. Stored as the active page, the controls are there from the start.
    WindowFixture f;
    f.data().ActivePage = qint8(activePage);
    f.data().Language = 0;
    f.data().UseRS232 = serial;
    f.data().ComPortIndex = 3;
    f.data().BaudRateIndex = 1;
    f.data().MtrxKind = QStringLiteral("AV-8x8");
    f.data().ServerName = QStringLiteral("10.0.0.9");
    f.data().UseAsServer = true;
    f.data().DeviceID = u'B';
    QVERIFY(ui::ReadBackSetting::save(*f.store, 30));
    QVERIFY(ui::SerialChooser::saveChosen(*f.store)); // so network mode shows the stored port
    ui::TForm1 &w = f.create();
    auto *s = w.findChild<ui::SetupPage *>();
    QVERIFY(s);
    QCOMPARE(s->RadioGroup_ComPort != nullptr, activePage == 3);
    QCOMPARE(startAttempts(f.comm), serial ? 1 : 0);
    if (serial) {
        QCOMPARE(f.comm.commName, QStringLiteral("COM4"));
        QCOMPARE(f.comm.baudRate, quint32(9600));
    }
    QCOMPARE(w.session().dispatcher().serverName(), QStringLiteral("10.0.0.9"));
    QCOMPARE(w.session().model().mtrxKind(), QStringLiteral("AV-8x8"));

    w.ComboBox_Language->setCurrentIndex(2);
    w.PageControl1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QVERIFY(s->GroupBox_ControlMode && s->GroupBox_ControlMode->isVisible());
    QVERIFY(s->ComboBox_MtrxKind->isVisible());
    QCOMPARE(s->RadioButton_RS232->isChecked(), serial);
    QCOMPARE(s->RadioButton_LAN->isChecked(), !serial);
    QCOMPARE(s->RadioGroup_ComPort->itemIndex(), 3);
    QCOMPARE(s->RadioGroup_BaudRate->itemIndex(), 1);
    QCOMPARE(s->RadioGroup_ComPort->isEnabled(), serial);
    QCOMPARE(s->Edit_ServerName->isEnabled(), !serial);
    QCOMPARE(s->Edit_ServerName->text(), QStringLiteral("10.0.0.9"));
    QVERIFY(s->CheckBox_UseAsServer->isChecked());
    QCOMPARE(s->ComboBox_ID->currentText(), QStringLiteral("B"));
    QCOMPARE(s->ComboBox_MtrxKind->currentText(), QStringLiteral("AV-8x8"));
    QCOMPARE(s->SpinEdit_ReadBack->value(), 30);
    QCOMPARE(s->Label_ServerAddr->text(), settings::LangText(2, 147));
    QCOMPARE(startAttempts(f.comm), serial ? 1 : 0); // building opened nothing more

    // From now on the controls are the page's state: a choice there opens the port it names.
    s->RadioButton_RS232->setChecked(true);
    s->RadioGroup_ComPort->setItemIndex(5);
    QCOMPARE(f.comm.commName, QStringLiteral("COM6"));
}

void TstSetupPage::mqttGroupRunsTheBridgeWithThePasswordInAFileOfItsOwn() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    testsupport::FakeMqttClient *client = nullptr;
    int clients = 0;
    w.mqttService().setClientFactory([&client, &clients] {
        auto made = std::make_unique<testsupport::FakeMqttClient>();
        client = made.get();
        ++clients;
        return made;
    });
    ui::SetupPage *s = w.setupPage();
    const auto text = [](ui::UiText id) { return ui::UiTextOf(0, id); };
    QCOMPARE(s->Label_MqttState->text(), text(ui::UiText::MqttOff));

    // The password leaves the field at once and goes to a file only the user may read, never to
    // the settings store.
    type(s->Edit_MqttPassword, QStringLiteral("s3cret pass"));
    QTest::keyClick(s->Edit_MqttPassword, Qt::Key_Return);
    QCOMPARE(s->Edit_MqttPassword->text(), QString());
    QCOMPARE(s->Edit_MqttPassword->placeholderText(), text(ui::UiText::MqttPasswordIsSet));
    QFile file(f.path(QStringLiteral("mqtt-password")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().trimmed(), QByteArray("s3cret pass"));
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    for (const QString &value : f.store->strings)
        QVERIFY2(!value.contains(QStringLiteral("s3cret")), qPrintable(value));
    QCOMPARE(clients, 0); // off: nothing connects

    // The address alone starts nothing; the box starts the bridge with the stored password.
    type(s->Edit_MqttUrl, QStringLiteral("mqtt://operator@127.0.0.1:1884"));
    QTest::keyClick(s->Edit_MqttUrl, Qt::Key_Return);
    QCOMPARE(clients, 0);
    QTest::mouseClick(s->CheckBox_Mqtt, Qt::LeftButton, {},
                      QPoint(8, s->CheckBox_Mqtt->height() / 2));
    QVERIFY(s->CheckBox_Mqtt->isChecked());
    QCOMPARE(clients, 1);
    QVERIFY(client);
    QCOMPARE(client->options.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(client->options.port, quint16(1884));
    QCOMPARE(client->options.user, QStringLiteral("operator"));
    QCOMPARE(client->options.password, QStringLiteral("s3cret pass"));
    QCOMPARE(
        s->Label_MqttState->text(),
        text(ui::UiText::MqttConnecting).arg(QStringLiteral("mqtt://operator@127.0.0.1:1884")));
    client->accept();
    QVERIFY(s->Label_MqttState->text().contains(w.mqttService().bridge()->topic(QString())));
    client->drop();
    QCOMPARE(s->Label_MqttState->text(),
             text(ui::UiText::MqttNotConnected).arg(QStringLiteral("connection lost")));
    const mqtt::MqttSettings stored = mqtt::LoadMqttSettings(*f.store);
    QVERIFY(stored.enabled);
    QCOMPARE(stored.url, QStringLiteral("mqtt://operator@127.0.0.1:1884"));

    // Leaving a field unchanged restarts nothing; a URL holding a password is refused on the
    // page and nothing runs.
    s->Edit_MqttUser->setFocus();
    emit s->Edit_MqttUser->editingFinished();
    QCOMPARE(clients, 1);
    type(s->Edit_MqttUrl, QStringLiteral("mqtt://operator:pw@127.0.0.1"));
    QTest::keyClick(s->Edit_MqttUrl, Qt::Key_Return);
    QVERIFY(!w.mqttService().isRunning());
    QVERIFY(
        s->Label_MqttState->text().startsWith(text(ui::UiText::MqttNotConnected).arg(QString())));

    // Off: the bridge goes and the page says so.
    type(s->Edit_MqttUrl, QStringLiteral("mqtt://127.0.0.1"));
    QTest::keyClick(s->Edit_MqttUrl, Qt::Key_Return);
    QCOMPARE(clients, 2);
    QTest::mouseClick(s->CheckBox_Mqtt, Qt::LeftButton, {},
                      QPoint(8, s->CheckBox_Mqtt->height() / 2));
    QVERIFY(!w.mqttService().isRunning());
    QCOMPARE(s->Label_MqttState->text(), text(ui::UiText::MqttOff));
    QVERIFY(!mqtt::LoadMqttSettings(*f.store).enabled);
}

void TstSetupPage::storedMqttStartsWithTheWindowAndIsShownWhenThePageOpens() {
    // The page is behind another tab at start: the bridge runs as stored all the same, and the
    // page shows the settings and the state when it is opened.
    WindowFixture f;
    f.data().Language = 1;
    f.data().ActivePage = 0;
    mqtt::MqttSettings wanted;
    wanted.enabled = true;
    wanted.url = QStringLiteral("mqtts://127.0.0.1:1");
    wanted.caFile = QStringLiteral("/etc/ssl/site-ca.pem");
    mqtt::SaveMqttSettings(*f.store, wanted);
    ui::TForm1 &w = f.create();
    // No client factory before the start: the program's own client is used, and finds no broker
    // there; the page shows its state whatever it is, and never a message box.
    QVERIFY(w.mqttService().isRunning() || !w.mqttService().errorString().isEmpty());
    QVERIFY(f.boxes.boxes.isEmpty());
    auto *s = w.findChild<ui::SetupPage *>();
    QVERIFY(s && !s->CheckBox_Mqtt);
    w.PageControl1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QVERIFY(s->CheckBox_Mqtt && s->CheckBox_Mqtt->isChecked());
    QCOMPARE(s->Edit_MqttUrl->text(), wanted.url);
    QCOMPARE(s->Edit_MqttCaFile->text(), wanted.caFile);
    QVERIFY(!s->Label_MqttState->text().isEmpty());
    QCOMPARE(s->GroupBox_Mqtt->title(), ui::UiTextOf(1, ui::UiText::Mqtt));
    QVERIFY(s->GroupBox_Mqtt->isVisible());
    // The panel keeps the whole group in view.
    QVERIFY(s->rect().contains(s->GroupBox_Mqtt->geometry()));
}

void TstSetupPage::friendlyNameIsStoredAndNamesTheSwitcher() {
    WindowFixture f;
    f.store->writeString(settings::FriendlyName::kValueName, QStringLiteral("Lecture hall"));
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QCOMPARE(s->Edit_FriendlyName->text(), QStringLiteral("Lecture hall"));
    QCOMPARE(w.session().friendlyName(), QStringLiteral("Lecture hall"));

    // A new name is stored and is the one the servers go by; an untouched field stores nothing.
    type(s->Edit_FriendlyName, QStringLiteral("  Studio B "));
    QTest::keyClick(s->Edit_FriendlyName, Qt::Key_Return);
    QCOMPARE(settings::FriendlyName::load(*f.store), QStringLiteral("Studio B"));
    QCOMPARE(w.session().friendlyName(), QStringLiteral("Studio B"));
    const qsizetype writes = f.store->writes.size();
    emit s->Edit_FriendlyName->editingFinished();
    QCOMPARE(f.store->writes.size(), writes);

    // Emptied: the default, which names the model in force and follows it, shows in grey.
    type(s->Edit_FriendlyName, QString());
    QTest::keyClick(s->Edit_FriendlyName, Qt::Key_Return);
    QCOMPARE(settings::FriendlyName::load(*f.store), QString());
    w.session().model().ApplyMtrxKind(QStringLiteral("AV-16x16"));
    QCOMPARE(s->Edit_FriendlyName->placeholderText(), w.session().friendlyName());
    QVERIFY2(
        s->Edit_FriendlyName->placeholderText().startsWith(QStringLiteral("VuduDoro AV-16x16 on ")),
        qPrintable(s->Edit_FriendlyName->placeholderText()));
}

QTEST_MAIN(TstSetupPage)
#include "tst_setuppage.moc"
