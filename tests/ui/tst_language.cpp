// Language switching: texts of every page, kept selections, page fonts and the window caption.
#include "settings/langtext.h"
#include "support/windowfixture.h"
#include "ui/aboutpage.h"
#include "ui/controlpage.h"
#include "ui/crosspointpage.h"
#include "ui/fonts.h"
#include "ui/setuppage.h"
#include "ui/uitexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QtTest>

using settings::LangText;
using testsupport::WindowFixture;

namespace {

QList<QWidget *> tabPages(const ui::TForm1 &w) {
    return {w.TabSheet_VuduDoro, w.TabSheet_VuduDoroBtn, w.TabSheet_Model, w.TabSheet_Param,
            w.TabSheet_About};
}

} // namespace

class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void switchKeepsKindSelectionAndCommand();
    void everySwitchSetsTheTextsOfThatLanguage_data();
    void everySwitchSetsTheTextsOfThatLanguage();
    void switchRebuildsTheCrosspointPanelKeepingItsMode();
    void traditionalKeepsThePreviousPageFace_data();
    void traditionalKeepsThePreviousPageFace();
    void pageFacesMapToInstalledFamilies();
    void damagedStoredLanguageStartsInEnglish();
    void qtsOwnTextsFollowTheLanguage();
    void aboutTextIsInPlaceWhenItsPageIsShown();
    void everyWindowTextIsInEveryLanguage();
};

// Builds the window in English, picks the first command kind and switch mode 3, then switches to
// Simplified Chinese. Row 0, switch mode 3 and the composed command must all survive the switch.
// Only the list's text changes, and it becomes the Simplified name of the same kind.
void TstLanguage::switchKeepsKindSelectionAndCommand() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    ui::ControlPage *control = w.controlPage();
    control->ListBox_CmdType->setCurrentRow(0);
    control->ComboBox_SwitchMode->setCurrentIndex(3);
    const QString command = control->currentCmd();
    QCOMPARE(command, QStringLiteral("C01{01!"));
    QCOMPARE(control->ListBox_CmdType->currentItem()->text(), QStringLiteral("Matrix Switch"));

    // Choosing a language in the box also writes it back into the fixture's stored data, so the
    // next run would start in that language.
    w.ComboBox_Language->setCurrentIndex(1);
    QCOMPARE(f.data().Language, qint8(1));
    QCOMPARE(control->ListBox_CmdType->currentRow(), 0);
    QCOMPARE(control->ListBox_CmdType->currentItem()->text(), QStringLiteral("矩阵切换"));
    QCOMPARE(control->currentCmd(), command);
    QCOMPARE(control->Edit_CmdStr->text(), command);
    QCOMPARE(control->ComboBox_SwitchMode->currentText(), QStringLiteral("Audio"));
    QVERIFY(control->GroupBox_MtrxSwtch->isVisible());
}

// The three rows form a cycle (0 to 1, 1 to 2, 2 to 0), so each language is a target once and each
// start language is left once.
void TstLanguage::everySwitchSetsTheTextsOfThatLanguage_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("English to Simplified") << 0 << 1;
    QTest::newRow("Simplified to Traditional") << 1 << 2;
    QTest::newRow("Traditional to English") << 2 << 0;
}

