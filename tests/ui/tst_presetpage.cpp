/*
 * Widget tests for the preset page: layout and texts per language, grid and editor states,
 * opening, saving and reopening files, sending presets through a recording command sink, and the
 * automatic schedule. A Fixture builds one page around its own sink and settings, plus a device
 * address read through a lambda. It swaps every dialog for a lambda that counts calls and returns
 * an answer the test set beforehand. Tests find the page's controls by object name, then read
 * results from the table model, the sink's recorded lines and the fixture's logs. Schedule tests
 * install a fake clock and timers so that time moves only when a test advances it.
 */
#include "presets/preseteditor.h"
#include "presets/presetfile.h"
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "support/fakescheduleclock.h"
#include "support/recordingcommandsink.h"
#include "ui/fonts.h"
#include "ui/messageboxes.h"
#include "ui/presetpage.h"
#include "util/encoding.h"
#include "util/error.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {

using presets::PresetRow;

// Row 1 has a time of day and a duration in seconds (the editor shows hour 8, minute 0, seconds
// 300), row 2 has no timing at all, and row 3 has only a duration.
const QList<PresetRow> kThreeRows = {
    {QStringLiteral("Morning"), QStringLiteral("1 1 2 2<"), QStringLiteral("Timer:8:00 ContT:300")},
    {QStringLiteral("Lectern"), QStringLiteral("3 5"), QString()},
    {QStringLiteral("Evening"), QStringLiteral("40 3 5 6"), QStringLiteral("ContT:60")},
};

