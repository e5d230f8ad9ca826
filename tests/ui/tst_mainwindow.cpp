// The main window: first run, the start sequence's side effects, the layout rule, hints, the
// general error report and the close sequence (settings record and traffic logs).
#include "discovery/serviceadvertiser.h"
#include "presets/presetfile.h"
#include "presets/presettable.h"
#include "protocol/dispatcher.h"
#include "protocol/relayserver.h"
#include "protocol/serialfailure.h"
#include "protocol/trafficlog.h"
#include "session/matrixsession.h"
#include "settings/langtext.h"
#include "settings/valuestore.h"
#include "support/windowfixture.h"
#include "ui/aboutpage.h"
#include "ui/controlpage.h"
#include "ui/crosspointpage.h"
#include "ui/linkbanner.h"
#include "ui/logfiles.h"
#include "ui/messageboxes.h"
#include "ui/presetpage.h"
#include "ui/radiogroup.h"
#include "ui/serialtexts.h"
#include "ui/setuppage.h"
#include "ui/spinedit.h"
#include "ui/uitexts.h"
#include "util/encoding.h"
#include "util/error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using settings::LangText;
using testsupport::WindowFixture;

namespace {

// Counts how many times the fake port was asked to open, from the "StartComm" entries in its call
// record.
int startAttempts(const testsupport::FakeSerialPort &comm) {
    return static_cast<int>(comm.calls.count(QStringLiteral("StartComm")));
}

// An unreadable or absent file gives the marker "<missing>" rather than empty bytes, so
// comparisons against expected content fail visibly.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes test input such as preset lists or earlier log lines into the fixture folder before the
// window starts.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void notAdvertisedIsSaidUntilTheDaemonIsBack();
    void firstRunShowsDefaultsInSimplifiedChinese();
    void storedSerialModeOpensExactlyOnePort();
    void serialFailureIsSaidInTheBannerWithItsReason_data();
    void serialFailureIsSaidInTheBannerWithItsReason();
    void linkBannerIsOneStripUpdatedInPlace();
    void storedPortIndexOutOfRange_data();
    void storedPortIndexOutOfRange();
    void unreadableStoredModelIsReportedAndStartGoesOn();
    void unreadableStoredModelKeepsTheStoredPortCounts_data();
    void unreadableStoredModelKeepsTheStoredPortCounts();
    void relayListenerStartsWithTheServerBoxStep();
    void storedServerAddressIsTrimmedIntoTheRemoteHost();
    void startLoadsThePresetFileOfTheFirstParameter_data();
    void startLoadsThePresetFileOfTheFirstParameter();
    void presetPageOpenedLaterShowsWhatTheStartLoaded_data();
    void presetPageOpenedLaterShowsWhatTheStartLoaded();
    void unreadablePresetFileIsReportedAtStart();
    void ctrlSSavesThePresetsToTheOpenFile();
    void overwriteQuestionUsesTheWindowsMessageBoxes();
    void yesNoBoxAnswersItsDefaultOnEnter_data();
    void yesNoBoxAnswersItsDefaultOnEnter();
    void panelRectCentresOrPins_data();
    void panelRectCentresOrPins();
    void panelsFollowTheWindowSize();
    void crosspointPageFollowsTheWindowSize();
    void crosspointPanelBuildsWhenItsPageIsShown_data();
    void crosspointPanelBuildsWhenItsPageIsShown();
    void hintFollowsThePointerAndClears();
    void sendButtonSendsComposedCommand();
    void lostPortIsSaidOnceMarkedAndBack();
    void clearButtonsEmptyOnlyTheirOwnList();
    void closeStoresRecordMemoFirst();
    void closeWritesOnlyNonEmptyLogs();
    void unwritableLogIsReportedAndWindowStaysOpen();
    void logFolderFallsBackToUserFolder();
    void systemFoldersAreKnown_data();
    void systemFoldersAreKnown();
    void trafficLogsReachTheirFilesWhileTheProgramRuns();
    void trafficLogFileRotatesAtItsSize();
    void closeAsksAboutUnsavedPresets_data();
    void closeAsksAboutUnsavedPresets();
    void aSetAsideSettingsFileIsToldOnceAtStart();
};

// Empty fixture data stands for a first run. The window is expected at (100, 100), 800 x 600, on
// page 0, in Simplified Chinese and in network mode, with no port opened and no box shown.
void TstMainWindow::firstRunShowsDefaultsInSimplifiedChinese() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    ui::ControlPage *control = w.controlPage();
    ui::SetupPage *setup = w.setupPage();

    QVERIFY(w.isVisible());
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(100, 100));
    QCOMPARE(w.frameGeometry().size(), QSize(800, 600));
    QCOMPARE(w.PageControl1->currentIndex(), 0);
    QCOMPARE(w.ComboBox_Language->currentIndex(), 1);
    QCOMPARE(w.windowTitle(), ui::WindowCaption(1));
    for (int page = 0; page < ui::TForm1::kPageCount; ++page)
        QCOMPARE(w.PageControl1->tabText(page), LangText(1, page));

    // Network mode: no port opened, no message, the server address enabled.
    QVERIFY(setup->RadioButton_LAN->isChecked());
    QVERIFY(!f.data().UseRS232);
    QCOMPARE(startAttempts(f.comm), 0);
    QVERIFY(f.boxes.boxes.isEmpty());
    QVERIFY(!setup->RadioGroup_ComPort->isEnabled());
    QVERIFY(setup->Edit_ServerName->isEnabled());
    // No port has been chosen yet, so the port group reports index -1, while the baud group starts
    // at index 0.
    QCOMPARE(setup->RadioGroup_ComPort->itemIndex(), -1); // no port chosen yet
    QCOMPARE(setup->RadioGroup_BaudRate->itemIndex(), 0);
    QCOMPARE(setup->ComboBox_ID->currentText(), QStringLiteral("C"));
    QCOMPARE(setup->ComboBox_MtrxKind->currentText(), QStringLiteral("VGA-4x2"));

    QCOMPARE(w.statusText(0), QStringLiteral("VGA-4x2"));
    QCOMPARE(w.statusText(1), QString());
    // The spin maxima come from the default model VGA-4x2: 2 outputs and 4 inputs.
    QCOMPARE(control->SpinEdit_Output->maximum(), 2);
    QCOMPARE(control->SpinEdit_Input->maximum(), 4);

    // No command kind: nothing composed, nothing to send.
    QCOMPARE(control->cmdKind(), -1);
    QCOMPARE(control->ListBox_CmdType->item(0)->text(), LangText(1, 12));
    for (const char *group :
         {"GroupBox_MtrxSwtch", "GroupBox_CmdIOPort", "GroupBox_Preset", "GroupBox_TPoll",
          "GroupBox_BinCmd", "GroupBox_PortRedefine", "GroupBox_OtherCMD", "GroupBox_SwitchMode"})
        QVERIFY2(!control->findChild<QGroupBox *>(QString::fromLatin1(group))->isVisible(), group);
    QVERIFY(control->Edit_CmdStr->text().isEmpty());
    QVERIFY(control->Edit_CmdHexStr->text().isEmpty());
    QVERIFY(!control->Button_Send->isEnabled());
    QCOMPARE(control->Button_Send->text(), LangText(1, 60));
    QCOMPARE(control->Button_Send->statusTip(), LangText(1, 61));
    QVERIFY(control->Button_Send->toolTip().isEmpty());
}

