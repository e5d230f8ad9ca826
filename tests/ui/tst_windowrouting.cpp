// The window shows the switcher's routing and nothing else: after the start, after a preset,
// after the link was lost and came back (serial port or matrix control server), and while the
// link is down (dimmed, clicks refused, said once in the status bar); the stored read-back
// period.
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "router/outputlocks.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "support/windowfixture.h"
#include "ui/controlpage.h"
#include "ui/crosspointgrid.h"
#include "ui/crosspointpage.h"
#include "ui/presetpage.h"
#include "ui/readbacksetting.h"
#include "ui/setuppage.h"
#include "ui/uitexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using testsupport::WindowFixture;

namespace {

const QString kServer = QStringLiteral("lectern.local");

// A window in English with the crosspoint page in front, on an AV-16x16 switcher with address
// A that answers at once, in serial mode on COM3 or in network mode on kServer. The switcher
// routed output 5 to input 3 and 8 to 7 before the window started.
simulator::SwitcherSimulator &prepare(WindowFixture &f, bool serial) {
    f.useFakeTimers = true;
    simulator::SwitcherSimulator &switcher =
        f.attachSwitcher(QStringLiteral("AV-16x16"), QLatin1Char('A'));
    switcher.feed("A05<03!A08<07!");
    settings::SystemData &d = f.data();
    d.Language = 0;
    d.ActivePage = 1;
    d.MtrxKind = QStringLiteral("AV-16x16");
    d.DeviceID = u'A';
    d.UseRS232 = serial;
    d.ComPortIndex = 2;
    d.ServerName = kServer;
    return switcher;
}

// Per output, the input whose cell is lit (-1: none, -2: more than one).
QList<int> litInputs(const ui::CrosspointPage &page) {
    const ui::PanelGeometry &g = page.panelState().geometry;
    QList<int> inputs;
    for (int o = 1; o <= g.outPorts; ++o) {
        int lit = -1;
        for (int i = 0; i <= g.inPorts; ++i) {
            int column = 0;
            int row = 0;
            if (ui::ButtonCell(g, i, o, &column, &row) && page.Image_BS->isLit(column, row))
                lit = lit == -1 ? i : -2;
        }
        inputs.append(lit);
    }
    return inputs;
}

QList<int> switcherVideo(const simulator::SwitcherSimulator &switcher) {
    QList<int> inputs;
    for (int o = 1; o <= switcher.outPorts(); ++o)
        inputs.append(switcher.video(o));
    return inputs;
}

void click(ui::CrosspointPage &page, int input, int output) {
    const ui::PanelGeometry &g = page.panelState().geometry;
    int column = 0;
    int row = 0;
    QVERIFY(ui::ButtonCell(g, input, output, &column, &row));
    const QPoint at(column * g.pitchX() + g.cellWidth / 2, row * g.pitchY() + g.cellHeight / 2);
    page.Image_BSMouseMove(at);
    page.Image_BSMouseDown(Qt::LeftButton, at);
    page.Image_BSMouseUp(Qt::LeftButton, at);
}

QString lastSentLine(ui::TForm1 &w) {
    return w.controlPage()->Memo_Send->toPlainText().section(QLatin1Char('\n'), -1);
}

} // namespace

class TstWindowRouting : public QObject {
    Q_OBJECT
private slots:
    void panelAfterStartIsTheSwitchersRouting_data();
    void panelAfterStartIsTheSwitchersRouting();
    void presetLightsWhatTheSwitcherDid();
    void lostPortDimsRefusesAndComesBackWithTheSwitchersRouting();
    void unreachableServerIsToldOnceAndTheRoutingReadWhenItAnswers();
    void readBackPeriodIsStoredAndInForceAtOnce();
    void keyboardReachesEveryControlOfTheBtnSwitchPage();
    void languageBoxIsOutOfTheTabPathAndDeafToStrayKeys();
};

void TstWindowRouting::panelAfterStartIsTheSwitchersRouting_data() {
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial: the opened port asks") << true;
    QTest::newRow("network: the start asks the server") << false;
}