// A preset file of `rows` in English, as the program writes it.
void writePresetFile(const QString &path, const QList<PresetRow> &rows) {
    QFile file(path);
    // qFatal stops the whole run, since a test whose file could not be written has nothing left to
    // check.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // Two comment lines head the file. Each row then adds a blank line, a "Preset: " line with the
    // name, the switch line and the timing line, all in UTF-8 and ended by CR LF. An empty timing
    // therefore leaves an empty line.
    QByteArray bytes =
        "//This is Matrix preset file, DON'T modify this file!\r\n//Save time: x\r\n";
    for (const PresetRow &row : rows)
        bytes += "\r\nPreset: " + row.Name.toUtf8() + "\r\n" + row.Switch.toUtf8() + "\r\n" +
                 row.Timing.toUtf8() + "\r\n";
    file.write(bytes);
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so tests can compare contents without
    // checking the open first.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One page with its collaborators; the dialogs answer from the fields below.
struct Fixture {
    // Each hook records what the page asked and returns the answer field the test set, so no real
    // window opens and nothing blocks the test.
    Fixture() {
        page.setOpenFileDialog([this](QWidget *) {
            ++openDialogs;
            return openAnswer;
        });
        page.setSaveFileDialog([this](QWidget *, const QString &suggested) {
            ++saveDialogs;
            suggestedNames << suggested;
            return saveAnswer;
        });
        page.setMessage([this](QWidget *, const QString &text, const QString &title) {
            messages << title + QStringLiteral(" | ") + text;
        });
        page.setOverwriteQuestion([this](QWidget *, const QString &text, const QString &title) {
            questions.append({text, title});
            return overwriteAnswer;
        });
        page.setUnsavedQuestion([this](QWidget *, const QString &text, const QString &title) {
            unsavedQuestions.append({text, title});
            return unsavedAnswer;
        });
    }
    // The page loaded with `rows` from a file of the temporary folder.
    void load(const QList<PresetRow> &rows) {
        // The same list.zqm is rewritten on each call, so loading twice keeps the page's file name
        // unchanged.
        const QString path = dir.filePath(QStringLiteral("list.zqm"));
        writePresetFile(path, rows);
        page.LoadPresetFile(path);
    }
    QStringList names() {
        QStringList out;
        for (const PresetRow &row : page.table().rows())
            out << row.Name;
        return out;
    }
    // The view's indexes count from 0 while the page's table rows count from 1; these helpers
    // convert, so tests speak in the page's row numbers.
    int gridRow() { return grid()->currentIndex().row() + 1; }
    bool gridRowSelected(int row) {
        return grid()->selectionModel()->isRowSelected(row - 1, QModelIndex());
    }
    QTableView *grid() { return control<QTableView>("StringGrid1"); }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(name); }
    QSpinBox *spin(const char *name) { return control<QSpinBox>(name); }
    QCheckBox *check(const char *name) { return control<QCheckBox>(name); }
    // Clicks a data row's name cell in the grid as the user would.
    void clickRow(int row) {
        QTableView *view = grid();
        // Column 1 is the name cell; column 0 holds the row number.
        const QRect cell = view->visualRect(page.table().index(row - 1, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The editor's enabled states: fields, Edit, Update, Up, Down.
    QString states() {
        const auto on = [](QWidget *w) { return w->isEnabled() ? '1' : '0'; };
        QString fields;
        for (const char *name :
             {"Label_ModelName", "Edit_ModelName", "Label_ModelMtrx", "Edit_ModelMtrx",
              "Label_ModelTimer", "CheckBox_ModelTimer", "SpinEdit_ModelTimer_Hour",
              "Label_ModelTimer_Hour", "SpinEdit_ModelTimer_Minute", "Label_ModelTimer_Minute",
              "CheckBox_ModelLastTime", "SpinEdit_ModelTimer_Sec", "Label_ModelTimer_Sec"})
            fields += on(control<QWidget>(name));
        // All thirteen editor fields must share one enabled state, checked against a string of the
        // first state repeated. Otherwise the per-field string is returned so a mismatch shows
        // which control broke the rule. A match gives, for example, "fields 0 edit 1 update 0 up 0
        // down 0".
        if (fields != QString(fields.size(), fields.at(0)))
            return QStringLiteral("mixed fields ") + fields;
        return QStringLiteral("fields %1 edit %2 update %3 up %4 down %5")
            .arg(fields.at(0))
            .arg(on(button("Button_Model_Modify")))
            .arg(on(button("Button_Model_Update")))
            .arg(on(button("Button_Model_Up")))
            .arg(on(button("Button_Model_Down")));
    }

    template <typename T> T *control(const char *name) {
        T *widget = page.findChild<T *>(QLatin1String(name));
        // A renamed or missing control stops the run with its name instead of a null-pointer crash
        // later.
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    // Members are built in declaration order, so sink, data and deviceId exist before page takes
    // them. The page is destroyed before any of them.
    QTemporaryDir dir;
    RecordingCommandSink sink;
    settings::SystemData data;
    QString deviceId = QStringLiteral("*");
    // The lambda reads deviceId at each call, so a test can change the address between two
    // switches.
    ui::PresetPage page{sink, [this] { return deviceId; }, data};
    QString openAnswer;
    QString saveAnswer;
    bool overwriteAnswer = false;
    int openDialogs = 0;
    int saveDialogs = 0;
    QStringList suggestedNames;
    QStringList messages;
    QList<QPair<QString, QString>> questions;
    // Left at their defaults, the questions answer Cancel for unsaved changes and no to
    // overwriting.
    ui::PresetPage::Unsaved unsavedAnswer = ui::PresetPage::Unsaved::Cancel;
    QList<QPair<QString, QString>> unsavedQuestions;
};

QString fixture(const char *name) {
    // TEST_DATA_DIR must be a string literal, since it is joined to "/presets/" by literal
    // concatenation.
    return QStringLiteral(TEST_DATA_DIR "/presets/") + QLatin1String(name);
}

} // namespace

// Each private slot is one test; slots ending in _data supply the rows for the slot of the same
// name.
class TestPresetPage : public QObject {
    Q_OBJECT
private slots:
    void controlsSitAtTheirDesignPlaces_data();
    void controlsSitAtTheirDesignPlaces();
    void panelIsCentredOrPinned_data();
    void panelIsCentredOrPinned();
    void textsAndHintsFollowTheLanguage_data();
    void textsAndHintsFollowTheLanguage();
    void everyTextFitsItsControl_data();
    void everyTextFitsItsControl();
    void aTextChangedWhileHiddenIsFittedWhenShown();
    void editorTextsKeepTheirSizeInsideAWholeFrame_data();
    void editorTextsKeepTheirSizeInsideAWholeFrame();

    void startsWithOneEmptyRowNotEditing();
    void loadingAFileShowsRowOne();
    void appendAddsARowAndEditsIt();
    void editAndUpdateWriteTheEditorIntoTheRow_data();
    void editAndUpdateWriteTheEditorIntoTheRow();
    void pickingARowWhileEditingRetargetsUpdate();
    void keyboardMovesSelectTheRow();
    void deleteKeepsThePositionOrStepsBack();
    void moveUpAndDownSwapAndFollow();
    void gridCellsCannotBeEditedInPlace();
    void gridShowsNoTooltips();
    void openLoadsTheChosenFileOrNothing();
    void openOfAnUnreadableFileIsReportedAndChangesNothing();
    void saveAsksBeforeOverwriting_data();
    void saveAsksBeforeOverwriting();
    void saveFailureIsReportedAndKeepsTheFileName();
    void builtInDialogsAskAsSpecified();
    void switchPresetSendsTheStoredRow();
    void presetsOutsideTheSwitcherAreRefusedWithTheirPort();
    void scheduledPresetOutsideTheSwitcherIsToldInTheStatusLine();
    void scheduleBoxStartsAndStopsTheSchedule();
    void retranslateKeepsTheStateAndRunsNoHandlers();
    void unsavedEditsAskBeforeTheListIsReplaced_data();
    void unsavedEditsAskBeforeTheListIsReplaced();
    void reopenReadsTheFileAgainInTheChosenCharset();
    void statusTellsWhatTheLoadAndSaveDidInTheLanguage();
};

void TestPresetPage::controlsSitAtTheirDesignPlaces_data() {
    QTest::addColumn<QRect>("geometry");
    // The data tag of each row is the control's object name, which the test reads back through
    // currentDataTag.
    const struct {
        const char *name;
        QRect rect;
    } rows[] = {
        {"Label_PresetFName", {9, 11, 104, 20}},
        {"Label_FileNameModel", {120, 13, 561, 16}},
        {"StringGrid1", {8, 40, 668, 238}},
        {"Button_OpenModel", {8, 318, 113, 25}},
        {"Button_SaveModel", {8, 350, 113, 25}},
        {"Button_Model_Up", {144, 318, 57, 25}},
        {"Button_Model_Down", {144, 350, 57, 25}},
        {"Button_Model_Modify", {216, 318, 57, 25}},
        {"Button_Model_Update", {216, 350, 57, 25}},
        {"Button_Model_Ins", {288, 318, 57, 25}},
        {"Button_Model_Del", {288, 350, 57, 25}},
        {"Button_ModelSwitch", {216, 382, 129, 25}},
        {"CheckBox_AutoSchedule", {13, 387, 204, 17}},
        {"Bevel3", {355, 282, 332, 134}},
        {"Label_ModelName", {357, 291, 96, 20}},
        {"Edit_ModelName", {456, 288, 222, 24}},
        {"Label_ModelMtrx", {357, 317, 96, 20}},
        {"Edit_ModelMtrx", {456, 314, 222, 24}},
        {"Label_ModelTimer", {357, 343, 96, 20}},
        {"CheckBox_ModelTimer", {456, 345, 222, 17}},
        {"SpinEdit_ModelTimer_Hour", {474, 366, 40, 22}},
        {"Label_ModelTimer_Hour", {516, 369, 36, 16}},
        {"SpinEdit_ModelTimer_Minute", {556, 366, 40, 22}},
        {"Label_ModelTimer_Minute", {598, 369, 36, 16}},
        {"CheckBox_ModelLastTime", {456, 392, 144, 17}},
        {"SpinEdit_ModelTimer_Sec", {602, 389, 55, 22}},
        {"Label_ModelTimer_Sec", {659, 392, 26, 16}},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.rect;
}

void TestPresetPage::controlsSitAtTheirDesignPlaces() {
    Fixture f;
    QWidget *panel = f.control<QWidget>("Panel_Model");
    QCOMPARE(panel->size(), QSize(690, 420));
    QWidget *widget = f.control<QWidget>(QTest::currentDataTag());
    // Each control must be a direct child of the panel, so its rectangle is in panel coordinates,
    // not page coordinates.
    QCOMPARE(widget->parentWidget(), panel);
    QFETCH(QRect, geometry);
    QCOMPARE(widget->geometry(), geometry);
}

void TestPresetPage::panelIsCentredOrPinned_data() {
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<QRect>("panelGeometry");
    // A larger page centres the panel: (800 - 690) / 2 = 55 and (500 - 420) / 2 = 40. A smaller
    // page pins it at 0,0 at the page's size.
    QTest::newRow("larger page") << QSize(800, 500) << QRect(55, 40, 690, 420);
    QTest::newRow("smaller page") << QSize(600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("exact") << QSize(690, 420) << QRect(0, 0, 690, 420);
}

void TestPresetPage::panelIsCentredOrPinned() {
    QFETCH(QSize, pageSize);
    QFETCH(QRect, panelGeometry);
    Fixture f;
    f.page.resize(pageSize);
    f.page.show();
    // QTRY_COMPARE keeps processing events until the geometry matches or a timeout passes, so
    // placement made while handling the show and resize is seen.
    QTRY_COMPARE(f.page.panel()->geometry(), panelGeometry);
}

void TestPresetPage::textsAndHintsFollowTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("Chinese Simplified") << 1;
    QTest::newRow("Chinese Traditional") << 2;
}

void TestPresetPage::textsAndHintsFollowTheLanguage() {
    QFETCH(int, language);
    Fixture f;
    // Start from another language so that every text really changes.
    f.page.retranslate((language + 1) % 3);
    f.page.retranslate(language);
    // textRow gives the expected text and hintRow the expected status tip; -1 means no text is
    // checked or the status tip must be empty. Every hint goes to the status tip, so each tooltip
    // must stay empty.
    const auto row = [language](int r) { return settings::LangText(language, r); };
    const struct {
        const char *name;
        int textRow;
        int hintRow;
    } rows[] = {
        {"Label_PresetFName", 92, -1},
        {"Label_FileNameModel", -1, 93},
        {"StringGrid1", -1, 97},
        {"Button_OpenModel", 98, 99},
        {"Button_SaveModel", 100, 101},
        {"Button_Model_Up", 102, 103},
        {"Button_Model_Down", 104, 105},
        {"Button_Model_Modify", 106, 107},
        {"Button_Model_Update", 108, 109},
        {"Button_Model_Ins", 110, 111},
        {"Button_Model_Del", 112, 113},
        {"Button_ModelSwitch", 114, 115},
        {"CheckBox_AutoSchedule", 116, 117},
        {"Label_ModelName", 118, -1},
        {"Edit_ModelName", -1, 119},
        {"Label_ModelMtrx", 120, -1},
        {"Edit_ModelMtrx", -1, 121},
        {"Label_ModelTimer", 122, -1},
        {"CheckBox_ModelTimer", 123, 124},
        {"Label_ModelTimer_Hour", 125, -1},
        {"Label_ModelTimer_Minute", 126, -1},
        {"CheckBox_ModelLastTime", 127, 128},
        {"Label_ModelTimer_Sec", 129, -1},
    };
    for (const auto &r : rows) {
        QWidget *widget = f.control<QWidget>(r.name);
        if (r.textRow >= 0)
            QCOMPARE(widget->property("text").toString(), row(r.textRow));
        QCOMPARE(widget->statusTip(), r.hintRow >= 0 ? row(r.hintRow) : QString());
        QVERIFY2(widget->toolTip().isEmpty(), r.name);
    }
    QAbstractItemModel *model = f.control<QTableView>("StringGrid1")->model();
    QVERIFY(model);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString());
    // Header columns 1 to 3 take rows 94 to 96; column 0, the row numbers, has no header.
    for (int column = 1; column <= 3; ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), row(93 + column));
}

void TestPresetPage::everyTextFitsItsControl_data() {
    // Each language is crossed with both faces, giving 2 × kLanguageCount rows.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("face");
    // Chinese Traditional has no face of its own and keeps the one shown before.
    for (const QString &face : {QStringLiteral("MS Sans Serif"), QStringLiteral("宋体")}) {
        for (int language = 0; language < settings::kLanguageCount; ++language)
            QTest::addRow("language %d, %s", language, qPrintable(face)) << language << face;
    }
}

void TestPresetPage::everyTextFitsItsControl() {
    QFETCH(int, language);
    QFETCH(QString, face);
    // The tab page as the window sets it up; the page takes its face from there.
    QWidget tab;
    tab.setFont(ui::FaceFont(QStringLiteral("MS Sans Serif"), ui::kPageFontPixels));
    ui::SetFace(&tab, face);
    Fixture f;
    f.page.setParent(&tab);
    f.page.retranslate(language);
    f.page.resize(690, 420);
    tab.show();
    // Each spin box's maximum, written as digits, is the widest value it shows and must fit its
    // line edit's content area.
    for (QSpinBox *spin : f.page.panel()->findChildren<QSpinBox *>()) {
        const QLineEdit *edit = spin->findChild<QLineEdit *>();
        const QString widest = QString::number(spin->maximum());
        QVERIFY2(edit->fontMetrics().horizontalAdvance(widest) <= edit->contentsRect().width(),
                 qPrintable(spin->objectName()));
    }
    for (QWidget *widget : f.page.panel()->findChildren<QWidget *>()) {
        const QString text = widget->property("text").toString();
        // Controls without text, editors and unnamed children (the inner parts of other widgets)
        // are not measured.
        if (text.isEmpty() || qobject_cast<QLineEdit *>(widget) ||
            qobject_cast<QAbstractSpinBox *>(widget) || widget->objectName().isEmpty())
            continue;
        int needed = widget->fontMetrics().horizontalAdvance(text);
        // A check box's size hint includes its indicator. A push button gets 6 extra pixels for
        // its frame.
        if (qobject_cast<QCheckBox *>(widget))
            needed = widget->sizeHint().width();
        else if (qobject_cast<QPushButton *>(widget))
            needed += 6;
        QVERIFY2(needed <= widget->width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4")
                                                           .arg(widget->objectName(), text)
                                                           .arg(needed)
                                                           .arg(widget->width())));
        QVERIFY2(widget->fontMetrics().height() <= widget->height(),
                 qPrintable(widget->objectName()));
    }
}

void TestPresetPage::aTextChangedWhileHiddenIsFittedWhenShown() {
    // The page behind another tab fits its texts only once it is shown: a button made too narrow
    // for its text in the design face gets a condensed or smaller one by then.
    QWidget tab;
    tab.setFont(ui::FaceFont(QStringLiteral("MS Sans Serif"), ui::kPageFontPixels));
    Fixture f;
    f.page.setParent(&tab);
    f.page.resize(690, 420);
    auto *button = f.control<QPushButton>("Button_OpenModel");
    // The width comes from the button's font before retranslate and before show. The final check
    // measures with whatever font the button holds once the tab is shown.
    button->resize(button->fontMetrics().horizontalAdvance(QStringLiteral("Open preset")) + 8, 25);
    f.page.retranslate(0);
    tab.show();
    QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
             qPrintable(button->text()));
}