// Port index 2 opens COM3 (the index plus one), and baud index 2 gives 19200. The start sequence
// must make exactly one open attempt.
void TstMainWindow::storedSerialModeOpensExactlyOnePort() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.data().BaudRateIndex = 2;
    ui::TForm1 &w = f.create();

    QCOMPARE(startAttempts(f.comm), 1);
    QCOMPARE(f.comm.commName, QStringLiteral("COM3"));
    QCOMPARE(f.comm.baudRate, 19200u);
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3"));
    QVERIFY(w.setupPage()->RadioButton_RS232->isChecked());
    QVERIFY(w.setupPage()->RadioGroup_ComPort->isEnabled());
    QVERIFY(!w.setupPage()->Edit_ServerName->isEnabled());
}

void TstMainWindow::serialFailureIsSaidInTheBannerWithItsReason_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("Chinese Simplified") << 1;
    QTest::newRow("Chinese Traditional") << 2;
}

// The fake port fails to open with a permission error. The start sequence makes one attempt and
// shows no box. The banner text begins with entry 159 and the port name, and on Linux it names the
// dialout group.
void TstMainWindow::serialFailureIsSaidInTheBannerWithItsReason() {
    QFETCH(int, language);
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.data().Language = static_cast<qint8>(language);
    f.comm.startResult = -1;
    const protocol::SerialOpenError denied{protocol::SerialFailure::PermissionDenied,
                                           QStringLiteral("/dev/ttyUSB0"),
                                           QStringLiteral("Permission denied")};
    f.comm.openError = denied;
    ui::TForm1 &w = f.create();

    QCOMPARE(startAttempts(f.comm), 1);
    // No box: the banner above the pages says it, with the reason and what to do, in the stored
    // language, beginning with the language table's message.
    QVERIFY(f.boxes.boxes.isEmpty());
    QVERIFY(w.Banner_Link->isVisible());
    QCOMPARE(w.Banner_Link->text(), protocol::CommOpenFailureMessage(language, "COM3", denied));
    QVERIFY(w.Banner_Link->text().startsWith(LangText(language, 159) + QStringLiteral("COM3")));
#ifdef Q_OS_LINUX
    QVERIFY(w.Banner_Link->text().contains(QStringLiteral("dialout")));
#endif
    QVERIFY(w.Banner_Link->Button_LinkSetup->isVisible());
    // The start sequence went on; the status bar shows the port as not open and says why
    // nothing is sent.
    QCOMPARE(w.windowTitle(), ui::WindowCaption(language));
    // The status bar's port panel marks the port as not open with " ✕". Panel 2 gives the
    // link-down text for serial mode.
    QCOMPARE(w.statusText(1), QStringLiteral("COM3 \u2715"));
    QCOMPARE(w.statusText(2), ui::LinkDownText(language, true, QStringLiteral("COM3")));
}

// Checks that all link messages share one banner widget and that its text is replaced in place
// rather than a new strip or a box appearing.
void TstMainWindow::linkBannerIsOneStripUpdatedInPlace() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.data().Language = 0;
    f.comm.startResult = -1;
    f.comm.openError = {protocol::SerialFailure::Busy, QStringLiteral("/dev/ttyUSB0"), {}};
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QVERIFY(w.Banner_Link->isVisible());
    QVERIFY(w.Banner_Link->text().contains(QStringLiteral("in use by another program")));

    // More failures: the same strip, its text replaced; never a box.
    f.comm.openError = {protocol::SerialFailure::NoSuchDevice, QStringLiteral("/dev/ttyUSB1"), {}};
    // Buttons 3, 4 and 5 are COM4 to COM6. Each click makes one more failed attempt: 1 at start
    // plus 3 gives 4. The text names the last port, COM6.
    for (int port : {3, 4, 5})
        QTest::mouseClick(s->RadioGroup_ComPort->button(port), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(startAttempts(f.comm), 4);
    QCOMPARE(w.findChildren<ui::LinkBanner *>().size(), 1);
    QCOMPARE(w.Banner_Link->text(),
             protocol::CommOpenFailureMessage(0, QStringLiteral("COM6"), f.comm.openError));
    // In the language chosen meanwhile.
    w.ComboBox_Language->setCurrentIndex(1);
    QCOMPARE(w.Banner_Link->text(),
             protocol::CommOpenFailureMessage(1, QStringLiteral("COM6"), f.comm.openError));
    QCOMPARE(w.Banner_Link->Button_LinkSetup->text(),
             ui::SerialTextOf(1, ui::SerialText::GoToSetup));
    w.ComboBox_Language->setCurrentIndex(0);

    // Its button leads to the Setup page, where it is not needed.
    QVERIFY(w.Banner_Link->Button_LinkSetup->isVisible());
    // The banner's button moves to page 3 (Setup). On that page the button hides, since the port
    // choices are already in view.
    QTest::mouseClick(w.Banner_Link->Button_LinkSetup, Qt::LeftButton);
    QCOMPARE(w.PageControl1->currentIndex(), 3);
    QVERIFY(!w.Banner_Link->Button_LinkSetup->isVisible());

    // The port opens: the banner goes.
    f.comm.startResult = 1;
    // Button 6 is COM7. With startResult 1 the port opens and the banner hides.
    QTest::mouseClick(s->RadioGroup_ComPort->button(6), Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(w.session().dispatcher().portOpen());
    QVERIFY(!w.Banner_Link->isVisible());

    // A flaky link: each loss shows the one banner again, each return hides it.
    for (int i = 0; i < 3; ++i) {
        f.comm.lose();
        QVERIFY(w.Banner_Link->isVisible());
        QCOMPARE(w.Banner_Link->text(),
                 ui::SerialTextOf(0, ui::SerialText::PortLost).arg(QStringLiteral("COM7")));
        w.OpenComm();
        QVERIFY(!w.Banner_Link->isVisible());
    }
    QCOMPARE(w.findChildren<ui::LinkBanner *>().size(), 1);
    QVERIFY(f.boxes.boxes.isEmpty());
}

// A stored index of 9 is above the list and is clamped to the last button, 7 (COM8). A negative
// index selects no button and opens nothing.
void TstMainWindow::storedPortIndexOutOfRange_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("opened");
    QTest::newRow("above the list selects COM8") << 9 << 7 << QStringLiteral("COM8");
    QTest::newRow("negative selects none") << -1 << -1 << QString();
}

