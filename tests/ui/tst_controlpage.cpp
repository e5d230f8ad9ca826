// The Control page: composing through its widgets, the kind groups, the maxima rules of the
// number fields, the Send button and the number fields' own behaviour.
#include "settings/langtext.h"
#include "ui/controlpage.h"
#include "ui/spinedit.h"

#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using ui::ControlPage;

namespace {

/// Clicks the kind list's item `kind` as the user does.
void chooseKind(ControlPage &page, int kind) {
    QListWidget *list = page.ListBox_CmdType;
    const QRect rect = list->visualItemRect(list->item(kind));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

/// Replaces the text of a field by typing.
void type(QLineEdit *edit, const QString &text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

/// Clicks an option on its indicator, where a click always lands.
void clickOption(QRadioButton *radio) {
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

void typeNumber(ui::SpinEdit *spin, const QString &text) {
    type(spin->findChild<QLineEdit *>(), text);
}

} // namespace

class TstControlPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void matrixSwitchComposesFromTheFields();
    void kindsShowTheirGroupAndSwitchMode_data();
    void kindsShowTheirGroupAndSwitchMode();
    void clickOnAGroupsFreeAreaComposes_data();
    void clickOnAGroupsFreeAreaComposes();
    void otherCommandEnablesSendWhenNotEmpty();
    void focusOnTheKindListSelectsNoKind();
    void multiSwitchControlCharactersShowAsEscapes();
    void sentListShowsControlCharactersAsEscapes();
    void enterInTheCommandFieldSends();
    void pollOutputGoesUpToTheInputCount();
    void portMaximaWaitForTheNextKindSelection();
    void relocationMaximaFollowTheClickedType();
    void modelChangeResetsValuesAboveTheNewMaximum();
    void modelChangeBringsBackTheOperatorsValues();
    void deviceAddressChangesTheFirstCharacter();
    void sendAnnouncesTheComposedCommand();
    void numberFieldKeepsTypedValuesAndStepsWithinRange();
    void retranslateKeepsSelectionAndRunsNoHandler();
    void groupsMadeWhenChosenMatchGroupsMadeWithThePage();

private:
    ControlPage *m_page = nullptr;
};

void TstControlPage::init() {
    m_page = new ControlPage;
    m_page->retranslate(0);
    m_page->setDeviceIdText(QStringLiteral("*"));
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstControlPage::cleanup() {
    delete m_page;
    m_page = nullptr;
}

void TstControlPage::matrixSwitchComposesFromTheFields() {
    ControlPage &p = *m_page;
    p.setPortCounts(8, 8);
    p.setDeviceIdText(QStringLiteral("A"));
    chooseKind(p, 0);
    QCOMPARE(p.cmdKind(), 0);
    typeNumber(p.SpinEdit_Output, QStringLiteral("3"));
    typeNumber(p.SpinEdit_Input, QStringLiteral("5"));
    QCOMPARE(p.Edit_CmdStr->text(), QStringLiteral("A03<05!"));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("41 30 33 3C 30 35 21"));
    QVERIFY(p.Button_Send->isEnabled());

    p.ComboBox_SwitchMode->setCurrentIndex(2);
    QCOMPARE(p.currentCmd(), QStringLiteral("A03[05!"));
    // A value typed above the maximum is composed as shown (its last two digits).
    typeNumber(p.SpinEdit_Output, QStringLiteral("123"));
    QCOMPARE(p.currentCmd(), QStringLiteral("A23[05!"));
    // An emptied field counts as its minimum.
    typeNumber(p.SpinEdit_Input, QString());
    QCOMPARE(p.currentCmd(), QStringLiteral("A23[00!"));
}

void TstControlPage::kindsShowTheirGroupAndSwitchMode_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("switchMode");
    QTest::addColumn<QString>("command");
    QTest::newRow("matrix switch") << 0 << "GroupBox_MtrxSwtch" << true << "*01<01!";
    QTest::newRow("input/output port") << 1 << "GroupBox_CmdIOPort" << true << "*I1!";
    QTest::newRow("preset") << 2 << "GroupBox_Preset" << false << "*PS01!";
    QTest::newRow("time poll") << 3 << "GroupBox_TPoll" << true << "*TT0:0!";
    QTest::newRow("multi switch") << 4 << "GroupBox_BinCmd" << true << "";
    QTest::newRow("port locate") << 5 << "GroupBox_PortRedefine" << false << "*&I1 1!";
    QTest::newRow("other") << 6 << "GroupBox_OtherCMD" << false << "";
}

void TstControlPage::kindsShowTheirGroupAndSwitchMode() {
    QFETCH(int, kind);
    QFETCH(QString, group);
    QFETCH(bool, switchMode);
    QFETCH(QString, command);
    ControlPage &p = *m_page;
    chooseKind(p, 0); // from another kind, so hiding is tested too
    chooseKind(p, kind);

    const QList<QGroupBox *> visible = [&p] {
        QList<QGroupBox *> list;
        for (QGroupBox *g : p.findChildren<QGroupBox *>())
            if (g->isVisible() && g->pos() == QPoint(8, 154))
                list << g;
        return list;
    }();
    QCOMPARE(visible.size(), 1);
    QCOMPARE(visible.first()->objectName(), group);
    QCOMPARE(p.GroupBox_SwitchMode->isVisible(), switchMode);
    QCOMPARE(p.currentCmd(), command);
    QCOMPARE(p.Button_Send->isEnabled(), !command.isEmpty());
}

void TstControlPage::clickOnAGroupsFreeAreaComposes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("command");
    QTest::newRow("input/output port") << 1 << "RadioButton_SpecOutAll"
                                       << "*OAL!";
    QTest::newRow("preset") << 2 << "RadioButton_PresetLoad"
                            << "*PL01!";
    QTest::newRow("time poll") << 3 << "RadioButton_SetTTime_StartTP"
                               << "*TT1:1!";
}