void TestPresetPage::editorTextsKeepTheirSizeInsideAWholeFrame_data() {
    // Same language and face rows as everyTextFitsItsControl.
    everyTextFitsItsControl_data();
}

void TestPresetPage::editorTextsKeepTheirSizeInsideAWholeFrame() {
    QFETCH(int, language);
    QFETCH(QString, face);
    QWidget tab;
    tab.setFont(ui::FaceFont(QStringLiteral("MS Sans Serif"), ui::kPageFontPixels));
    ui::SetFace(&tab, face);
    Fixture f;
    f.page.setParent(&tab);
    f.page.retranslate(language);
    f.page.resize(690, 420);
    tab.show();
    // Bevel3 is the frame drawn around the editor controls.
    const QRect frame = f.control<QWidget>("Bevel3")->geometry();
    // The whole frame, right and bottom edges included, lies on the panel.
    QVERIFY(f.page.panel()->rect().contains(frame));
    const char *const editor[] = {
        "Label_ModelName",          "Edit_ModelName",         "Label_ModelMtrx",
        "Edit_ModelMtrx",           "Label_ModelTimer",       "CheckBox_ModelTimer",
        "SpinEdit_ModelTimer_Hour", "Label_ModelTimer_Hour",  "SpinEdit_ModelTimer_Minute",
        "Label_ModelTimer_Minute",  "CheckBox_ModelLastTime", "SpinEdit_ModelTimer_Sec",
        "Label_ModelTimer_Sec"};
    QList<QWidget *> widgets;
    for (const char *name : editor)
        widgets << f.control<QWidget>(name);
    for (QWidget *w : std::as_const(widgets)) {
        // Inside the frame's edges, and no text made smaller or narrower to fit.
        QVERIFY2(frame.adjusted(2, 2, -2, -2).contains(w->geometry()), qPrintable(w->objectName()));
        // Line edits and spin boxes are skipped for the font checks; labels and check boxes must
        // keep kPageFontPixels and an unchanged stretch.
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w))
            continue;
        QCOMPARE(w->font().pixelSize(), ui::kPageFontPixels);
        QVERIFY2(w->font().stretch() == QFont::AnyStretch ||
                     w->font().stretch() == QFont::Unstretched,
                 qPrintable(w->objectName()));
    }
    // Neighbours never touch: two pixels at least between any two controls.
    for (QWidget *a : std::as_const(widgets)) {
        for (QWidget *b : std::as_const(widgets)) {
            if (a != b)
                QVERIFY2(!a->geometry().adjusted(-1, -1, 1, 1).intersects(b->geometry()),
                         qPrintable(a->objectName() + QLatin1Char(' ') + b->objectName()));
        }
    }
}

void TestPresetPage::startsWithOneEmptyRowNotEditing() {
    Fixture f;
    // A new page holds one empty row, current and selected. Editing is off, so only Edit is
    // enabled; Up and Down stay off with a single row. The spin boxes start at 10, 30 and 300.
    QCOMPARE(f.page.table().count(), 1);
    QCOMPARE(f.gridRow(), 1);
    QVERIFY(f.gridRowSelected(1));
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 0 down 0"));
    QVERIFY(!f.check("CheckBox_AutoSchedule")->isChecked());
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Hour")->value(), 10);
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Minute")->value(), 30);
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Sec")->value(), 300);

    // A missing file is no error: one empty row, and its name becomes the current file.
    const QString missing = f.dir.filePath(QStringLiteral("VuduDoro.ZQM"));
    f.page.LoadPresetFile(missing);
    QCOMPARE(f.page.table().count(), 1);
    QCOMPARE(f.page.presetFileName(), missing);
    QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(), missing);
}