void TstMainWindow::storedPortIndexOutOfRange() {
    QFETCH(int, stored);
    QFETCH(int, selected);
    QFETCH(QString, opened);
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = stored;
    ui::TForm1 &w = f.create();

    QCOMPARE(w.setupPage()->RadioGroup_ComPort->itemIndex(), selected);
    QCOMPARE(startAttempts(f.comm), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(f.comm.commName, opened);
}

// The model text "AV-8x8 V2" cannot be read. The start sequence shows one plain, non-question box
// and keeps going. Later steps still apply the other command, the device ID and the caption.
void TstMainWindow::unreadableStoredModelIsReportedAndStartGoesOn() {
    WindowFixture f;
    f.data().MtrxKind = QStringLiteral("AV-8x8 V2");
    f.data().OtherCmd = QStringLiteral("xyz");
    f.data().DeviceID = u'B';
    f.data().Language = 0;
    ui::TForm1 &w = f.create();

    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY(!f.boxes.boxes[0].text.isEmpty());
    QVERIFY(!f.boxes.boxes[0].question);
    QVERIFY(w.isVisible());
    // The model text is shown; the counts keep their previous values.
    QCOMPARE(w.statusText(0), QStringLiteral("AV-8x8 V2"));
    QCOMPARE(w.controlPage()->SpinEdit_Output->maximum(), 2);
    // The steps after the model step ran.
    QCOMPARE(w.controlPage()->Edit_CMD->text(), QStringLiteral("xyz"));
    QCOMPARE(w.setupPage()->ComboBox_ID->currentText(), QStringLiteral("B"));
    QCOMPARE(w.windowTitle(), ui::WindowCaption(0));
}

void TstMainWindow::unreadableStoredModelKeepsTheStoredPortCounts_data() {
    QTest::addColumn<int>("storedIn");
    QTest::addColumn<int>("storedOut");
    QTest::addColumn<int>("inPorts");
    QTest::addColumn<int>("outPorts");
    // Stored counts 8 x 4 stay in force when the model fails. Counts of 0 and 500 are treated as
    // damaged and both become 1.
    QTest::newRow("last derived 8 x 4") << 8 << 4 << 8 << 4;
    QTest::newRow("damaged counts become 1") << 0 << 500 << 1 << 1;
}

void TstMainWindow::unreadableStoredModelKeepsTheStoredPortCounts() {
    QFETCH(int, storedIn);
    QFETCH(int, storedOut);
    QFETCH(int, inPorts);
    QFETCH(int, outPorts);
    WindowFixture f;
    f.data().InPorts = storedIn;
    f.data().OutPorts = storedOut;
    f.data().MtrxKind = QStringLiteral("AV-8x8 V2");
    ui::TForm1 &w = f.create();
    QCOMPARE(f.boxes.boxes.size(), 1);
    // The model step fails: the counts of the last run stay in force everywhere.
    QCOMPARE(w.session().model().inPorts(), inPorts);
    QCOMPARE(w.session().model().outPorts(), outPorts);
    QCOMPARE(w.controlPage()->SpinEdit_Input->maximum(), inPorts);
    QCOMPARE(w.controlPage()->SpinEdit_Output->maximum(), outPorts);
    // The crosspoint grid takes the larger count across and the smaller down. For 8 x 4 that is 8
    // across and 4 down.
    QCOMPARE(w.crosspointPage()->panelState().geometry.horzCount, std::max(inPorts, outPorts));
    QCOMPARE(w.crosspointPage()->panelState().geometry.vertCount, std::min(inPorts, outPorts));
    QCOMPARE(f.data().InPorts, inPorts);
    QCOMPARE(f.data().OutPorts, outPorts);
}

void TstMainWindow::relayListenerStartsWithTheServerBoxStep() {
    WindowFixture f;
    f.data().UseRS232 = true;    // the relay writes to the serial port: it listens in serial mode
    f.data().UseAsServer = true; // the mode and address steps update the server
    f.data().MtrxKind = QStringLiteral("AV-8x8 V2"); // a message at the model step, in between
    bool listeningAtModelStep = true;
    // This hook runs when the model step shows its box, and records whether the relay is listening
    // at that moment.
    f.boxes.onMessage = [&f, &listeningAtModelStep] {
        listeningAtModelStep = f.form->session().relay().isListening();
    };
    ui::TForm1 &w = f.create();
    QCOMPARE(f.boxes.boxes.size(), 1);
    // The listener follows the server box, which is checked only at its own step.
    QVERIFY(!listeningAtModelStep);
    QVERIFY(w.setupPage()->CheckBox_UseAsServer->isChecked());
    QVERIFY(w.session().relay().isListening());
}

// The edit keeps the spaces typed. The stored data and the dispatcher's server name get the
// trimmed "host".
void TstMainWindow::storedServerAddressIsTrimmedIntoTheRemoteHost() {
    WindowFixture f;
    f.data().ServerName = QStringLiteral(" host ");
    ui::TForm1 &w = f.create();
    QCOMPARE(w.setupPage()->Edit_ServerName->text(), QStringLiteral(" host "));
    QCOMPARE(f.data().ServerName, QStringLiteral("host"));
    QCOMPARE(w.session().dispatcher().serverName(), QStringLiteral("host"));
}

void TstMainWindow::startLoadsThePresetFileOfTheFirstParameter_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("firstName");
    // With no parameter, VuduDoro.ZQM in the program folder is loaded. With one or two parameters,
    // the first is loaded. A missing file gives a table with one empty row and no box.
    QTest::newRow("no parameter: VuduDoro.ZQM here")
        << QStringList() << QStringLiteral("VuduDoro.ZQM") << QStringLiteral("default");
    QTest::newRow("one parameter") << QStringList({QStringLiteral("other.zqm")})
                                   << QStringLiteral("other.zqm") << QStringLiteral("other");
    QTest::newRow("two parameters: the first")
        << QStringList({QStringLiteral("other.zqm"), QStringLiteral("VuduDoro.ZQM")})
        << QStringLiteral("other.zqm") << QStringLiteral("other");
    QTest::newRow("missing file: one empty row") << QStringList({QStringLiteral("missing.zqm")})
                                                 << QStringLiteral("missing.zqm") << QString();
}

void TstMainWindow::startLoadsThePresetFileOfTheFirstParameter() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, loaded);
    QFETCH(QString, firstName);
    WindowFixture f;
    writeFile(f.path(QStringLiteral("VuduDoro.ZQM")), "Preset: default\r\n1 2\r\n\r\n");
    writeFile(f.path(QStringLiteral("other.zqm")), "Preset: other\r\n2 1\r\n\r\n");
    ui::TForm1 &w = f.create(arguments);
    QCOMPARE(w.presetPage()->presetFileName(), loaded);
    // The table's rows count from 1: count 1, row 1 and current row 1 all refer to the single
    // preset.
    QCOMPARE(w.presetPage()->table().count(), 1);
    QCOMPARE(w.presetPage()->table().row(1).Name, firstName);
    QCOMPARE(w.presetPage()->table().currentRow(), 1);
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstMainWindow::presetPageOpenedLaterShowsWhatTheStartLoaded_data() {
    QTest::addColumn<int>("activePage");
    QTest::newRow("opened after start") << 0;
    QTest::newRow("stored as the active page") << 2;
}