void TstControlPage::clickOnAGroupsFreeAreaComposes() {
    QFETCH(int, kind);
    QFETCH(QString, option);
    QFETCH(QString, command);
    ControlPage &p = *m_page;
    chooseKind(p, kind);
    // An option set without a click composes nothing; a click beside the options does.
    p.findChild<QRadioButton *>(option)->setChecked(true);
    QVERIFY(p.currentCmd() != command);
    QWidget *area = p.findChild<QRadioButton *>(option)->parentWidget();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 4, area->height() - 4));
    QCOMPARE(p.currentCmd(), command);
}

void TstControlPage::focusOnTheKindListSelectsNoKind() {
    ControlPage &p = *m_page;
    p.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p));
    p.ListBox_CmdType->setFocus(Qt::TabFocusReason);
    QVERIFY(p.ListBox_CmdType->hasFocus());
    QCOMPARE(p.cmdKind(), -1);
    QVERIFY(!p.GroupBox_MtrxSwtch->isVisible());
    QVERIFY(p.currentCmd().isEmpty());
    // No row is drawn as current either: the list shows no kind while no group is shown.
    QCOMPARE(p.ListBox_CmdType->currentRow(), -1);
    // The keys still choose a kind, from the first one.
    QTest::keyClick(p.ListBox_CmdType, Qt::Key_Down);
    QCOMPARE(p.cmdKind(), 0);
    QCOMPARE(p.ListBox_CmdType->currentRow(), 0);
    QVERIFY(p.GroupBox_MtrxSwtch->isVisible());
    QTest::keyClick(p.ListBox_CmdType, Qt::Key_Down);
    QCOMPARE(p.cmdKind(), 1);
    QVERIFY(p.GroupBox_CmdIOPort->isVisible());
    QCOMPARE(p.currentCmd(), QStringLiteral("*I1!"));
    // Leaving the list and coming back keeps highlight and group together.
    p.Edit_CmdStr->setFocus();
    p.ListBox_CmdType->setFocus(Qt::TabFocusReason);
    QCOMPARE(p.ListBox_CmdType->currentRow(), 1);
    QCOMPARE(p.cmdKind(), 1);
}

void TstControlPage::otherCommandEnablesSendWhenNotEmpty() {
    ControlPage &p = *m_page;
    chooseKind(p, 6);
    QVERIFY(p.currentCmd().isEmpty());
    QVERIFY(!p.Button_Send->isEnabled());
    type(p.Edit_CMD, QStringLiteral("  abc #13 "));
    QCOMPARE(p.currentCmd(), QStringLiteral("abc #13"));
    QVERIFY(p.Button_Send->isEnabled());
    type(p.Edit_CMD, QStringLiteral("   "));
    QVERIFY(!p.Button_Send->isEnabled());
    QVERIFY(p.Edit_CmdHexStr->text().isEmpty());
}