void TestPresetPage::loadingAFileShowsRowOne() {
    Fixture f;
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    // Row 3 in editing mode is the state the second load must clear.
    f.clickRow(3);
    f.button("Button_Model_Modify")->click();
    // Loading again: row 1 current, editing off, whatever was before.
    f.load(kThreeRows);
    QCOMPARE(f.names(), QStringList({"Morning", "Lectern", "Evening"}));
    QCOMPARE(f.gridRow(), 1);
    QVERIFY(f.gridRowSelected(1));
    // On row 1 of three, Up is off and Down on.
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 0 down 1"));
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Morning"));
    QCOMPARE(f.edit("Edit_ModelMtrx")->text(), QStringLiteral("1 1 2 2<"));
    QVERIFY(f.check("CheckBox_ModelTimer")->isChecked());
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Hour")->value(), 8);
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Minute")->value(), 0);
    QVERIFY(f.check("CheckBox_ModelLastTime")->isChecked());
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Sec")->value(), 300);
    QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(),
             f.dir.filePath(QStringLiteral("list.zqm")));
    // The number column shows the one-based position with leading blanks, as in "  3".
    QCOMPARE(f.grid()->model()->index(2, 0).data().toString(), QStringLiteral("  3"));
}

void TestPresetPage::appendAddsARowAndEditsIt() {
    Fixture f;
    f.load(kThreeRows);
    // Row 1 set the hour to 8 and the minute to 0; the new row keeps them.
    f.button("Button_Model_Ins")->click();
    // Ins appends at the end and edits the new row. Name, switch and both boxes are blank, but
    // hour, minute and seconds keep the values last shown (8, 0, 300).
    QCOMPARE(f.page.table().count(), 4);
    QCOMPARE(f.gridRow(), 4);
    QVERIFY(f.gridRowSelected(4));
    QCOMPARE(f.grid()->model()->index(3, 0).data().toString(), QStringLiteral("  4"));
    // The new row is last, so Up is enabled and Down is not.
    QCOMPARE(f.states(), QStringLiteral("fields 1 edit 0 update 1 up 1 down 0"));
    QCOMPARE(f.edit("Edit_ModelName")->text(), QString());
    QCOMPARE(f.edit("Edit_ModelMtrx")->text(), QString());
    QVERIFY(!f.check("CheckBox_ModelTimer")->isChecked());
    QVERIFY(!f.check("CheckBox_ModelLastTime")->isChecked());
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Hour")->value(), 8);
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Minute")->value(), 0);
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Sec")->value(), 300);
}

void TestPresetPage::editAndUpdateWriteTheEditorIntoTheRow_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("timeFlag");
    QTest::addColumn<bool>("durationFlag");
    QTest::addColumn<QString>("secondsText"); // typed over the seconds field
    QTest::addColumn<QString>("timing");
    // The timing is composed from the editor: "Timer:h:mm " for the time of day (minute
    // zero-padded, 7:05) and "ContT:n" for the duration, using Chinese keywords in language 1.
    // Time only leaves the trailing blank; neither box gives an empty text.
    QTest::newRow("both, English") << 0 << true << true << "45"
                                   << "Timer:7:05 ContT:45";
    QTest::newRow("both, Chinese") << 1 << true << true << "600"
                                   << "定时:7:05 持续时间:600";
    QTest::newRow("time only") << 0 << true << false << "45"
                               << "Timer:7:05 ";
    // The hour was changed, but without the time box no time of day is stored.
    QTest::newRow("neither") << 0 << false << false << "45"
                             << "";
    QTest::newRow("emptied seconds count as 1") << 0 << false << true << ""
                                                << "ContT:1";
}

void TestPresetPage::editAndUpdateWriteTheEditorIntoTheRow() {
    QFETCH(int, language);
    QFETCH(bool, timeFlag);
    QFETCH(bool, durationFlag);
    QFETCH(QString, secondsText);
    QFETCH(QString, timing);
    Fixture f;
    // The settings language and the page texts are both set, and the keywords written on Update
    // follow that language, as the Chinese row shows.
    f.data.Language = qint8(language);
    f.page.retranslate(language);
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    f.clickRow(2);
    f.button("Button_Model_Modify")->click();
    QCOMPARE(f.states(), QStringLiteral("fields 1 edit 0 update 1 up 1 down 1"));

    QLineEdit *name = f.edit("Edit_ModelName");
    name->selectAll();
    // Typing replaces the selected name; the blanks around " Noon " are stored as typed, not
    // trimmed.
    QTest::keyClicks(name, QStringLiteral(" Noon "));
    f.edit("Edit_ModelMtrx")->setText(QStringLiteral("4 4"));
    f.check("CheckBox_ModelTimer")->setChecked(timeFlag);
    f.spin("SpinEdit_ModelTimer_Hour")->setValue(7);
    f.spin("SpinEdit_ModelTimer_Minute")->setValue(5);
    f.check("CheckBox_ModelLastTime")->setChecked(durationFlag);
    QLineEdit *seconds = f.spin("SpinEdit_ModelTimer_Sec")->findChild<QLineEdit *>();
    seconds->selectAll();
    // Delete on the fully selected seconds text empties it, the case stored as ContT:1.
    if (secondsText.isEmpty())
        QTest::keyClick(seconds, Qt::Key_Delete);
    else
        QTest::keyClicks(seconds, secondsText);
    // Not stored before Update.
    QCOMPARE(f.page.table().row(2).Name, QStringLiteral("Lectern"));

    // Update writes only the row being edited (row 2) and leaves editing mode; rows 1 and 3 must
    // stay as loaded.
    f.button("Button_Model_Update")->click();
    const PresetRow row = f.page.table().row(2);
    QCOMPARE(row.Name, QStringLiteral(" Noon "));
    QCOMPARE(row.Switch, QStringLiteral("4 4"));
    QCOMPARE(row.Timing, timing);
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 1 down 1"));
    QCOMPARE(f.page.table().row(1), kThreeRows.at(0));
    QCOMPARE(f.page.table().row(3), kThreeRows.at(2));
}

void TestPresetPage::pickingARowWhileEditingRetargetsUpdate() {
    Fixture f;
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    f.button("Button_Model_Modify")->click();
    f.edit("Edit_ModelName")->setText(QStringLiteral("typed for row 1"));
    // A click on another row while editing loads that row into the editor, dropping the text typed
    // for row 1. Update then writes the row picked.
    f.clickRow(3);
    // The editor shows the picked row and stays in editing mode.
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Evening"));
    QCOMPARE(f.states(), QStringLiteral("fields 1 edit 0 update 1 up 1 down 0"));
    f.edit("Edit_ModelName")->setText(QStringLiteral("Late"));
    f.button("Button_Model_Update")->click();
    QCOMPARE(f.names(), QStringList({"Morning", "Lectern", "Late"}));
    // Composed again, with the keywords of the language current now (the first run's Chinese).
    QCOMPARE(f.page.table().row(3).Timing, QStringLiteral("持续时间:60"));
}