// The two rows cover the preset page being opened after start and being the stored active page. In
// both, the file and row 1 must be shown.
void TstMainWindow::presetPageOpenedLaterShowsWhatTheStartLoaded() {
    QFETCH(int, activePage);
    // The preset page waits behind the Control page at start; opened later it shows the file,
    // row 1 in the editor and the texts of the language chosen meanwhile. Stored as the active
    // page, it shows the same at once.
    WindowFixture f;
    f.data().ActivePage = qint8(activePage);
    f.data().Language = 0;
    writeFile(f.path(QStringLiteral("VuduDoro.ZQM")),
              "Preset: first\r\n1 2\r\n\r\nPreset: second\r\n2 1\r\n\r\n");
    ui::TForm1 &w = f.create();
    // The language changes to Traditional before the page is shown, so its button must carry
    // Traditional entry 98.
    w.ComboBox_Language->setCurrentIndex(2);
    w.PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    QWidget *page = w.PageControl1->widget(2);
    const auto control = [page](const char *name) {
        return page->findChild<QWidget *>(QString::fromLatin1(name));
    };
    QVERIFY(control("Panel_Model") && control("Panel_Model")->isVisible());
    QCOMPARE(control("Label_FileNameModel")->property("text").toString(),
             QStringLiteral("VuduDoro.ZQM"));
    QCOMPARE(control("Edit_ModelName")->property("text").toString(), QStringLiteral("first"));
    QCOMPARE(control("Edit_ModelMtrx")->property("text").toString(), QStringLiteral("1 2"));
    QCOMPARE(control("Button_OpenModel")->property("text").toString(), settings::LangText(2, 98));
    // Row 1 is the first of two presets, so Up is disabled and Down is enabled.
    QVERIFY(!control("Button_Model_Up")->isEnabled());
    QVERIFY(control("Button_Model_Down")->isEnabled());
    QVERIFY(!control("Edit_ModelName")->isEnabled()); // not editing
    auto *grid = qobject_cast<QAbstractItemView *>(control("StringGrid1"));
    QCOMPARE(grid->model(), &w.presetPage()->table());
    // The grid's current row 0 is the table's row 1.
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(control("Panel_Model")->geometry(),
             ui::TForm1::PanelRect(control("Panel_Model")->parentWidget()->size()));
}

void TstMainWindow::unreadablePresetFileIsReportedAtStart() {
    WindowFixture f;
    // A folder of that name exists but cannot be read as a file.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("VuduDoro.ZQM")));
    ui::TForm1 &w = f.create();
    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY(w.isVisible());
    // The hints are installed after the preset step all the same.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Hovering Clear Send shows its hint (entry 65), which proves the hint step after the preset
    // step still ran.
    QTest::mouseMove(w.controlPage()->Button_ClearSend, QPoint(5, 5));
    QTRY_COMPARE(w.statusText(2), LangText(1, 65));
}

void TstMainWindow::ctrlSSavesThePresetsToTheOpenFile() {
    WindowFixture f;
    f.data().Language = 0;
    const QString list = f.path(QStringLiteral("hall.zqm"));
    writeFile(list, "Preset: Stage\r\n1 2\r\n\r\n");
    ui::TForm1 &w = f.create({list});
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Ctrl+S is a window shortcut, so the window must be active before the key is sent.
    QApplication::setActiveWindow(&w);
    QTRY_VERIFY(w.isActiveWindow());
    int dialogs = 0;
    // The dialog hook only counts calls. Saving to the already open file must never reach it.
    w.presetPage()->setSaveFileDialog([&dialogs](QWidget *, const QString &) {
        ++dialogs;
        return QString();
    });
    w.presetPage()->table().setRow(1, {QStringLiteral("Stage"), QStringLiteral("3 4"), QString()});

    // From any page, without a dialog or a question: the open file is the document.
    w.PageControl1->setCurrentIndex(0);
    // Ctrl+S on page 0 writes the changed row "3 4" to hall.zqm with no dialog and no question,
    // and clears the modified flag.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs, 0);
    QVERIFY(f.boxes.boxes.isEmpty());
    QVERIFY2(readFile(list).contains("Preset: Stage\r\n3 4\r\n"), readFile(list).constData());
    QVERIFY(!w.presetPage()->table().isModified());
}

void TstMainWindow::yesNoBoxAnswersItsDefaultOnEnter_data() {
    QTest::addColumn<ui::MessageBoxes::Answer>("byDefault");
    QTest::newRow("yes") << ui::MessageBoxes::Answer::Yes;
    QTest::newRow("no") << ui::MessageBoxes::Answer::No;
}

void TstMainWindow::yesNoBoxAnswersItsDefaultOnEnter() {
    QFETCH(ui::MessageBoxes::Answer, byDefault);
    bool pressed = false;
    // The zero-delay timer fires inside the modal box's own event loop and presses Return on the
    // active modal widget. If no box is up, pressed stays false and the test fails.
    QTimer::singleShot(0, [&pressed] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        QTest::keyClick(box, Qt::Key_Return);
        pressed = true;
    });
    const bool yes = ui::QtMessageBoxes().askYesNo(nullptr, QStringLiteral("Question"),
                                                   QStringLiteral("Go on?"), byDefault);
    QVERIFY(pressed);
    // Return gives the default answer: true for Yes and false for No.
    QCOMPARE(yes, byDefault == ui::MessageBoxes::Answer::Yes);
}

void TstMainWindow::overwriteQuestionUsesTheWindowsMessageBoxes() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    const QString target = f.path(QStringLiteral("kept.zqm"));
    writeFile(target, "old\r\n");
    w.presetPage()->setSaveFileDialog([target](QWidget *, const QString &) { return target; });
    auto *save = w.presetPage()->findChild<QPushButton *>(QStringLiteral("Button_SaveModel"));
    QVERIFY(save);

    // The target exists, so saving asks a question whose default is Yes. Answering No leaves "old"
    // untouched. Answering Yes writes the preset file header and makes the target the open file.
    f.boxes.answer = false;
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY(f.boxes.boxes[0].question);
    QCOMPARE(f.boxes.boxes[0].caption, QStringLiteral("Warnning"));
    QCOMPARE(f.boxes.boxes[0].text, QStringLiteral("File exists, Overwrite?"));
    QCOMPARE(f.boxes.boxes[0].byDefault, ui::MessageBoxes::Answer::Yes);
    QCOMPARE(readFile(target), QByteArray("old\r\n"));

    f.boxes.answer = true;
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.boxes.boxes.size(), 2);
    QVERIFY(readFile(target).contains("//This is Matrix preset file"));
    QCOMPARE(w.presetPage()->presetFileName(), target);
}