void TstControlPage::multiSwitchControlCharactersShowAsEscapes() {
    ControlPage &p = *m_page;
    chooseKind(p, 4);
    type(p.Edit_CMDBin, QStringLiteral("0 1"));
    QCOMPARE(p.currentCmd(), QString::fromUtf16(u"*\u0000\u0001#", 4));
    QCOMPARE(p.Edit_CmdStr->text(), QStringLiteral("*#000#001#"));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("2A 00 01 23"));
    type(p.Edit_CMDBin, QStringLiteral("0 0 1"));
    QCOMPARE(p.Edit_CmdStr->text(), QStringLiteral("*#000#000#"));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("2A 00 00 23"));
    // Port 35 is a '#': the hex field shows the one '#' that leaves, not the escape's two.
    p.setPortCounts(64, 64);
    type(p.Edit_CMDBin, QStringLiteral("35 2"));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("2A 23 02 23"));
    QCOMPARE(p.Edit_CmdStr->text(), QStringLiteral("*###002#"));
    type(p.Edit_CMDBin, QString());
    QVERIFY(!p.Button_Send->isEnabled());
    // A '#' address: the field keeps the escape, the hex field shows what the line gets.
    p.setDeviceIdText(QStringLiteral("#"));
    chooseKind(p, 0);
    QCOMPARE(p.Edit_CmdStr->text(), QStringLiteral("##01<01!"));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("23 30 31 3C 30 31 21"));
}

void TstControlPage::sentListShowsControlCharactersAsEscapes() {
    ControlPage &p = *m_page;
    p.appendSent(QString::fromUtf16(u"C\u0003\u0005\u000d#", 5));
    p.appendSent(QStringLiteral("A03<05!"));
    QCOMPARE(p.Memo_Send->toPlainText(), QStringLiteral("C#003#005#013#\nA03<05!"));
    // Both lists show their lines in the fixed-pitch font (taken with the first line).
    for (QPlainTextEdit *memo : {p.Memo_Send, p.Memo_Recv}) {
        QVERIFY(QFontInfo(memo->font()).fixedPitch());
        QCOMPARE(memo->font().pixelSize(), 16);
    }
    // The line typed back as a free command gives the same command.
    chooseKind(p, 6);
    type(p.Edit_CMD, p.Memo_Send->toPlainText().section(QLatin1Char('\n'), 0, 0));
    QCOMPARE(p.Edit_CmdHexStr->text(), QStringLiteral("43 03 05 0D 23"));
}

void TstControlPage::enterInTheCommandFieldSends() {
    ControlPage &p = *m_page;
    QSignalSpy sent(&p, &ControlPage::sendRequested);
    chooseKind(p, 6);
    p.Edit_CMD->setFocus();
    QTest::keyClick(p.Edit_CMD, Qt::Key_Return);
    QCOMPARE(sent.size(), 0); // nothing to send
    type(p.Edit_CMD, QStringLiteral("*?!"));
    QTest::keyClick(p.Edit_CMD, Qt::Key_Return);
    QTest::keyClick(p.Edit_CMD, Qt::Key_Enter);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("*?!"));
    QCOMPARE(sent.at(1).at(0).toString(), QStringLiteral("*?!"));
}

void TstControlPage::pollOutputGoesUpToTheInputCount() {
    ControlPage &p = *m_page;
    p.setPortCounts(16, 8);
    chooseKind(p, 3);
    QCOMPARE(p.SpinEdit_TPOutput->maximum(), 16);
    clickOption(p.RadioButton_TPoll_Port);
    typeNumber(p.SpinEdit_TPOutput, QStringLiteral("2"));
    type(p.Edit_TPInputs, QStringLiteral("1 2 x 3"));
    QCOMPARE(p.currentCmd(), QStringLiteral("*T2<1,2,3!"));
}

void TstControlPage::portMaximaWaitForTheNextKindSelection() {
    ControlPage &p = *m_page;
    p.setPortCounts(8, 8);
    chooseKind(p, 1);
    QCOMPARE(p.SpinEdit_InputPort->maximum(), 8);
    QCOMPARE(p.SpinEdit_OutputPort->maximum(), 8);
    p.setPortCounts(4, 2);
    QCOMPARE(p.SpinEdit_InputPort->maximum(), 8);
    QCOMPARE(p.SpinEdit_OutputPort->maximum(), 8);
    chooseKind(p, 1); // the same kind again copies the maxima
    QCOMPARE(p.SpinEdit_InputPort->maximum(), 4);
    QCOMPARE(p.SpinEdit_OutputPort->maximum(), 2);
}