void TestPresetPage::keyboardMovesSelectTheRow() {
    Fixture f;
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    f.grid()->setFocus();
    // Arrow keys change the current row as a click does, and load it into the editor.
    QTest::keyClick(f.grid(), Qt::Key_Down);
    QCOMPARE(f.page.table().currentRow(), 2);
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Lectern"));
    // Row 2 has no timing: both boxes clear, the numbers keep row 1's values.
    QVERIFY(!f.check("CheckBox_ModelTimer")->isChecked());
    QCOMPARE(f.spin("SpinEdit_ModelTimer_Hour")->value(), 8);
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 1 down 1"));
    // Ctrl+End jumps to the last row, where Down turns off.
    QTest::keyClick(f.grid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.page.table().currentRow(), 3);
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 1 down 0"));
}

void TestPresetPage::deleteKeepsThePositionOrStepsBack() {
    Fixture f;
    f.load(kThreeRows);
    // setCurrentRow takes the page's one-based row number.
    f.page.table().setCurrentRow(2);
    // Editing is on when Delete is clicked; after the delete the fields are disabled again.
    f.button("Button_Model_Modify")->click();
    QPushButton *del = f.button("Button_Model_Del");

    // A middle row: the same position stays current, now holding the next preset.
    del->click();
    QCOMPARE(f.names(), QStringList({"Morning", "Evening"}));
    QCOMPARE(f.page.table().currentRow(), 2);
    QCOMPARE(f.gridRow(), 2);
    QVERIFY(f.gridRowSelected(2));
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Evening"));
    QCOMPARE(f.grid()->model()->index(1, 0).data().toString(), QStringLiteral("  2"));
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 1 down 0"));

    // The last row: the row above becomes current.
    del->click();
    QCOMPARE(f.names(), QStringList({"Morning"}));
    QCOMPARE(f.gridRow(), 1);
    QVERIFY(f.gridRowSelected(1));
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Morning"));

    // The only row is cleared, not removed.
    del->click();
    QCOMPARE(f.page.table().count(), 1);
    // The remaining row is compared with a default-built PresetRow, so name, switch and timing are
    // all empty.
    QCOMPARE(f.page.table().row(1), PresetRow());
    QCOMPARE(f.gridRow(), 1);
    QCOMPARE(f.edit("Edit_ModelName")->text(), QString());
    // With a single row left, Up and Down are both off again.
    QCOMPARE(f.states(), QStringLiteral("fields 0 edit 1 update 0 up 0 down 0"));
}

void TestPresetPage::moveUpAndDownSwapAndFollow() {
    Fixture f;
    f.load(kThreeRows);
    QPushButton *up = f.button("Button_Model_Up");
    QPushButton *down = f.button("Button_Model_Down");
    // After a load row 1 is current, so Up starts disabled.
    QVERIFY(!up->isEnabled());

    // Down swaps the current row with the next one, and the current row follows the moved preset.
    down->click();
    QCOMPARE(f.names(), QStringList({"Lectern", "Morning", "Evening"}));
    QCOMPARE(f.gridRow(), 2);
    QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("Morning"));
    down->click();
    QCOMPARE(f.names(), QStringList({"Lectern", "Evening", "Morning"}));
    QCOMPARE(f.gridRow(), 3);
    QVERIFY(f.gridRowSelected(3));
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());
    // Numbers stay with the positions.
    QCOMPARE(f.grid()->model()->index(2, 0).data().toString(), QStringLiteral("  3"));

    // Moving leaves editing mode as it was.
    f.button("Button_Model_Modify")->click();
    // Up in editing mode keeps every editor field enabled.
    up->click();
    QCOMPARE(f.names(), QStringList({"Lectern", "Morning", "Evening"}));
    QCOMPARE(f.gridRow(), 2);
    QCOMPARE(f.states(), QStringLiteral("fields 1 edit 0 update 1 up 1 down 1"));
}

void TestPresetPage::gridCellsCannotBeEditedInPlace() {
    Fixture f;
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    QTableView *view = f.grid();
    const QRect cell = view->visualRect(f.page.table().index(1, 1));
    // Double-click, typing, F2 and Return are all tried; none may open an in-place editor (no
    // QLineEdit child) or change a row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(view->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(f.page.table().rows(), kThreeRows);
}

void TestPresetPage::gridShowsNoTooltips() {
    Fixture f;
    f.page.resize(690, 420);
    f.page.show();
    f.load(kThreeRows);
    QTableView *view = f.grid();
    const QPoint at = view->visualRect(f.page.table().index(0, 1)).center();
    // A tooltip help event, as hovering would produce, is sent straight to the viewport; the grid
    // must not answer it.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    QVERIFY(!QToolTip::isVisible());
}

void TestPresetPage::openLoadsTheChosenFileOrNothing() {
    Fixture f;
    f.load(kThreeRows);
    const QString before = f.page.presetFileName();
    QPushButton *open = f.button("Button_OpenModel");

    f.openAnswer.clear(); // cancelled
    open->click();
    // An empty answer means the dialog was cancelled: the dialog ran once, but file and rows stay
    // unchanged.
    QCOMPARE(f.openDialogs, 1);
    QCOMPARE(f.page.presetFileName(), before);
    QCOMPARE(f.page.table().count(), 3);

    const QString other = f.dir.filePath(QStringLiteral("other.zqm"));
    writePresetFile(other, {kThreeRows.at(2)});
    f.openAnswer = other;
    open->click();
    QCOMPARE(f.openDialogs, 2);
    QCOMPARE(f.names(), QStringList({"Evening"}));
    QCOMPARE(f.page.presetFileName(), other);
    QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(), other);
    // Opening never brings up the save dialog.
    QCOMPARE(f.saveDialogs, 0);
}

void TestPresetPage::openOfAnUnreadableFileIsReportedAndChangesNothing() {
    Fixture f;
    f.load(kThreeRows);
    const QString before = f.page.presetFileName();
    // A folder exists but cannot be read as a file.
    f.openAnswer = f.dir.path();
    QStringList reports;
    // The reporter collects error texts into a local list; it is reset to nullptr right after, so
    // no later test writes into a list that has gone out of scope.
    ui::SetErrorReporter([&reports](const QString &text) { reports << text; });
    f.button("Button_OpenModel")->click(); // the error stops at the handler, not in Qt
    ui::SetErrorReporter(nullptr);
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.at(0).startsWith(QStringLiteral("Cannot read the preset file")),
             qPrintable(reports.at(0)));
    QCOMPARE(f.page.presetFileName(), before);
    QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(), before);
    // The failed open leaves the rows, the file name and its label as before.
    QCOMPARE(f.page.table().rows(), kThreeRows);
}

void TestPresetPage::saveAsksBeforeOverwriting_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("written");
    // written says whether the target ends up holding the page's rows; it is false only when an
    // existing file is kept by answering no.
    QTest::newRow("new file: no question") << false << false << true;
    QTest::newRow("existing, Yes") << true << true << true;
    QTest::newRow("existing, No") << true << false << false;
}