void TstMainWindow::panelRectCentresOrPins_data() {
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QRect>("panel");
    // 800 x 500 leaves 110 by 80 of surplus, halved to (55, 40). 1000 x 300 centres across at x
    // 155 but pins to the top and shrinks to 300 high. 691 x 421 has a surplus of 1, which halves
    // to 0.
    QTest::newRow("800 x 500 centres") << QSize(800, 500) << QRect(55, 40, 690, 420);
    QTest::newRow("600 x 400 pins") << QSize(600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("exactly 690 x 420") << QSize(690, 420) << QRect(0, 0, 690, 420);
    QTest::newRow("wide but low") << QSize(1000, 300) << QRect(155, 0, 690, 300);
    QTest::newRow("odd surplus rounds down") << QSize(691, 421) << QRect(0, 0, 690, 420);
}

void TstMainWindow::panelRectCentresOrPins() {
    QFETCH(QSize, page);
    QFETCH(QRect, panel);
    QCOMPARE(ui::TForm1::PanelRect(page), panel);
}

void TstMainWindow::panelsFollowTheWindowSize() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    const char *const panels[] = {"Panel_VuduDoro", nullptr, "Panel_Model", "Panel_Param",
                                  "Panel_About"};
    // 1000 x 700 is above every design size. At 520 x 380 the 690-wide panel pages scroll across,
    // but the crosspoint page, which fits down to 320 wide, does not.
    for (const QSize &size : {QSize(1000, 700), QSize(520, 380)}) {
        w.resize(size);
        for (int page = 0; page < ui::TForm1::kPageCount; ++page) {
            w.PageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            auto *area = w.PageControl1->widget(page)->findChild<QScrollArea *>();
            QVERIFY(area);
            // Below the panels' size the page scrolls, above it nothing does (the crosspoint
            // page fills its page down to 320 x 200).
            const bool small = size.width() < (page == 1 ? 320 : 690);
            QCOMPARE(area->horizontalScrollBar()->maximum() > 0, small);
            // Page 1 has no fixed panel, so only the scrolling check applies to it.
            if (!panels[page])
                continue;
            QWidget *panel = w.findChild<QWidget *>(QString::fromLatin1(panels[page]));
            // Centred on its page, never cut: the whole design size at any window size (the
            // Setup page has a row more, for the building's broker).
            const QSize design = page == 3 ? QSize(690, 506) : QSize(690, 420);
            QCOMPARE(panel->size(), design);
            QCOMPARE(panel->geometry(),
                     ui::TForm1::PanelRect(panel->parentWidget()->size(), design));
            if (!small)
                QCOMPARE(panel->parentWidget()->size(), area->viewport()->size());
        }
        // The language box sits beside the tabs, never over one.
        const QRect box(w.Panel_Language->mapTo(&w, QPoint(0, 0)), w.Panel_Language->size());
        QTabBar *bar = w.PageControl1->tabBar();
        QVERIFY(bar->mapTo(&w, QPoint(bar->width(), 0)).x() <= box.left());
        QVERIFY(box.right() < w.width());
    }
}

void TstMainWindow::crosspointPanelBuildsWhenItsPageIsShown_data() {
    QTest::addColumn<int>("activePage");
    QTest::newRow("opened after start") << 0;
    QTest::newRow("stored as the active page") << 1;
}

// The panel is found by type rather than through crosspointPage(), which would build it. Its
// geometry is valid at start only when page 1 was the stored active page.
void TstMainWindow::crosspointPanelBuildsWhenItsPageIsShown() {
    QFETCH(int, activePage);
    // Behind another tab the panel is built when its page is first shown, with the port counts
    // and texts in force then (looked up here without crosspointPage(), which builds it).
    // Stored as the active page, it is built at start.
    WindowFixture f;
    f.data().ActivePage = qint8(activePage);
    f.data().Language = 0;
    f.data().MtrxKind = QStringLiteral("AV-16x16");
    ui::TForm1 &w = f.create();
    auto *panel = w.findChild<ui::CrosspointPage *>();
    QVERIFY(panel);
    QCOMPARE(panel->panelState().geometry.isValid(), activePage == 1);

    // The model and language change before the page is shown. The panel built on showing must
    // reflect 8 x 4 and Traditional texts.
    w.session().model().ApplyMtrxKind(QStringLiteral("AV-8x4"));
    w.ComboBox_Language->setCurrentIndex(2);
    w.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const ui::PanelGeometry &g = panel->panelState().geometry;
    QVERIFY(g.isValid());
    QCOMPARE(g.inPorts, 8);
    QCOMPARE(g.outPorts, 4);
    // One label per column plus one per row. With 8 across and 4 down from origin 1 that is 8 + 4
    // = 12 labels.
    QCOMPARE(panel->portLabels().size(),
             g.horzCount - g.horzOrigin + 1 + g.vertCount - g.vertOrigin + 1);
    // The corner label is entry 86 when inputs run across and 87 otherwise.
    QCOMPARE(panel->Label_CBtn_Port_X->text(), LangText(2, g.inputsAcross ? 86 : 87));
}

void TstMainWindow::crosspointPageFollowsTheWindowSize() {
    WindowFixture f;
    f.data().MtrxKind = QStringLiteral("AV-16x16");
    ui::TForm1 &w = f.create();
    ui::CrosspointPage *panel = w.crosspointPage();

    // Resized while another page is shown: the panel follows when its page is shown.
    w.resize(1000, 760);
    QCoreApplication::processEvents();
    w.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(panel->size(), w.PageControl1->currentWidget()->size());
    QCOMPARE(panel->ScrollBox_Vert_Port->height(), panel->Bevel_BS_Vert->height() - 4);
    QCOMPARE(panel->ScrollBox_Horz_Port->width(), panel->Bevel_BS_Horz->width() - 4);
    QVERIFY(panel->Bevel_BS_Vert->geometry().bottom() > 600);

    // Resized while shown: rebuilt at once, which clears the hover frame.
    panel->Image_BSMouseMove(QPoint(5, 5));
    QVERIFY(panel->panelState().hoverCol != 0);
    w.resize(900, 700);
    QCoreApplication::processEvents();
    QCOMPARE(panel->panelState().hoverCol, 0);
    QCOMPARE(panel->ScrollBox_Vert_Port->height(), panel->Bevel_BS_Vert->height() - 4);
}

