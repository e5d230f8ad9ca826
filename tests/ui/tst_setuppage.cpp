// The Setup page inside the window: the enabling rule, control mode changes and the serial port,
// the server box and address, the model and the Get/Set buttons.
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "protocol/relayserver.h"
#include "session/matrixsession.h"
#include "settings/langtext.h"
#include "support/windowfixture.h"
#include "ui/controlpage.h"
#include "ui/modeldesignation.h"
#include "ui/radiogroup.h"
#include "ui/readbacksetting.h"
#include "ui/setuppage.h"
#include "ui/spinedit.h"
#include "ui/uitexts.h"

#include <QCheckBox>
#include <QComboBox>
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
    void serialModeAgainReopensOnlyAClosedPort();
    void portChoiceInSerialModeReopens();
    void rateChoiceFailureShowsTheMessageAgain();
    void serverNameIsTrimmedAndCut();
    void serverBoxKeepsTheListenerInNetworkMode();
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

void TstSetupPage::serialModeAgainReopensOnlyAClosedPort() {
    WindowFixture f;
    f.data().UseRS232 = true;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QCOMPARE(startAttempts(f.comm), 1);

    clickOption(s->RadioButton_LAN);
    QVERIFY(!f.data().UseRS232);
    QVERIFY(f.comm.isOpen()); // network mode leaves the port open
    clickOption(s->RadioButton_RS232);
    QVERIFY(f.data().UseRS232);
    QCOMPARE(startAttempts(f.comm), 1);

    // After a failed opening, serial mode tries again.
    f.comm.startResult = -1;
    QTest::mouseClick(s->RadioGroup_ComPort->button(4), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(startAttempts(f.comm), 2);
    QCOMPARE(f.boxes.boxes.size(), 1);
    clickOption(s->RadioButton_LAN);
    f.comm.startResult = 1;
    clickOption(s->RadioButton_RS232);
    QCOMPARE(startAttempts(f.comm), 3);
    QCOMPARE(f.comm.commName, QStringLiteral("COM5"));
    QCOMPARE(f.boxes.boxes.size(), 1);
}

void TstSetupPage::portChoiceInSerialModeReopens() {
    WindowFixture f;
    ui::TForm1 &w = f.create(); // network mode
    ui::SetupPage *s = w.setupPage();
    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(s->RadioGroup_ComPort->itemIndex(), 1); // disabled: COM4 cannot be chosen
    QCOMPARE(startAttempts(f.comm), 0);

    clickOption(s->RadioButton_RS232); // opens COM2, the stored choice
    QCOMPARE(startAttempts(f.comm), 1);
    f.comm.calls.clear();
    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.comm.calls, QStringList({QStringLiteral("StopComm"), QStringLiteral("StartComm")}));
    QCOMPARE(f.comm.commName, QStringLiteral("COM4"));
    QCOMPARE(w.statusText(1), QStringLiteral("COM4"));
    // Choosing the selected item again does nothing.
    QTest::mouseClick(s->RadioGroup_ComPort->button(3), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(startAttempts(f.comm), 1);
}

void TstSetupPage::rateChoiceFailureShowsTheMessageAgain() {
    WindowFixture f;
    f.data().UseRS232 = true;
    f.data().Language = 0;
    f.comm.startResult = -1;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QCOMPARE(f.boxes.boxes.size(), 1);
    QTest::mouseClick(s->RadioGroup_BaudRate->button(1), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.comm.baudRate, 9600u);
    QCOMPARE(f.boxes.boxes.size(), 2);
    QCOMPARE(f.boxes.boxes[1].text, QStringLiteral("Can't open Comm Port: COM2"));
    QCOMPARE(f.boxes.boxes[1].caption, QStringLiteral("Error"));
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

void TstSetupPage::serverBoxKeepsTheListenerInNetworkMode() {
    WindowFixture f;
    f.data().UseRS232 = true;
    ui::TForm1 &w = f.create();
    ui::SetupPage *s = w.setupPage();
    QVERIFY(!w.session().relay().isListening());
    QTest::mouseClick(s->CheckBox_UseAsServer, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(f.data().UseAsServer);
    QVERIFY(w.session().relay().isListening());
    clickOption(s->RadioButton_LAN);
    QVERIFY(s->CheckBox_UseAsServer->isChecked());
    QVERIFY(!s->CheckBox_UseAsServer->isEnabled());
    QVERIFY(w.session().relay().isListening());
    clickOption(s->RadioButton_RS232);
    QTest::mouseClick(s->CheckBox_UseAsServer, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(!f.data().UseAsServer);
    QVERIFY(!w.session().relay().isListening());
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

QTEST_MAIN(TstSetupPage)
#include "tst_setuppage.moc"