void TestPresetPage::saveAsksBeforeOverwriting() {
    QFETCH(bool, exists);
    QFETCH(bool, answer);
    QFETCH(bool, written);
    Fixture f;
    f.data.Language = 0;
    f.page.retranslate(0);
    f.load(kThreeRows);
    const QString loaded = f.page.presetFileName();
    const QString target = f.dir.filePath(QStringLiteral("saved.ZQM"));
    if (exists) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    f.saveAnswer = target;
    f.overwriteAnswer = answer;
    // One click runs the save dialog and then, only if the target exists, the overwrite question.
    f.button("Button_SaveModel")->click();

    QCOMPARE(f.saveDialogs, 1);
    QCOMPARE(f.suggestedNames, QStringList{loaded}); // Save As starts from the open file
    if (exists) {
        QCOMPARE(f.questions.size(), 1);
        QCOMPARE(f.questions.at(0).first, QStringLiteral("File exists, Overwrite?"));
        QCOMPARE(f.questions.at(0).second, QStringLiteral("Warnning"));
    } else {
        QVERIFY(f.questions.isEmpty());
    }
    const QByteArray contents = readAll(target);
    if (written) {
        // The saved file uses the same layout writePresetFile writes. Lectern's empty timing line
        // is followed by the blank line that starts the next row.
        QVERIFY(contents.contains("Preset: Lectern\r\n3 5\r\n\r\n"));
        QCOMPARE(f.page.presetFileName(), target);
        QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(), target);
        // What was saved loads back as the same list.
        f.page.LoadPresetFile(target);
        QCOMPARE(f.page.table().rows(), kThreeRows);
    } else {
        QCOMPARE(contents, QByteArray("old contents\r\n"));
        QCOMPARE(f.page.presetFileName(), loaded);
    }

    // Cancelling the dialog does nothing at all.
    f.saveAnswer.clear();
    f.button("Button_SaveModel")->click();
    QCOMPARE(f.saveDialogs, 2);
    // The cancelled save asks no new question, so the count stays at what the first save asked.
    QCOMPARE(f.questions.size(), exists ? 1 : 0);
}

void TestPresetPage::saveFailureIsReportedAndKeepsTheFileName() {
    Fixture f;
    f.load(kThreeRows);
    const QString before = f.page.presetFileName();
    // A path inside a folder that does not exist cannot be written. The single report must name
    // the file, and the page keeps its previous file name.
    f.saveAnswer = f.dir.filePath(QStringLiteral("no such folder/list.zqm"));
    QStringList reports;
    ui::SetErrorReporter([&reports](const QString &text) { reports << text; });
    f.button("Button_SaveModel")->click();
    ui::SetErrorReporter(nullptr);
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.at(0).contains(QStringLiteral("list.zqm")), qPrintable(reports.at(0)));
    QCOMPARE(f.page.presetFileName(), before);
    QCOMPARE(f.control<QLabel>("Label_FileNameModel")->text(), before);
}

// The dialogs the window really shows, answered from inside their own event loops.
void TestPresetPage::builtInDialogsAskAsSpecified() {
    RecordingCommandSink sink;
    settings::SystemData data;
    data.Language = 2;
    // No dialog hooks are set, so the page uses its real dialogs. Language 2 gives the texts in
    // the expected strings.
    ui::PresetPage page(
        sink, [] { return QString(); }, data);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("exists.zqm"));
    writePresetFile(target, kThreeRows);
    const QByteArray before = readAll(target);

    QStringList seen;
    // Each call queues a zero-delay timer that fires once the page's dialog runs its modal event
    // loop. It records the dialog's object name, filters, default suffix and overwrite option,
    // then rejects on an empty choice or selects the file and accepts.
    const auto answerFileDialog = [&](const QString &chosen) {
        QTimer::singleShot(0, [&seen, chosen] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                seen << QStringLiteral("no file dialog");
                return;
            }
            seen << dialog->objectName() + ' ' + dialog->nameFilters().join('|') + ' ' +
                        dialog->defaultSuffix() + ' ' +
                        (dialog->testOption(QFileDialog::DontConfirmOverwrite) ? "own" : "asks");
            if (chosen.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(chosen);
            // The overwrite question comes up inside accept(); answer it from the next turn.
            QTimer::singleShot(0, [&seen] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box) {
                    seen << QStringLiteral("no question");
                    return;
                }
                // The record holds the question's title, text, icon value, standard buttons in hex
                // and whether Yes is the default button.
                seen << box->windowTitle() + ' ' + box->text() + ' ' +
                            QString::number(int(box->icon())) + ' ' +
                            QString::number(int(box->standardButtons()), 16) +
                            (box->defaultButton() == box->button(QMessageBox::Yes)
                                 ? " default Yes"
                                 : " default not Yes");
                // Answering No must leave the existing file byte for byte as it was.
                box->button(QMessageBox::No)->click();
            });
            static_cast<QDialog *>(dialog)->accept();
        });
    };

    // Each timer is queued before its click, because the click blocks inside the dialog's modal
    // loop until the timer answers.
    answerFileDialog(QString());
    page.findChild<QPushButton *>(QStringLiteral("Button_OpenModel"))->click();
    answerFileDialog(target);
    page.findChild<QPushButton *>(QStringLiteral("Button_SaveModel"))->click();
    QCOMPARE(seen, QStringList({
                       "OpenDialog1 矩陣切換預案(*.zqm)|所有檔案 (*) ZQM asks",
                       "SaveDialog1 矩陣切換預案(*.zqm)|所有檔案 (*) ZQM own",
                       "警告 文檔已存在，是否覆蓋？ 0 14000 default Yes",
                   }));
    QCOMPARE(readAll(target), before);
    // Nothing was loaded and the only save was refused, so the page has no file name.
    QCOMPARE(page.presetFileName(), QString());
}

void TestPresetPage::switchPresetSendsTheStoredRow() {
    Fixture f;
    f.load(kThreeRows);
    QPushButton *switchPreset = f.button("Button_ModelSwitch");
    // The current row after a load is row 1, and with the default address "*" its stored switch
    // text gives one recorded line.
    switchPreset->click();
    QCOMPARE(f.sink.lines(), QStringList({"H $2A$01$01$02$02$3C$23"}));

    // The editor's unsaved text is not sent; the device address is read at each switch.
    f.sink.sent.clear();
    f.page.table().setCurrentRow(3);
    f.button("Button_Model_Modify")->click();
    f.edit("Edit_ModelMtrx")->setText(QStringLiteral("9 9"));
    // The address keeps its surrounding blanks as given, and with it two lines are recorded
    // instead of one.
    f.deviceId = QStringLiteral(" B ");
    switchPreset->click();
    QCOMPARE(f.sink.lines(), QStringList({"T BI3O40!", "H $42$05$06$23"}));

    f.sink.sent.clear();
    // An address of blanks only gives a single line again.
    f.deviceId = QStringLiteral("  ");
    f.page.table().setCurrentRow(2);
    switchPreset->click();
    QCOMPARE(f.sink.lines(), QStringList({"H $03$05$23"}));
}