void TstMainWindow::hintFollowsThePointerAndClears() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ui::ControlPage *control = w.controlPage();

    // Hints show in status panel 2 and follow the pointer: Clear Send gives 65, the receive list
    // gives 67, and the caption label clears the panel.
    QTest::mouseMove(control->Button_ClearSend, QPoint(10, 10));
    QTRY_COMPARE(w.statusText(2), LangText(0, 65));
    QTest::mouseMove(control->Memo_Recv->viewport(), QPoint(20, 20));
    QTRY_COMPARE(w.statusText(2), LangText(0, 67));
    // The caption label has no hint, nor has anything around it: the panel is cleared.
    QTest::mouseMove(control->Label_CmdSent, QPoint(5, 5));
    QTRY_COMPARE(w.statusText(2), QString());

    // Back from a control onto the bare panel around it (no control is entered then).
    QTest::mouseMove(control->Button_ClearSend, QPoint(10, 10));
    QTRY_COMPARE(w.statusText(2), LangText(0, 65));
    // The point (337, 100) lands on bare panel with no control under it. Leaving a control for
    // that spot must still clear the hint.
    QTest::mouseMove(control, QPoint(337, 100));
    QTRY_COMPARE(w.statusText(2), QString());
    // From a field to the bare area of its group, which has no hint.
    QTest::mouseMove(control->Edit_CmdHexStr, QPoint(10, 10));
    QTRY_COMPARE(w.statusText(2), LangText(0, 59));
    // The same rule applies inside a group box: moving from the hex field (hint 59) to the group's
    // empty area clears the hint.
    QTest::mouseMove(control->GroupBox_CmdStr, QPoint(160, 80));
    QTRY_COMPARE(w.statusText(2), QString());
}

// For device A, output 3 and input 5, the composed matrix command is "A03<05!". Two clicks write
// it twice to the port with no separator, and list it on two lines.
void TstMainWindow::sendButtonSendsComposedCommand() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 0;
    f.data().MtrxKind = QStringLiteral("AV-8x8");
    f.data().DeviceID = u'A';
    f.data().SwitchOutput = 3;
    f.data().SwitchInput = 5;
    ui::TForm1 &w = f.create();
    ui::ControlPage *control = w.controlPage();

    control->ListBox_CmdType->setCurrentRow(0);
    QCOMPARE(control->Edit_CmdStr->text(), QStringLiteral("A03<05!"));
    QVERIFY(control->Button_Send->isEnabled());
    QTest::mouseClick(control->Button_Send, Qt::LeftButton);
    QTest::mouseClick(control->Button_Send, Qt::LeftButton);
    QCOMPARE(f.comm.written(), QByteArray("A03<05!A03<05!"));
    QCOMPARE(control->Memo_Send->toPlainText(), QStringLiteral("A03<05!\nA03<05!"));
    // The command stays composed after sending.
    QCOMPARE(control->Edit_CmdStr->text(), QStringLiteral("A03<05!"));

    // The device address of the Setup page is the first character at once.
    w.setupPage()->ComboBox_ID->setEditText(QStringLiteral("B"));
    QCOMPARE(control->Edit_CmdStr->text(), QStringLiteral("B03<05!"));
}

void TstMainWindow::lostPortIsSaidOnceMarkedAndBack() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().ComPortIndex = 2;
    f.data().Language = 1;
    ui::TForm1 &w = f.create();
    protocol::Dispatcher &dispatcher = w.session().dispatcher();
    QVERIFY(dispatcher.portOpen());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3"));
    QVERIFY(f.boxes.boxes.isEmpty());

    // The adapter goes: said in the status area in the language of the moment, never in a box
    // (an adapter that comes and goes would stack them up); the port shown as lost.
    f.comm.open = false;
    // The port-lost signal with the port closed must change the port panel to "COM3 ✕" and panel 2
    // to the link-down text. No box is shown.
    emit f.comm.portLost(QStringLiteral("the serial device went away"));
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3 \u2715"));
    QCOMPARE(w.statusText(2), ui::LinkDownText(1, true, QStringLiteral("COM3")));
    // A command given now is listed as not sent and reaches no port.
    const QByteArray before = f.comm.written();
    // A command sent while the port is down writes nothing. Its send-list line is the command, two
    // spaces and the "not sent" text.
    dispatcher.SendCommand(QStringLiteral("*!"), false);
    QCOMPARE(f.comm.written(), before);
    QCOMPARE(w.controlPage()->Memo_Send->toPlainText().section(QLatin1Char('\n'), -1),
             QStringLiteral("*!  ") + ui::UiTextOf(1, ui::UiText::NotSent));
    QVERIFY(f.boxes.boxes.isEmpty());

    // The port opens again: status panel 1 and the status bar say so; commands go out again.
    w.OpenComm();
    QVERIFY(dispatcher.portOpen());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3"));
    QCOMPARE(w.statusText(2), ui::UiTextOf(1, ui::UiText::PortBack).arg("COM3"));
    dispatcher.SendCommand(QStringLiteral("*?!"), false);
    QCOMPARE(w.controlPage()->Memo_Send->toPlainText().section(QLatin1Char('\n'), -1),
             QStringLiteral("*?!"));
    QVERIFY(f.comm.written().endsWith("*?!"));

    // Lost again: said again, still without a box.
    f.comm.lose();
    QCOMPARE(w.statusText(1), QStringLiteral("COM3 \u2715"));
    QCOMPARE(w.statusText(2), ui::LinkDownText(1, true, QStringLiteral("COM3")));
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstMainWindow::clearButtonsEmptyOnlyTheirOwnList() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    ui::ControlPage *control = w.controlPage();
    protocol::TrafficLog &log = w.session().log();
    // The sent entry and the received reply both exist, so each Clear button can be shown to empty
    // only its own list.
    log.appendSent(QStringLiteral("*!"));
    f.comm.feed("A:0102");
    QCOMPARE(control->Memo_Recv->toPlainText(), log.received().join(QLatin1Char('\n')));
    QVERIFY(!log.received().isEmpty());

    QTest::mouseClick(control->Button_ClearSend, Qt::LeftButton);
    QVERIFY(log.sent().isEmpty());
    QVERIFY(control->Memo_Send->toPlainText().isEmpty());
    QVERIFY(!log.received().isEmpty());
    QVERIFY(!control->Memo_Recv->toPlainText().isEmpty());

    log.appendSent(QStringLiteral("*?!"));
    // After Clear Recv, the send list keeps the "*?!" added after the earlier Clear Send.
    QTest::mouseClick(control->Button_ClearRecv, Qt::LeftButton);
    QVERIFY(log.received().isEmpty());
    QVERIFY(control->Memo_Recv->toPlainText().isEmpty());
    QCOMPARE(control->Memo_Send->toPlainText(), QStringLiteral("*?!"));
}