void TstControlPage::relocationMaximaFollowTheClickedType() {
    ControlPage &p = *m_page;
    p.setPortCounts(4, 2);
    chooseKind(p, 5);
    QCOMPARE(p.SpinEdit_PortOriginal->maximum(), 256);
    QCOMPARE(p.SpinEdit_PortRedefine->maximum(), 256);
    typeNumber(p.SpinEdit_PortOriginal, QStringLiteral("3"));
    typeNumber(p.SpinEdit_PortRedefine, QStringLiteral("5"));
    QCOMPARE(p.currentCmd(), QStringLiteral("*&I3 5!"));
    clickOption(p.RadioButton_Inport);
    QCOMPARE(p.SpinEdit_PortOriginal->maximum(), 4);
    clickOption(p.RadioButton_Outport);
    QCOMPARE(p.SpinEdit_PortOriginal->maximum(), 2);
    QCOMPARE(p.SpinEdit_PortRedefine->maximum(), 2);
    QCOMPARE(p.SpinEdit_PortOriginal->value(), 3); // the value stays above the new maximum
    QCOMPARE(p.currentCmd(), QStringLiteral("*&O3 5!"));
}

void TstControlPage::modelChangeResetsValuesAboveTheNewMaximum() {
    ControlPage &p = *m_page;
    p.setPortCounts(8, 8);
    chooseKind(p, 0);
    typeNumber(p.SpinEdit_Output, QStringLiteral("5"));
    typeNumber(p.SpinEdit_Input, QStringLiteral("3"));
    p.setPortCounts(4, 2);
    QCOMPARE(p.SpinEdit_Output->value(), 1);
    QCOMPARE(p.SpinEdit_Output->maximum(), 2);
    QCOMPARE(p.SpinEdit_Input->value(), 3);
    QCOMPARE(p.currentCmd(), QStringLiteral("*01<03!"));
    // 128 inputs: input numbers take three digits at once; the output 5 has room again.
    p.setPortCounts(128, 16);
    QCOMPARE(p.currentCmd(), QStringLiteral("*05<003!"));
}

void TstControlPage::modelChangeBringsBackTheOperatorsValues() {
    // A model that shrinks the counts for a moment (one typed on the way to another) leaves the
    // operator's values to come back with the next model that has room for them.
    ControlPage &p = *m_page;
    p.setPortCounts(16, 16);
    chooseKind(p, 0);
    typeNumber(p.SpinEdit_Output, QStringLiteral("12"));
    typeNumber(p.SpinEdit_Input, QStringLiteral("9"));
    p.setPortCounts(16, 1);
    QCOMPARE(p.SpinEdit_Output->value(), 1);
    QCOMPARE(p.SpinEdit_Input->value(), 9);
    p.setPortCounts(16, 16);
    QCOMPARE(p.SpinEdit_Output->value(), 12);
    QCOMPARE(p.SpinEdit_Input->value(), 9);
    QCOMPARE(p.currentCmd(), QStringLiteral("*12<09!"));
    // A value the operator changes afterwards is the one kept from then on.
    typeNumber(p.SpinEdit_Output, QStringLiteral("3"));
    p.setPortCounts(2, 2);
    p.setPortCounts(16, 16);
    QCOMPARE(p.SpinEdit_Output->value(), 3);
    QCOMPARE(p.SpinEdit_Input->value(), 9);
}

void TstControlPage::deviceAddressChangesTheFirstCharacter() {
    ControlPage &p = *m_page;
    chooseKind(p, 0);
    p.setDeviceIdText(QStringLiteral(" b "));
    QCOMPARE(p.currentCmd(), QStringLiteral("b01<01!"));
    p.setDeviceIdText(QStringLiteral("  "));
    QCOMPARE(p.currentCmd(), QStringLiteral("01<01!"));
}

void TstControlPage::sendAnnouncesTheComposedCommand() {
    ControlPage &p = *m_page;
    QSignalSpy sent(&p, &ControlPage::sendRequested);
    chooseKind(p, 2);
    clickOption(p.RadioButton_PresetLoad);
    typeNumber(p.SpinEdit_PresetLoad, QStringLiteral("12"));
    QTest::mouseClick(p.Button_Send, Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("*PL12!"));
}

void TstControlPage::numberFieldKeepsTypedValuesAndStepsWithinRange() {
    ui::SpinEdit spin;
    spin.setRange(1, 8);
    spin.setValue(1);
    QLineEdit *edit = spin.findChild<QLineEdit *>();
    QTest::keyClicks(edit, QStringLiteral("x2"));
    QCOMPARE(edit->text(), QStringLiteral("12")); // letters are refused
    QTest::keyClicks(edit, QStringLiteral("34"));
    QCOMPARE(edit->text(), QStringLiteral("123")); // at most three digits
    QCOMPARE(spin.value(), 123);
    spin.setMaximum(2);
    QCOMPARE(spin.value(), 123); // a lower maximum leaves the value
    spin.stepBy(1);
    QCOMPARE(spin.value(), 2); // a step brings it into range
    spin.stepBy(-5);
    QCOMPARE(spin.value(), 1);
}