void TestPresetPage::presetsOutsideTheSwitcherAreRefusedWithTheirPort() {
    Fixture f;
    f.data.Language = 0;
    f.page.retranslate(0);
    // The sink reports 16 inputs and 16 outputs; the messages give inputs as 0 to 16 and outputs
    // as 1 to 16.
    f.sink.inPorts = 16;
    f.sink.outPorts = 16;
    // In each pair the output comes first and the input second, as the messages show: in "3 17"
    // the 17 is refused as an input. "16 16 1 0" is accepted, input 0 included.
    f.load({{QStringLiteral("Stage"), QStringLiteral("5 3 99 4"), QString()},
            {QStringLiteral("Lectern"), QStringLiteral("3 17"), QString()},
            {QStringLiteral("Fits"), QStringLiteral("16 16 1 0"), QString()}});
    QPushButton *switchPreset = f.button("Button_ModelSwitch");

    // Running: nothing of the row goes out (not even its pairs that fit), and the message
    // names the row, the port and the switcher's range.
    switchPreset->click();
    QVERIFY(f.sink.sent.isEmpty());
    QCOMPARE(f.messages,
             QStringList{"Preset outside the switcher | Preset 1 \"Stage\" was not switched: "
                         "output 99 is not on this switcher (its outputs are 1 to 16)."});
    QCOMPARE(f.sink.notes.size(), 1); // the sent log tells why nothing went
    f.messages.clear();
    f.page.table().setCurrentRow(2);
    switchPreset->click();
    QVERIFY(f.sink.sent.isEmpty());
    QVERIFY2(
        f.messages.value(0).contains("input 17 is not on this switcher (its inputs are 0 to 16)"),
        qPrintable(f.messages.value(0)));
    f.messages.clear();
    f.page.table().setCurrentRow(3);
    switchPreset->click();
    QCOMPARE(f.sink.lines(), QStringList({"H $2A$10$10$01$00$23"}));
    QVERIFY(f.messages.isEmpty());

    // Editing: Update refuses the text and the editor keeps it for correcting.
    f.button("Button_Model_Modify")->click();
    f.edit("Edit_ModelMtrx")->setText(QStringLiteral("1 2 20 1"));
    // Update refuses an out-of-range text with one message. It keeps the stored row and leaves the
    // editor enabled with the typed text.
    f.button("Button_Model_Update")->click();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages.at(0).contains("output 20 is not on this switcher"),
             qPrintable(f.messages.at(0)));
    QCOMPARE(f.page.table().row(3).Switch, QStringLiteral("16 16 1 0"));
    QVERIFY(f.edit("Edit_ModelMtrx")->isEnabled());
    QCOMPARE(f.edit("Edit_ModelMtrx")->text(), QStringLiteral("1 2 20 1"));
    f.edit("Edit_ModelMtrx")->setText(QStringLiteral("1 2 16 1"));
    f.button("Button_Model_Update")->click();
    // The corrected text is stored and no new message appears.
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.page.table().row(3).Switch, QStringLiteral("1 2 16 1"));

    // A sink that knows no switcher (no model yet) checks nothing.
    f.sink.inPorts = 0;
    f.sink.sent.clear();
    f.page.table().setCurrentRow(1);
    // Row 1, refused before, is now sent unchecked.
    switchPreset->click();
    QCOMPARE(f.sink.lines(), QStringList({"H $2A$05$03$23", "T *I4O99!"}));
}

void TestPresetPage::scheduledPresetOutsideTheSwitcherIsToldInTheStatusLine() {
    Fixture f;
    f.data.Language = 0;
    f.page.retranslate(0);
    f.sink.inPorts = 8;
    f.sink.outPorts = 4;
    // The clock starts thirty seconds before the row's 8:00, and both fake timers run from it.
    FakeScheduleClock clock(QTime(7, 59, 30));
    FakeScheduleTimer scheduleTimer(clock);
    FakeScheduleTimer sequenceTimer(clock);
    f.page.setScheduleClockAndTimers(clock, scheduleTimer, sequenceTimer);
    f.load({{QStringLiteral("Morning"), QStringLiteral("9 1"), QStringLiteral("Timer:8:00")}});
    f.check("CheckBox_AutoSchedule")->click();
    clock.advanceTo(QTime(8, 0, 0));
    // At 8:00 the timed row fires, but output 9 exceeds the 4 outputs, so nothing is sent.
    QVERIFY(f.sink.sent.isEmpty());
    QVERIFY(f.messages.isEmpty()); // no box waits for a click in an unattended schedule
    QCOMPARE(f.page.statusText(), QStringLiteral("Preset 1 \"Morning\" was not switched: output 9 "
                                                 "is not on this switcher (its outputs are 1 to "
                                                 "4)."));
    // The status label shows exactly the page's status text.
    QCOMPARE(f.control<QLabel>("Label_PresetStatus")->text(), f.page.statusText());
}

void TestPresetPage::scheduleBoxStartsAndStopsTheSchedule() {
    Fixture f;
    FakeScheduleClock clock(QTime(7, 59, 30));
    FakeScheduleTimer scheduleTimer(clock);
    FakeScheduleTimer sequenceTimer(clock);
    f.page.setScheduleClockAndTimers(clock, scheduleTimer, sequenceTimer);
    f.load(kThreeRows);
    QCheckBox *box = f.check("CheckBox_AutoSchedule");

    // Checking the box turns on both the schedule timer and the sequence timer.
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(scheduleTimer.isEnabled());
    QVERIFY(sequenceTimer.isEnabled());
    // One second later the sequence switches the first untimed row (row 2, no duration: the
    // sequence then rests).
    clock.advance(1000);
    QCOMPARE(f.sink.lines(), QStringList({"H $2A$03$05$23"}));
    QVERIFY(!sequenceTimer.isEnabled());
    // At 8:00 row 1 runs by its time and hands over to the sequence.
    f.sink.sent.clear();
    clock.advanceTo(QTime(8, 0, 0));
    QCOMPARE(f.sink.lines(), QStringList({"H $2A$01$01$02$02$3C$23"}));
    QVERIFY(sequenceTimer.isEnabled());
    // Row 1's duration of 300 seconds sets the sequence timer to 300 × 1000 = 300000 ms.
    QCOMPARE(sequenceTimer.interval(), 300000);

    // Unchecking stops both timers, so even an hour later nothing is sent.
    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!scheduleTimer.isEnabled());
    QVERIFY(!sequenceTimer.isEnabled());
    f.sink.sent.clear();
    clock.advance(3600 * 1000);
    QVERIFY(f.sink.sent.isEmpty());
}

void TestPresetPage::retranslateKeepsTheStateAndRunsNoHandlers() {
    Fixture f;
    FakeScheduleClock clock(QTime(12, 0));
    FakeScheduleTimer scheduleTimer(clock);
    FakeScheduleTimer sequenceTimer(clock);
    f.page.setScheduleClockAndTimers(clock, scheduleTimer, sequenceTimer);
    f.load(kThreeRows);
    f.page.table().setCurrentRow(2);
    f.button("Button_Model_Modify")->click();
    f.edit("Edit_ModelName")->setText(QStringLiteral("typed"));
    f.check("CheckBox_AutoSchedule")->setChecked(true);
    // Restart counts are taken after setup; no retranslate may restart either timer.
    const int restarts = scheduleTimer.restarts() + sequenceTimer.restarts();

    // Each retranslate must keep the current row, selection, typed name, editing state, schedule
    // box and rows. Only texts such as the name header change.
    for (int language : {0, 2, 1}) {
        f.data.Language = qint8(language);
        f.page.retranslate(language);
        QCOMPARE(f.page.table().currentRow(), 2);
        QCOMPARE(f.gridRow(), 2);
        QVERIFY(f.gridRowSelected(2));
        QCOMPARE(f.edit("Edit_ModelName")->text(), QStringLiteral("typed"));
        QCOMPARE(f.states(), QStringLiteral("fields 1 edit 0 update 1 up 1 down 1"));
        QVERIFY(f.check("CheckBox_AutoSchedule")->isChecked());
        QVERIFY(scheduleTimer.isEnabled());
        QCOMPARE(scheduleTimer.restarts() + sequenceTimer.restarts(), restarts);
        QCOMPARE(f.page.table().rows(), kThreeRows);
        QCOMPARE(f.grid()->model()->headerData(1, Qt::Horizontal).toString(),
                 settings::LangText(language, 94));
    }
    // No retranslate sent anything to the sink.
    QVERIFY(f.sink.sent.isEmpty());
}