void TstMainWindow::closeStoresRecordMemoFirst() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    ui::SetupPage *setup = w.setupPage();
    ui::ControlPage *control = w.controlPage();

    // The record is written in order: ".Memo" first, then "SystemData". The write list is cleared
    // just before close so only the close writes are seen.
    setup->Edit_ServerName->setText(QStringLiteral(" host "));
    QCOMPARE(f.data().ServerName, QStringLiteral("host")); // trimmed while typing
    setup->ComboBox_MtrxKind->setEditText(QStringLiteral("AV-16x16"));
    control->SpinEdit_Output->setValue(12);
    control->Edit_CMD->setText(QString(70, QLatin1Char('x')));
    setup->ComboBox_ID->setEditText(QStringLiteral("D"));
    control->ListBox_CmdType->setCurrentRow(4);
    w.PageControl1->setCurrentIndex(3);
    w.move(130, 140);
    w.resize(900, 650);
    QCoreApplication::processEvents();
    f.store->writes.clear();

    QVERIFY(w.close());
    QCOMPARE(f.store->writes, QStringList({QStringLiteral(".Memo"), QStringLiteral("SystemData")}));
    QVERIFY(!f.store->strings.value(QStringLiteral(".Memo")).isEmpty());

    settings::SystemData stored = settings::SystemData::defaults();
    stored.overlay(f.store->binaries.value(QStringLiteral("SystemData")));
    // The SystemData record is 220 bytes. The 70-character other command is stored as 64
    // characters. The server name is stored untrimmed, and AV-16x16 gives 16 in and 16 out.
    QCOMPARE(f.store->binaries.value(QStringLiteral("SystemData")).size(), 220);
    QCOMPARE(stored.ServerName, QStringLiteral(" host ")); // untrimmed at close
    QCOMPARE(stored.MtrxKind, QStringLiteral("AV-16x16"));
    QCOMPARE(stored.SwitchOutput, 12);
    QCOMPARE(stored.OtherCmd, QString(64, QLatin1Char('x')));
    QCOMPARE(stored.DeviceID, u'D');
    QCOMPARE(stored.CmdKindIndex, 4);
    QCOMPARE(stored.ActivePage, qint8(3));
    QCOMPARE(stored.ComPortIndex, 1);
    QCOMPARE(stored.BaudRateIndex, 0);
    QCOMPARE(stored.InPorts, 16);
    QCOMPARE(stored.OutPorts, 16);
    // The stored window rectangle equals the frame geometry at close, not the client size set by
    // resize.
    QCOMPARE(QRect(stored.WinLeft, stored.WinTop, stored.WinWidth, stored.WinHeight),
             w.frameGeometry());
}

void TstMainWindow::closeWritesOnlyNonEmptyLogs() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    // With a writable program folder, the logs go there.
    QCOMPARE(w.logFolder(), f.settings->AppDir());
    QDateTime now(QDate(2026, 12, 14), QTime(10, 2, 3, 45));
    w.setLogClock([&now] { return now; });
    const QString sendLog = f.path(QStringLiteral("MC_send.log"));
    const QString recvLog = f.path(QStringLiteral("MC_recv.log"));
    writeFile(sendLog, "earlier run\r\n");

    f.comm.feed("A:0102");
    // The second byte arrives 1500 ms after the first, so the stamps read 10:02:03.045 and
    // 10:02:04.545.
    now = now.addMSecs(1500);
    f.comm.feed(QByteArray("\xB5", 1)); // a received byte beyond ASCII
    const QStringList received = w.session().log().received();
    QCOMPARE(received.size(), 2);
    QVERIFY(w.close());

    // Nothing was sent, so the old send log is left as it was. The receive log holds one stamped
    // line per entry, in the local 8-bit encoding with CRLF endings and no UTF-8 byte order mark.
    QCOMPARE(readFile(sendLog), QByteArray("earlier run\r\n")); // nothing sent: file untouched
    const QByteArray expected = "2026-12-14 10:02:03.045 " + util::ToAnsi(received.at(0)) +
                                "\r\n2026-12-14 10:02:04.545 " + util::ToAnsi(received.at(1)) +
                                "\r\n";
    QCOMPARE(readFile(recvLog), expected);
    QVERIFY(!readFile(recvLog).startsWith("\xEF\xBB\xBF"));

    // The next run of the program adds to the logs, each line with its time; a command that
    // did not leave is marked.
    WindowFixture g;
    ui::TForm1 &w2 = g.create();
    w2.setLogClock([&now] { return now; });
    writeFile(g.path(QStringLiteral("MC_send.log")), "earlier run\r\n");
    w2.session().log().appendSent(QStringLiteral("*!"));
    w2.session().log().appendSent(QStringLiteral("A01<02!"), false);
    w2.session().log().appendReceived(QStringLiteral("C:01"));
    QVERIFY(w2.close());
    QCOMPARE(readFile(g.path(QStringLiteral("MC_send.log"))),
             QByteArray("earlier run\r\n2026-12-14 10:02:04.545 *!\r\n"
                        "2026-12-14 10:02:04.545 A01<02!  [not sent]\r\n"));
    QCOMPARE(readFile(g.path(QStringLiteral("MC_recv.log"))),
             QByteArray("2026-12-14 10:02:04.545 C:01\r\n"));
}

void TstMainWindow::trafficLogsReachTheirFilesWhileTheProgramRuns() {
    WindowFixture f;
    // With fake timers, advancing by the settings-save interval triggers the periodic flush
    // without waiting in real time.
    f.useFakeTimers = true;
    ui::TForm1 &w = f.create();
    w.session().log().appendSent(QStringLiteral("A07<03!"));
    f.timers.advance(ui::TForm1::kSettingsSaveMs);
    // Written within a second: a program that ends without its close loses nothing.
    QVERIFY2(readFile(f.path(QStringLiteral("MC_send.log"))).contains(" A07<03!\r\n"),
             readFile(f.path(QStringLiteral("MC_send.log"))).constData());
    QVERIFY(w.close());
    // The flush empties what is pending, so close does not write the same line a second time.
    QCOMPARE(readFile(f.path(QStringLiteral("MC_send.log"))).count("A07<03!"), 1); // once only
}

void TstMainWindow::trafficLogFileRotatesAtItsSize() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MC_send.log"));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The stamp "2026-01-02 03:04:05.000 " is 24 bytes. Adding 26 x characters and CRLF gives 52.
    // The limit is three lines, 156 bytes.
    const QByteArray line = "2026-01-02 03:04:05.000 " + QByteArray(26, 'x') + "\r\n"; // 52
    ui::TrafficLogFile log(3 * 52);
    for (int i = 0; i < 3; ++i)
        log.add(QString(26, QLatin1Char('x')), when);
    log.flush(path);
    QCOMPARE(readFile(path), line + line + line); // at the limit: kept
    // A fourth line would make 208 bytes. The full file is renamed to ".1" and the new line starts
    // a fresh file.
    log.add(QString(26, QLatin1Char('x')), when);
    log.flush(path);
    // Past the limit: the full file becomes ".1", the new line begins a new file.
    QCOMPARE(readFile(path + QStringLiteral(".1")), line + line + line);
    QCOMPARE(readFile(path), line);
    QVERIFY(!log.hasPending());

    // A file that cannot be written keeps its lines for the next try.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("blocked")));
    log.add(QStringLiteral("kept"), when);
    // Flushing to a folder throws util::Error but keeps the pending line, which a later flush to
    // the real file writes.
    QVERIFY_THROWS_EXCEPTION(util::Error, log.flush(blocked));
    QVERIFY(log.hasPending());
    log.flush(path);
    QVERIFY(readFile(path).endsWith(" kept\r\n"));
}