void TstWindowRouting::panelAfterStartIsTheSwitchersRouting() {
    QFETCH(bool, serial);
    WindowFixture f;
    simulator::SwitcherSimulator &switcher = prepare(f, serial);
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    QVERIFY(page.isVisible());
    // Nothing is shown that the switcher has not said.
    QCOMPARE(litInputs(page).value(4), 0);

    f.settle();
    QCOMPARE(litInputs(page), switcherVideo(switcher));
    QCOMPARE(litInputs(page).value(4), 3);
    QCOMPARE(litInputs(page).value(7), 7);
    // One question at start, through the link of the mode.
    if (serial)
        QCOMPARE(f.comm.written(), QByteArray("*!"));
    else
        QCOMPARE(f.tcp.sent, QList<QByteArray>{"*!"});
    QCOMPARE(w.statusText(1), serial ? QStringLiteral("COM3") : kServer);
    QVERIFY(!page.Image_BS->isDimmed());
}

void TstWindowRouting::presetLightsWhatTheSwitcherDid() {
    WindowFixture f;
    simulator::SwitcherSimulator &switcher = prepare(f, true);
    QFile file(f.path(QStringLiteral("VuduDoro.ZQM")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Preset: Lecture\r\n2 9 6 11 14 4\r\n\r\n");
    file.close();
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    f.settle();
    // Someone routes output 3 at the switcher itself.
    switcher.feed("A03<12!");

    w.presetPage()->findChild<QPushButton *>(QStringLiteral("Button_ModelSwitch"))->click();
    f.settle();
    QCOMPARE(switcher.video(2), 9);
    QCOMPARE(switcher.video(6), 11);
    QCOMPARE(switcher.video(14), 4);
    // The preset's outputs light, and the read-back after it brings the rest too.
    QCOMPARE(litInputs(page), switcherVideo(switcher));
    QCOMPARE(litInputs(page).value(2), 12);
}

void TstWindowRouting::lostPortDimsRefusesAndComesBackWithTheSwitchersRouting() {
    WindowFixture f;
    simulator::SwitcherSimulator &switcher = prepare(f, true);
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    f.settle();
    QCOMPARE(litInputs(page), switcherVideo(switcher));

    // The adapter is pulled: dimmed grid, the reason in the status area, no box.
    f.comm.startResult = -1;
    f.comm.lose();
    const QString reason = ui::LinkDownText(0, true, QStringLiteral("COM3"));
    QVERIFY(page.Image_BS->isDimmed());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3 \u2715"));
    QCOMPARE(w.statusText(2), reason);
    QVERIFY(f.boxes.boxes.isEmpty());

    // Meanwhile the switcher is changed at its front panel.
    switcher.feed("A05<09!A01<02!");
    // A click now: nothing sent, nothing lit, and the status area says why.
    const QByteArray written = f.comm.written();
    const QList<int> shown = litInputs(page);
    click(page, 6, 4);
    QCOMPARE(f.comm.written(), written);
    QCOMPARE(litInputs(page), shown);
    QCOMPARE(w.statusText(2), reason);
    // Another language: the reason follows.
    w.ComboBox_Language->setCurrentIndex(2);
    QCOMPARE(w.statusText(2), ui::LinkDownText(2, true, QStringLiteral("COM3")));
    w.ComboBox_Language->setCurrentIndex(0);

    // The adapter is back: the next attempt opens it, and the routing is read.
    f.comm.startResult = 1;
    f.timers.advance(protocol::Dispatcher::kReopenMs);
    QVERIFY(w.session().model().linkUp());
    f.settle();
    QCOMPARE(litInputs(page), switcherVideo(switcher));
    QCOMPARE(litInputs(page).value(4), 9);
    QVERIFY(!page.Image_BS->isDimmed());
    QCOMPARE(w.statusText(1), QStringLiteral("COM3"));
    QCOMPARE(w.statusText(2), ui::UiTextOf(0, ui::UiText::PortBack).arg(QStringLiteral("COM3")));
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstWindowRouting::unreachableServerIsToldOnceAndTheRoutingReadWhenItAnswers() {
    WindowFixture f;
    simulator::SwitcherSimulator &switcher = prepare(f, false);
    f.data().SwitchOutput = 3;
    f.data().SwitchInput = 5;
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    f.settle();
    QCOMPARE(litInputs(page), switcherVideo(switcher));

    // The server stops answering; a click's command cannot be delivered.
    f.tcp.connectResult = false;
    const QList<int> shown = litInputs(page);
    click(page, 4, 2);
    QCOMPARE(lastSentLine(w), QStringLiteral("A02<04!  ") + ui::UiTextOf(0, ui::UiText::NotSent));
    QCOMPARE(switcher.video(2), 0);
    QCOMPARE(litInputs(page), shown);
    const QString reason = ui::LinkDownText(0, false, kServer);
    QCOMPARE(w.statusText(1), kServer + QStringLiteral(" \u2715"));
    QCOMPARE(w.statusText(2), reason);
    QVERIFY(page.Image_BS->isDimmed());

    // Told once: commands sent meanwhile are marked in the sent list, nothing more is said.
    page.portLabelHovered(true, 1);
    const QString hover = w.statusText(2);
    QVERIFY(hover != reason);
    ui::ControlPage *control = w.controlPage();
    control->ListBox_CmdType->setCurrentRow(0);
    control->Button_Send->click();
    control->Button_Send->click();
    QCOMPARE(lastSentLine(w), QStringLiteral("A03<05!  ") + ui::UiTextOf(0, ui::UiText::NotSent));
    QCOMPARE(w.statusText(2), hover);
    QVERIFY(f.boxes.boxes.isEmpty());
    // The panel does not even try.
    const QStringList calls = f.tcp.calls;
    click(page, 4, 2);
    QCOMPARE(f.tcp.calls, calls);
    QCOMPARE(w.statusText(2), reason);

    // The server answers the next probe: its routing is read, the panel is usable again.
    switcher.feed("A09<01!");
    f.tcp.connectResult = true;
    f.timers.advance(protocol::Dispatcher::kReopenMs);
    f.settle();
    QVERIFY(w.session().model().linkUp());
    QCOMPARE(litInputs(page), switcherVideo(switcher));
    QCOMPARE(litInputs(page).value(8), 1);
    QVERIFY(!page.Image_BS->isDimmed());
    QCOMPARE(w.statusText(1), kServer);
    QCOMPARE(w.statusText(2), ui::UiTextOf(0, ui::UiText::ServerBack).arg(kServer));
    click(page, 4, 2);
    QCOMPARE(switcher.video(2), 4);
    QCOMPARE(litInputs(page).value(1), 4);

    // Lost again, and another server is named meanwhile: it is not said to answer before it has.
    f.tcp.connectResult = false;
    click(page, 5, 2);
    QCOMPARE(w.statusText(2), reason);
    w.setupPage()->Edit_ServerName->setText(QStringLiteral("backup.local"));
    QCOMPARE(w.statusText(1), QStringLiteral("backup.local"));
    QCOMPARE(w.statusText(2), QString());
}

void TstWindowRouting::readBackPeriodIsStoredAndInForceAtOnce() {
    WindowFixture f;
    simulator::SwitcherSimulator &switcher = prepare(f, true);
    QVERIFY(ui::ReadBackSetting::save(*f.store, 5));
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    f.settle();
    session::ReadBack &readBack = w.session().readBack();
    QCOMPARE(readBack.pollSeconds(), 5);
    QSpinBox *box = w.setupPage()->SpinEdit_ReadBack;
    QCOMPARE(box->value(), 5);

    // A change made at the switcher shows within the period.
    switcher.feed("A11<16!");
    f.timers.advance(5000);
    f.settle();
    QCOMPARE(litInputs(page).value(10), 16);
    QCOMPARE(f.comm.written(), QByteArray("*!*!"));

    // Off on the Setup page: stored, and no more questions.
    box->setValue(0);
    QCOMPARE(ui::ReadBackSetting::load(*f.store), 0);
    QCOMPARE(readBack.pollSeconds(), 0);
    f.timers.advance(60000);
    f.settle();
    QCOMPARE(f.comm.written(), QByteArray("*!*!"));
    QCOMPARE(box->specialValueText(), ui::UiTextOf(0, ui::UiText::ReadBackOff));
}

void TstWindowRouting::keyboardReachesEveryControlOfTheBtnSwitchPage() {
    WindowFixture f;
    prepare(f, true);
    ui::TForm1 &w = f.create();
    ui::CrosspointPage &page = *w.crosspointPage();
    f.settle();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    };
    const auto tab = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return focused();
    };

    // Take mode by keyboard: from the switch-mode box, Tab reaches the box, Space ticks it.
    page.ComboBox_BS_SwitchMode->setFocus(Qt::TabFocusReason);
    QCOMPARE(tab(), QStringLiteral("CheckBox_BS_TakeMode"));
    QTest::keyClick(page.CheckBox_BS_TakeMode, Qt::Key_Space);
    QVERIFY(w.session().takeMode().isEnabled());
    // Take is not in the path while nothing is armed.
    QCOMPARE(tab(), QStringLiteral("SpeedButton_BS_Fresh"));
    QCOMPARE(tab(), QStringLiteral("Button_BS_ZoomIn"));
    QCOMPARE(tab(), QStringLiteral("Image_BS")); // zoom out: nothing to undo yet
    // The grid frames a cell at once; Enter arms it, L locks output 3 two rows down.
    QVERIFY(!page.Image_BS->frames().isEmpty());
    QTest::keyClick(page.Image_BS, Qt::Key_Down);
    QTest::keyClick(page.Image_BS, Qt::Key_Right);
    QTest::keyClick(page.Image_BS, Qt::Key_Space); // input 1 -> output 2
    QVERIFY(w.session().takeMode().isArmed(1, 2));
    QVERIFY(page.Button_BS_Take->isEnabled());

    // The whole circle from the switch-mode box: every control in its place, once, and the
    // language box nowhere.
    page.ComboBox_BS_SwitchMode->setFocus(Qt::TabFocusReason);
    QStringList chain{focused()};
    for (int i = 0; i < 40; ++i) {
        const QString next = tab();
        if (next == chain.first())
            break;
        chain.append(next);
    }
    QCOMPARE(chain.mid(0, 6),
             (QStringList{"ComboBox_BS_SwitchMode", "CheckBox_BS_TakeMode", "Button_BS_Take",
                          "SpeedButton_BS_Fresh", "Button_BS_ZoomIn", "Image_BS"}));
    QVERIFY2(!chain.contains(QStringLiteral("ComboBox_Language")), qPrintable(chain.join(',')));
    QCOMPARE(chain.count(QStringLiteral("Image_BS")), 1);
    QVERIFY2(chain.size() < 40, qPrintable(chain.join(','))); // it came back round

    // Take by keyboard: Space on the focused button switches what was armed.
    page.Button_BS_Take->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.Button_BS_Take, Qt::Key_Space);
    QCOMPARE(lastSentLine(w), QStringLiteral("A02<01!"));
    QVERIFY(!page.Button_BS_Take->isEnabled());
    // Switch mode and Refresh by keyboard.
    page.ComboBox_BS_SwitchMode->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.ComboBox_BS_SwitchMode, Qt::Key_Down);
    QCOMPARE(page.panelState().switchMode, 1);
    page.SpeedButton_BS_Fresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page.SpeedButton_BS_Fresh, Qt::Key_Space);
    QCOMPARE(lastSentLine(w), QStringLiteral("*!"));
    // Lock by keyboard, on the framed cell's output.
    page.Image_BS->setFocus(Qt::TabFocusReason);
    int input = 0;
    int output = 0;
    QVERIFY(page.CursorCell(&input, &output));
    QTest::keyClick(page.Image_BS, Qt::Key_L);
    QVERIFY(w.session().locks().isLocked(output));
}

void TstWindowRouting::languageBoxIsOutOfTheTabPathAndDeafToStrayKeys() {
    WindowFixture f;
    prepare(f, true);
    ui::TForm1 &w = f.create();
    f.settle();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QComboBox *box = w.ComboBox_Language;
    QCOMPARE(box->focusPolicy(), Qt::ClickFocus);

    // Focused by a click: arrows, keys, letters and the wheel leave the language as it is.
    box->setFocus(Qt::MouseFocusReason);
    QVERIFY(box->hasFocus());
    for (const Qt::Key key :
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageDown, Qt::Key_C, Qt::Key_Home}) {
        QTest::keyClick(box, key);
        QCOMPARE(box->currentIndex(), 0);
    }
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(int(f.data().Language), 0);

    // Alt+L opens it on purpose; its list chooses as usual.
    w.crosspointPage()->Image_BS->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.crosspointPage()->Image_BS, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(!w.session().locks().isLocked(1)); // Alt+L is not the grid's L
    // The list picks the language.
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_COMPARE(box->currentIndex(), 1);
    QCOMPARE(int(f.data().Language), 1);
}

QTEST_MAIN(TstWindowRouting)
#include "tst_windowrouting.moc"