void TestPresetPage::unsavedEditsAskBeforeTheListIsReplaced_data() {
    QTest::addColumn<QString>("action"); // "open" or "reopen"
    QTest::addColumn<int>("answer");     // PresetPage::Unsaved
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<int>("rowsInFileAfter");
    using U = ui::PresetPage::Unsaved;
    // "open" loads other.zqm, which holds only Evening; "reopen" reads list.zqm again. Cancel
    // keeps the edited list with its appended empty row, and Discard replaces it. Save first
    // writes the four rows to list.zqm, which is why the file then holds 4; reopening after a save
    // reads those 4 rows back.
    const QStringList edited{"Morning", "Lectern", "Evening", ""};
    QTest::newRow("open, cancel") << "open" << int(U::Cancel) << edited << 3;
    QTest::newRow("open, discard") << "open" << int(U::Discard) << QStringList{"Evening"} << 3;
    QTest::newRow("open, save") << "open" << int(U::Save) << QStringList{"Evening"} << 4;
    QTest::newRow("reopen, cancel") << "reopen" << int(U::Cancel) << edited << 3;
    QTest::newRow("reopen, discard")
        << "reopen" << int(U::Discard) << QStringList{"Morning", "Lectern", "Evening"} << 3;
    QTest::newRow("reopen, save") << "reopen" << int(U::Save) << edited << 4;
}

void TestPresetPage::unsavedEditsAskBeforeTheListIsReplaced() {
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(QStringList, namesAfter);
    QFETCH(int, rowsInFileAfter);
    Fixture f;
    f.load(kThreeRows);
    const QString path = f.page.presetFileName();
    f.openAnswer = f.dir.filePath(QStringLiteral("other.zqm"));
    writePresetFile(f.openAnswer, {kThreeRows.at(2)});
    const auto act = [&] {
        if (action == QLatin1String("open"))
            f.button("Button_OpenModel")->click();
        else
            f.page.reopenWithCharset(QByteArray());
    };

    // The first call runs on an unmodified list and must not ask. The page is then loaded again so
    // both actions start from list.zqm.
    act(); // nothing changed yet: no question
    QCOMPARE(f.unsavedQuestions.size(), 0);
    f.load(kThreeRows);

    f.button("Button_Model_Ins")->click(); // an unsaved change
    QVERIFY(f.page.table().isModified());
    f.unsavedAnswer = ui::PresetPage::Unsaved(answer);
    // The language is changed only in the settings, not through retranslate, and the question
    // still comes in Simplified Chinese.
    f.data.Language = 1;
    act();
    QCOMPARE(f.unsavedQuestions.size(), 1);
    QCOMPARE(f.unsavedQuestions.at(0).first,
             QStringLiteral("预案列表有尚未保存的修改。是否保存？"));
    QCOMPARE(f.names(), namesAfter);
    // The row count of the original file shows whether Save wrote to it.
    QCOMPARE(presets::ReadPresetFile(path).size(), rowsInFileAfter);
}

void TestPresetPage::reopenReadsTheFileAgainInTheChosenCharset() {
    Fixture f;
    const QString path = f.dir.filePath(QStringLiteral("big5.zqm"));
    // The fixture is copied into the temporary folder so the page reads and rereads its own copy.
    QVERIFY(QFile::copy(fixture("big5-traditional.zqm"), path));
    f.page.LoadPresetFile(path);
    QCOMPARE(f.names(), (QStringList{"會議室", "大廳"}));

    auto *menu = f.control<QMenu>("Menu_ReopenCharset");
    // The reopen menu hangs on the tool button.
    QCOMPARE(f.control<QToolButton>("Button_ReopenCharset")->menu(), menu);
    QStringList entries;
    // Entry 0 is automatic detection and entry 1 the locale's set; then come GB18030, Big5 and
    // Windows-1252. A sixth entry exists only when the locale's set is not UTF-8.
    for (QAction *a : menu->actions())
        entries << a->text();
    // The locale's set is named as such (here it may be UTF-8 itself).
    QCOMPARE(entries.at(0), QStringLiteral("自动"));
    QVERIFY2(entries.at(1).contains("UTF-8"), qPrintable(entries.at(1)));
    QCOMPARE(entries.mid(2, 3), (QStringList{"GB18030", "Big5", "Windows-1252"}));
    QCOMPARE(entries.size(), util::LocaleCharset() == "UTF-8" ? 5 : 6);

    // The user says it is GB18030: the same bytes, another reading, and the page says so.
    menu->actions().at(2)->trigger();
    // lastRead reports the charset the bytes were decoded with.
    QCOMPARE(f.page.table().lastRead().charset, QByteArray("GB18030"));
    QVERIFY(f.names() != (QStringList{"會議室", "大廳"}));
    QVERIFY2(f.control<QLabel>("Label_PresetStatus")->text().contains("GB18030"),
             qPrintable(f.page.statusText()));
    // Reopening keeps the same file name.
    QCOMPARE(f.page.presetFileName(), path);

    menu->actions().at(0)->trigger(); // automatic again
    QCOMPARE(f.names(), (QStringList{"會議室", "大廳"}));
    // Automatic detection reads this file as Big5.
    QCOMPARE(f.page.table().lastRead().charset, QByteArray("Big5"));
}

void TestPresetPage::statusTellsWhatTheLoadAndSaveDidInTheLanguage() {
    Fixture f;
    f.data.Language = 0;
    f.page.retranslate(0);
    // The status names the charset used and counts the bytes that could not be decoded.
    f.page.LoadPresetFile(fixture("gbk-ff.zqm"));
    QCOMPARE(f.page.statusText(),
             QStringLiteral("Read as GB18030. 1 bytes could not be read and will be replaced if "
                            "you save."));
    QCOMPARE(f.control<QLabel>("Label_PresetStatus")->text(), f.page.statusText());
    f.data.Language = 2;
    f.page.retranslate(2);
    // retranslate rewrites the status label in the new language without reading the file again.
    QCOMPARE(f.control<QLabel>("Label_PresetStatus")->text(),
             QStringLiteral("已按 GB18030 字元集讀取。 有 1 個位元組無法讀取，儲存時將被取代。"));

    // A Big5 list stays Big5 while it fits; a Simplified-only name makes the save change it.
    const QString path = f.dir.filePath(QStringLiteral("big5.zqm"));
    QVERIFY(QFile::copy(fixture("big5-traditional.zqm"), path));
    f.page.LoadPresetFile(path);
    // A list that Big5 can still hold is saved as Big5, and the status is cleared.
    f.page.SavePresetFile(path);
    QCOMPARE(f.page.statusText(), QString());
    QCOMPARE(presets::ReadPresetFileContent(path).charset, QByteArray("Big5"));
    presets::PresetRow row = f.page.table().row(1);
    row.Name = QStringLiteral("会议室"); // Simplified: not in Big5
    f.page.table().setRow(1, row);
    f.page.SavePresetFile(path);
    // A name Big5 cannot hold makes the save use the locale's set, or UTF-8 when the locale is
    // itself Big5. The status names the set used, in language 2's text.
    QCOMPARE(f.page.statusText(), QStringLiteral("已按 %1 儲存：預案清單無法用 Big5 儲存。")
                                      .arg(util::CharsetDisplayName(util::LocaleCharset() == "Big5"
                                                                        ? QByteArray("UTF-8")
                                                                        : util::LocaleCharset())));
    // The Simplified name reads back intact.
    QCOMPARE(presets::ReadPresetFile(path).at(0).Name, QStringLiteral("会议室"));
}

QTEST_MAIN(TestPresetPage)
#include "tst_presetpage.moc"