void TstMainWindow::unwritableLogIsReportedAndWindowStaysOpen() {
    WindowFixture f;
    ui::TForm1 &w = f.create();
    // A folder in the log's place cannot be replaced by a file.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("MC_recv.log")));
    w.session().log().appendReceived(QStringLiteral("C:01"));
    f.store->writes.clear();

    // The receive log cannot be written, so close fails. The window stays up, and one box names
    // MC_recv.log. The settings writes still happened first.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY(f.boxes.boxes[0].text.contains(QStringLiteral("MC_recv.log")));
    // The settings were stored before the logs.
    QCOMPARE(f.store->writes, QStringList({QStringLiteral(".Memo"), QStringLiteral("SystemData")}));

    // Emptying the log lets the window close.
    QTest::mouseClick(w.controlPage()->Button_ClearRecv, Qt::LeftButton);
    QVERIFY(w.close());
}

void TstMainWindow::logFolderFallsBackToUserFolder() {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    const QString user = dir.filePath(QStringLiteral("user/data"));
    // An existing program folder is used as it is. A missing one falls back to the user folder
    // with a trailing slash, which is created. A folder under /usr is also refused.
    QCOMPARE(ui::LogFolder(appDir, user), appDir);
    QCOMPARE(ui::LogFolder(dir.filePath(QStringLiteral("missing/")), user),
             user + QLatin1Char('/'));
    QVERIFY(QFileInfo(user).isDir());
    // An installed program's folder is the system's, even for root who may write there.
    QCOMPARE(ui::LogFolder(QStringLiteral("/usr/bin/"), user), user + QLatin1Char('/'));
}

void TstMainWindow::systemFoldersAreKnown_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("system");
    // A path counts as a system folder when it equals a listed root or lies below it. "/usrdata"
    // only shares the prefix and does not count, and an empty path does not count either.
    QTest::newRow("/usr/bin") << "/usr/bin/" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/opt/vududoro") << "/opt/vududoro/bin/" << true;
    QTest::newRow("/usr itself") << "/usr" << true;
    QTest::newRow("a name that only starts alike") << "/usrdata/vududoro" << false;
    QTest::newRow("a home folder") << "/home/op/vududoro/" << false;
    QTest::newRow("nothing") << "" << false;
}

void TstMainWindow::systemFoldersAreKnown() {
    QFETCH(QString, dir);
    QFETCH(bool, system);
    QCOMPARE(ui::IsSystemFolder(dir, {QStringLiteral("/usr"), QStringLiteral("/opt")}), system);
}

void TstMainWindow::closeAsksAboutUnsavedPresets_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("rowsInFile");
    using U = ui::MessageBoxes::Unsaved;
    // The file holds one preset. Cancel keeps the window and the file. Discard closes without
    // writing. Save writes the added row, making two.
    QTest::newRow("cancel keeps the window open") << int(U::Cancel) << false << 1;
    QTest::newRow("discard closes") << int(U::Discard) << true << 1;
    QTest::newRow("save writes the file, then closes") << int(U::Save) << true << 2;
}

void TstMainWindow::closeAsksAboutUnsavedPresets() {
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(int, rowsInFile);
    WindowFixture f;
    f.data().Language = 0;
    const QString file = f.path(QStringLiteral("hall.zqm"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Preset: A\r\n1 1\r\n\r\n");
    }
    ui::TForm1 &w = f.create({file});
    f.boxes.boxes.clear();
    f.boxes.unsavedAnswer = ui::MessageBoxes::Unsaved(answer);

    // An unchanged table closes without a question. The window is shown again so the second close
    // can be tested.
    QVERIFY(w.close()); // nothing changed: no question
    QVERIFY(f.boxes.boxes.isEmpty());
    w.show();

    // Appending an empty row marks the table modified, so close asks the unsaved question once.
    w.presetPage()->table().appendEmptyRow();
    QCOMPARE(w.close(), closed);
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.boxes.boxes.at(0).text,
             QStringLiteral("The preset list has changes that are not saved. Save them?"));
    QCOMPARE(f.boxes.boxes.at(0).caption, QStringLiteral("Unsaved presets"));
    QCOMPARE(presets::ReadPresetFile(file).size(), rowsInFile);
}

void TstMainWindow::aSetAsideSettingsFileIsToldOnceAtStart() {
    settings::TakeStoreNotices();
    settings::AddStoreNotice(QStringLiteral("/home/u/.config/settings.json"),
                             QStringLiteral("/home/u/.config/settings.json.bad-20261213-101500"));
    WindowFixture f;
    f.data().Language = 2;
    f.create();
    QCOMPARE(f.boxes.boxes.size(), 1);
    QVERIFY2(f.boxes.boxes.at(0).text.contains("settings.json.bad-20261213-101500"),
             qPrintable(f.boxes.boxes.at(0).text));
    QVERIFY2(f.boxes.boxes.at(0).text.startsWith(QStringLiteral("無法讀取設定檔")),
             qPrintable(f.boxes.boxes.at(0).text));
    // A second window started afterwards shows no box, so the notice is told only once.
    WindowFixture again;
    again.create();
    QVERIFY(again.boxes.boxes.isEmpty());
}

namespace {

// Records nothing: the test drives its signals as the system's advertiser would.
class SilentAdvertiser : public discovery::ServiceAdvertiser {
public:
    // Both overrides do nothing, so only the signals emitted by the test reach the window.
    void publish(const QString &, const discovery::ServiceRecord &) override {}
    void withdraw(const QString &) override {}
};

} // namespace

void TstMainWindow::notAdvertisedIsSaidUntilTheDaemonIsBack() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    auto owned = std::make_unique<SilentAdvertiser>();
    SilentAdvertiser *advertiser = owned.get();
    w.startAdvertising(std::move(owned));
    const QString said = ui::UiTextOf(0, ui::UiText::NotAdvertised)
                             .arg(QStringLiteral("avahi-daemon is not running"));
    // While the advertiser is unavailable, panel 2 shows the NotAdvertised text with the reason.
    // The available signal clears it.
    emit advertiser->unavailable(QStringLiteral("avahi-daemon is not running"));
    QCOMPARE(w.statusText(2), said);
    emit advertiser->available();
    QCOMPARE(w.statusText(2), QString());
    // A registration that fails later is said again.
    emit advertiser->failed(QStringLiteral("router"), QStringLiteral("name collision"));
    QCOMPARE(w.statusText(2),
             ui::UiTextOf(0, ui::UiText::NotAdvertised).arg(QStringLiteral("name collision")));
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