void TstLanguage::everySwitchSetsTheTextsOfThatLanguage() {
    QFETCH(int, from);
    QFETCH(int, to);
    WindowFixture f;
    f.data().Language = static_cast<qint8>(from);
    ui::TForm1 &w = f.create();
    w.ComboBox_Language->setCurrentIndex(to);

    // Tab caption i is language-table entry i, which is why the page loop can index LangText
    // directly.
    for (int page = 0; page < ui::TForm1::kPageCount; ++page)
        QCOMPARE(w.PageControl1->tabText(page), LangText(to, page));
    QCOMPARE(w.controlPage()->GroupBox_CmdType->statusTip(), LangText(to, 11));
    QCOMPARE(w.controlPage()->ListBox_CmdType->item(6)->text(), LangText(to, 18));
    QCOMPARE(w.controlPage()->Label_PortRedefine->text(), LangText(to, 76));
    QCOMPARE(w.setupPage()->Label_ServerAddr->text(), LangText(to, 147));
    QCOMPARE(w.setupPage()->Button_SetID->statusTip(), LangText(to, 154));

    // The caption and the About page name the product and what it is; the About text has
    // seven lines.
    ui::AboutPage *about = w.aboutPage();
    // The caption is the fixed product name, an en dash, then entry 161 of the new language. The
    // version label joins entries 161 and 162 with two spaces.
    QCOMPARE(w.windowTitle(), QStringLiteral("VuduDoro \u2013 ") + LangText(to, 161));
    QCOMPARE(about->Label_AboutTitle->text(), QStringLiteral("VuduDoro"));
    QCOMPARE(about->Label_AboutVer->text(), LangText(to, 161) + "  " + LangText(to, 162));
    QCOMPARE(about->Memo_About->statusTip(), LangText(to, 163));
    QTextDocument *text = about->Memo_About->document();
    // The About memo has seven blocks: entry 164 first, then six empty lines, which the loop below
    // checks one by one.
    QCOMPARE(text->blockCount(), 7);
    QCOMPARE(text->firstBlock().text(), LangText(to, 164));
    for (QTextBlock b = text->firstBlock().next(); b.isValid(); b = b.next())
        QVERIFY(b.text().isEmpty());

    // Fixed in every language.
    QCOMPARE(w.ComboBox_Language->itemText(2), QStringLiteral("Chinese Traditional"));
    // The language label and the first matrix model name stay the same in every language.
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_Language"))->text(),
             QStringLiteral("Language: "));
    QCOMPARE(w.setupPage()->ComboBox_MtrxKind->itemText(0), QStringLiteral("VGA-4x2"));
}

void TstLanguage::switchRebuildsTheCrosspointPanelKeepingItsMode() {
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    ui::CrosspointPage *panel = w.crosspointPage();
    // Page 1 is shown and events are processed so the crosspoint panel is built before the hover
    // at (5, 5) sets a hover column.
    panel->ComboBox_BS_SwitchMode->setCurrentIndex(3);
    w.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Hover a cell, then switch: the rebuild clears the hover frame.
    panel->Image_BSMouseMove(QPoint(5, 5));
    QVERIFY(panel->panelState().hoverCol != 0);
    // The language switch rebuilds the panel. The hover column drops back to 0, switch mode 3 is
    // kept, and the combo shows Simplified entries 82 and 83.
    w.ComboBox_Language->setCurrentIndex(1);
    QCOMPARE(panel->panelState().hoverCol, 0);
    QCOMPARE(panel->ComboBox_BS_SwitchMode->currentIndex(), 3);
    QCOMPARE(panel->panelState().switchMode, 3);
    QCOMPARE(panel->ComboBox_BS_SwitchMode->currentText(), LangText(1, 82));
    QCOMPARE(panel->ComboBox_BS_SwitchMode->statusTip(), LangText(1, 83));
}

// Traditional keeps the face of the language it came from: "宋体" after Simplified, "MS Sans Serif"
// after English.
void TstLanguage::traditionalKeepsThePreviousPageFace_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("face");
    QTest::newRow("after Simplified") << 1 << QStringLiteral("宋体");
    QTest::newRow("after English") << 0 << QStringLiteral("MS Sans Serif");
}

void TstLanguage::traditionalKeepsThePreviousPageFace() {
    QFETCH(int, from);
    QFETCH(QString, face);
    WindowFixture f;
    f.data().Language = static_cast<qint8>(from);
    ui::TForm1 &w = f.create();
    w.ComboBox_Language->setCurrentIndex(2);
    // FaceOf gives the design face kept on each page. The page's actual font family is that face
    // after ResolveFace.
    for (QWidget *page : tabPages(w)) {
        QCOMPARE(ui::FaceOf(page), face);
        QCOMPARE(page->font().family(), ui::ResolveFace(face));
    }
    // The controls that use their page's font follow it.
    QCOMPARE(w.controlPage()->Button_Send->font().family(), ui::ResolveFace(face));
}