void TstControlPage::retranslateKeepsSelectionAndRunsNoHandler() {
    ControlPage &p = *m_page;
    chooseKind(p, 3);
    const QString command = p.currentCmd();
    QSignalSpy rows(p.ListBox_CmdType, &QListWidget::currentRowChanged);
    QSignalSpy selection(p.ListBox_CmdType, &QListWidget::itemSelectionChanged);
    p.retranslate(1);
    QCOMPARE(p.cmdKind(), 3);
    QCOMPARE(p.ListBox_CmdType->currentItem()->text(), settings::LangText(1, 15));
    QCOMPARE(rows.size(), 0);
    QCOMPARE(selection.size(), 0);
    QCOMPARE(p.currentCmd(), command);
    QCOMPARE(p.GroupBox_TPoll->title(), settings::LangText(1, 34));
    QCOMPARE(p.SpinEdit_TTime_Min->statusTip(), settings::LangText(1, 37));
    // The switch modes are the same in every language.
    QCOMPARE(p.ComboBox_SwitchMode->itemText(1), QStringLiteral("VGA/RGB"));
}

void TstControlPage::groupsMadeWhenChosenMatchGroupsMadeWithThePage() {
    // The window's page makes the groups of kinds 1 to 6 when one is first chosen, after the
    // start gave it the language, the port counts and the free command: it must then be the page
    // made whole at once, control by control, in the keyboard's order and in the stacking.
    ControlPage &whole = *m_page;
    ControlPage later(nullptr, ControlPage::KindGroups::WhenChosen);
    for (ControlPage *p : {&whole, &later}) {
        p->retranslate(1);
        p->setDeviceIdText(QStringLiteral("A"));
        p->setPortCounts(16, 8);
        p->setOtherCmd(QStringLiteral("xyz"));
    }
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QVERIFY(!later.GroupBox_Preset);
    QCOMPARE(later.otherCmd(), QStringLiteral("xyz"));
    chooseKind(later, 0);
    QCOMPARE(later.currentCmd(), QStringLiteral("A01<01!"));
    QVERIFY(!later.GroupBox_Preset); // the matrix switch needs none of them

    for (int kind = 1; kind < ControlPage::kKindCount; ++kind) {
        chooseKind(whole, kind);
        chooseKind(later, kind);
        QCOMPARE(later.currentCmd(), whole.currentCmd());
        for (QGroupBox *group : whole.findChildren<QGroupBox *>()) {
            QGroupBox *other = later.findChild<QGroupBox *>(group->objectName());
            QVERIFY2(other, qPrintable(group->objectName()));
            QVERIFY2(other->isVisible() == group->isVisible(), qPrintable(group->objectName()));
        }
    }
    QCOMPARE(later.otherCmd(), QStringLiteral("xyz"));

    for (QWidget *w : whole.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        QWidget *o = later.findChild<QWidget *>(name);
        QVERIFY2(o, qPrintable(name));
        QCOMPARE(o->geometry(), w->geometry());
        QCOMPARE(o->statusTip(), w->statusTip());
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            QCOMPARE(qobject_cast<QAbstractButton *>(o)->text(), button->text());
            QCOMPARE(qobject_cast<QAbstractButton *>(o)->isChecked(), button->isChecked());
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            QCOMPARE(qobject_cast<QLabel *>(o)->text(), label->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            QCOMPARE(qobject_cast<QGroupBox *>(o)->title(), group->title());
        } else if (auto *spin = qobject_cast<ui::SpinEdit *>(w)) {
            QCOMPARE(qobject_cast<ui::SpinEdit *>(o)->maximum(), spin->maximum());
            QCOMPARE(qobject_cast<ui::SpinEdit *>(o)->value(), spin->value());
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            QCOMPARE(qobject_cast<QLineEdit *>(o)->text(), edit->text());
        }
    }

    const auto tabOrder = [](ControlPage &p) {
        QStringList names;
        QWidget *w = p.ListBox_CmdType;
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
                names << w->objectName();
            w = w->nextInFocusChain();
        } while (w != p.ListBox_CmdType);
        return names;
    };
    QCOMPARE(tabOrder(later), tabOrder(whole));
    const auto stacking = [](ControlPage &p) {
        QStringList names;
        for (QObject *child : p.children())
            names << child->objectName();
        return names;
    };
    QCOMPARE(stacking(later), stacking(whole));
}

QTEST_MAIN(TstControlPage)
#include "tst_controlpage.moc"