// Each design face must resolve to an installed family, and the two Chinese faces must have a
// glyph for "矩". A font lacking it would show empty boxes on a Chinese page.
void TstLanguage::pageFacesMapToInstalledFamilies() {
    // Each design face resolves to a family this machine has, and Chinese text has glyphs.
    for (const QString &face : {QStringLiteral("MS Sans Serif"), QStringLiteral("宋体"),
                                QStringLiteral("黑体"), QStringLiteral("Courier New")}) {
        const QString family = ui::ResolveFace(face);
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(face));
    }
    for (const QString &face : {QStringLiteral("宋体"), QStringLiteral("黑体")}) {
        const QFontMetrics metrics(ui::FaceFont(face, 12));
        QVERIFY2(metrics.inFontUcs4(U'矩'), qPrintable(face));
    }
    // The monospace font at size 16 must be fixed pitch according to QFontInfo.
    QVERIFY(QFontInfo(ui::MonospaceFont(16)).fixedPitch());
}

// A stored language of 7 is outside 0 to 2. The window starts in English, rewrites the stored
// value to 0 and shows no box.
void TstLanguage::damagedStoredLanguageStartsInEnglish() {
    WindowFixture f;
    f.data().Language = 7;
    ui::TForm1 &w = f.create();
    QCOMPARE(w.ComboBox_Language->currentIndex(), 0);
    QCOMPARE(f.data().Language, qint8(0));
    QCOMPARE(w.windowTitle(), ui::WindowCaption(0));
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TstLanguage::everyWindowTextIsInEveryLanguage() {
    // The window's own texts (those the language table does not hold): none missing, none left
    // in English in a Chinese window.
    for (int id = 0; id <= int(ui::kLastUiText); ++id) {
        const auto text = static_cast<ui::UiText>(id);
        const QString english = ui::UiTextOf(0, text);
        QVERIFY2(!english.isEmpty(), qPrintable(QString::number(id)));
        for (int language = 1; language <= 2; ++language) {
            const QString translated = ui::UiTextOf(language, text);
            QVERIFY2(!translated.isEmpty() && translated != english, qPrintable(english));
            // The same placeholders, so an argument never goes missing.
            for (const char *mark : {"%1", "%2"})
                QCOMPARE(translated.contains(QLatin1String(mark)),
                         english.contains(QLatin1String(mark)));
        }
    }
}

// QtTest runs the slots in their declared order, so the slot defined below this macro still runs.
QTEST_MAIN(TstLanguage)
void TstLanguage::qtsOwnTextsFollowTheLanguage() {
    // The buttons of the message boxes and the file dialogs are Qt's texts.
    const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
    WindowFixture f;
    f.data().Language = 0;
    ui::TForm1 &w = f.create();
    QCOMPARE(yes(), QStringLiteral("&Yes"));
    w.ComboBox_Language->setCurrentIndex(1);
    const QString simplified = yes();
    w.ComboBox_Language->setCurrentIndex(2);
    const QString traditional = yes();
    w.ComboBox_Language->setCurrentIndex(0);
    QCOMPARE(yes(), QStringLiteral("&Yes"));
    QVERIFY2(simplified.contains(QStringLiteral("是")), qPrintable(simplified));
    QVERIFY2(traditional.contains(QStringLiteral("是")), qPrintable(traditional));
}

// The About text is laid out only when its page is shown (looked up here without aboutPage(),
// which would put it in place): the language chosen meanwhile is the one shown, and a switch
// while the page is shown changes it at once.
void TstLanguage::aboutTextIsInPlaceWhenItsPageIsShown() {
    WindowFixture f;
    f.data().Language = 1;
    ui::TForm1 &w = f.create();
    // The memo is found by object name instead of through aboutPage(), so looking it up does not
    // lay the text out early.
    auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo_About"));
    QVERIFY(memo);
    QVERIFY(!memo->isVisible());
    // The language changes from Simplified to English while the About page is still hidden. When
    // the page is shown it must carry the English entry 164 in seven blocks.
    w.ComboBox_Language->setCurrentIndex(0);

    w.PageControl1->setCurrentWidget(w.TabSheet_About);
    QVERIFY(memo->isVisible());
    QCOMPARE(memo->document()->blockCount(), 7);
    QCOMPARE(memo->document()->firstBlock().text(), LangText(0, 164));

    // With the page shown, a switch to Traditional replaces the first line at once, without
    // showing the page again.
    w.ComboBox_Language->setCurrentIndex(2);
    QCOMPARE(memo->document()->firstBlock().text(), LangText(2, 164));
}

#include "tst_language.moc"
