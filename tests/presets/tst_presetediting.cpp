/*
 * Tests how PresetEditor works with a PresetTable. Selecting a row loads its name, switch text and
 * parsed timing into the editor's values. Edit and Update write those values back into the row
 * that is current when Update is pressed. Append, Delete, MoveUp and MoveDown change the rows, and
 * the editor keeps showing the table's current row. The tests check the editor through values(),
 * its can/editing queries and spied signals, and rows are numbered from 1 throughout.
 */
#include "presets/preseteditor.h"
#include "presets/presettable.h"
#include "support/presetrows.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using presets::PresetEditor;
using presets::PresetEditorValues;
using presets::PresetRow;
using presets::PresetTable;

using testsupport::rowsOf;
using testsupport::show;

// The editor's values as one line: "name|switch|T10:30|D300" (lower case t/d: flag clear).
static QString show(const PresetEditorValues &v) {
    // The multi-string arg fills %1 to %3. Each later arg fills the lowest marker left, so the
    // hour lands in %4 unpadded and the minute in %5, padded to two digits: hour 8 and minute 5
    // give "8:05".
    return QStringLiteral("%1|%2|%3%4:%5|%6%7")
        .arg(v.name, v.switchText, v.timeFlag ? "T" : "t")
        .arg(v.hour)
        .arg(v.minute, 2, 10, QLatin1Char('0'))
        .arg(v.durationFlag ? "D" : "d")
        .arg(v.seconds);
}

// A table of rows on an editor, English keywords.
struct Fixture {
    // The editor takes the table by reference, so table must stay declared before editor: members
    // are built in declaration order.
    explicit Fixture(const QStringList &rows) : editor(table) {
        table.setLanguage(0);
        table.setRows(rowsOf(rows));
        // Every fixture starts with row 1 shown. The editor's numbers then come from row 1's
        // timing, or from the defaults 10:30 and 300 when row 1 has none.
        editor.SelectRow(1);
    }
    PresetTable table;
    PresetEditor editor;
};

class TestPresetEditing : public QObject {
    Q_OBJECT
private slots:
    void editorStartsWithItsDefaults();
    void selectShowsTheRowAndKeepsMissingNumbers();
    void selectHoldsParsedNumbersToTheirRanges_data();
    void selectHoldsParsedNumbersToTheirRanges();
    void fieldsHoldTheirRanges();
    void editAndUpdateWriteTheCurrentRow();
    void updateWritesIntoTheRowCurrentWhenPressed();
    void appendAddsAnEmptyRowInEditing();
    void deleteRemovesTheCurrentRow_data();
    void deleteRemovesTheCurrentRow();
    void movesSwapRowsAndFollowThem();
    void loadingRefreshesAndLeavesEditing();
};

// With no row selected, the editor shows empty texts, both flags clear, 10:30 and 300 seconds, and
// only Edit is offered.
void TestPresetEditing::editorStartsWithItsDefaults() {
    PresetTable table;
    PresetEditor editor(table);
    QCOMPARE(show(editor.values()), QStringLiteral("||t10:30|d300"));
    QVERIFY(!editor.editing());
    QVERIFY(editor.canEdit());
    QVERIFY(!editor.canUpdate());
}

void TestPresetEditing::selectShowsTheRowAndKeepsMissingNumbers() {
    // Row D uses Simplified keywords while the table language is 0, so parsing accepts any
    // language's keywords. Timing parts a row lacks leave the earlier numbers in place: row C
    // takes D45 but keeps 8:05 from row A.
    Fixture f({"A|1 1|Timer:8:05 ContT:60", "B|2 2|", "C|3 3|ContT:45", "D|4 4|定时:9:15 "});
    QSignalSpy moves(&f.editor, &PresetEditor::moveStatesChanged);
    QCOMPARE(show(f.editor.values()), QStringLiteral("A|1 1|T8:05|D60"));
    QVERIFY(!f.editor.canMoveUp());
    QVERIFY(f.editor.canMoveDown());

    f.editor.SelectRow(2); // empty timing: flags clear, numbers stay
    QCOMPARE(show(f.editor.values()), QStringLiteral("B|2 2|t8:05|d60"));
    QVERIFY(f.editor.canMoveUp());
    QVERIFY(f.editor.canMoveDown());
    f.editor.SelectRow(3);
    QCOMPARE(show(f.editor.values()), QStringLiteral("C|3 3|t8:05|D45"));
    f.table.setCurrentRow(4); // the grid changed the row: the editor follows
    QCOMPARE(show(f.editor.values()), QStringLiteral("D|4 4|T9:15|d45"));
    QVERIFY(f.editor.canMoveUp());
    QVERIFY(!f.editor.canMoveDown());
    // The spy's last emission carries the pair that canMoveUp and canMoveDown give at the last
    // row.
    QCOMPARE(moves.last(), (QVariantList{true, false}));
    QVERIFY(!f.editor.editing()); // select never changes editing mode
}

// Each case is one row "R||timing" selected over the defaults 10:30 and 300. Hours are held to
// 0..23, minutes to 0..59 and seconds to 1..7200, so 25:70 shows 23:59 and 0 seconds shows 1. Any
// keyword found sets its flag even when the numbers after it are unreadable. A readable part is
// still taken: "7:xx" gives hour 7 with minute 30 kept.
void TestPresetEditing::selectHoldsParsedNumbersToTheirRanges_data() {
    QTest::addColumn<QString>("timing");
    QTest::addColumn<QString>("shown");
    QTest::newRow("25:70 shows 23:59") << "Timer:25:70 "
                                       << "R||T23:59|d300";
    QTest::newRow("unreadable time keeps the numbers") << "Timer:ab:cd"
                                                       << "R||T10:30|d300";
    QTest::newRow("unreadable minute") << "Timer:7:xx "
                                       << "R||T7:30|d300";
    QTest::newRow("negative hour") << "Timer:-3:05 "
                                   << "R||T0:05|d300";
    QTest::newRow("zero seconds") << "ContT:0"
                                  << "R||t10:30|D1";
    QTest::newRow("seconds above 7200") << "ContT:65535"
                                        << "R||t10:30|D7200";
    QTest::newRow("unreadable seconds") << "ContT:x"
                                        << "R||t10:30|D300";
    QTest::newRow("traditional keywords") << "定時:6:45 持續時間:90"
                                          << "R||T6:45|D90";
}

void TestPresetEditing::selectHoldsParsedNumbersToTheirRanges() {
    QFETCH(QString, timing);
    QFETCH(QString, shown);
    Fixture f({"R||" + timing});
    QCOMPARE(show(f.editor.values()), shown);
}

// The setters clamp like parsing does: 99 becomes 23, -1 becomes 0, 0 becomes 1 and 100000 becomes
// 7200. Each setter emits valuesChanged at least once.
void TestPresetEditing::fieldsHoldTheirRanges() {
    PresetTable table;
    PresetEditor editor(table);
    QSignalSpy changed(&editor, &PresetEditor::valuesChanged);
    editor.setHour(99);
    editor.setMinute(-1);
    editor.setSeconds(0);
    QCOMPARE(show(editor.values()), QStringLiteral("||t23:00|d1"));
    editor.setSeconds(100000);
    QCOMPARE(editor.values().seconds, 7200);
    QVERIFY(changed.count() >= 4);
    // Even an unchanged value that had to be clamped tells the field to show the bound.
    const int before = changed.count();
    editor.setHour(30);
    QCOMPARE(changed.count(), before + 1);

    // FieldValue trims blanks and clamps into [min, max]. Empty or unreadable text gives the
    // minimum, so "abc" with 0..23 gives 0 and "" with 1..7200 gives 1.
    QCOMPARE(PresetEditor::FieldValue("abc", 0, 23), 0);
    QCOMPARE(PresetEditor::FieldValue("", 1, 7200), 1);
    QCOMPARE(PresetEditor::FieldValue(" 7 ", 0, 23), 7);
    QCOMPARE(PresetEditor::FieldValue("99", 0, 59), 59);
    QCOMPARE(PresetEditor::FieldValue("-5", 1, 7200), 1);
}

void TestPresetEditing::editAndUpdateWriteTheCurrentRow() {
    Fixture f({"A|1 1|Timer:8:05 ContT:60", "B|2 2|"});
    QSignalSpy editing(&f.editor, &PresetEditor::editingChanged);
    f.editor.Edit();
    QVERIFY(f.editor.editing());
    QVERIFY(!f.editor.canEdit());
    QVERIFY(f.editor.canUpdate());
    QCOMPARE(editing.last(), QVariantList{true});

    // The name keeps its blanks in the stored row; only the file reader trims names.
    f.editor.setName("  New name  ");
    f.editor.setSwitchText("5 6<");
    f.editor.setHour(7);
    f.editor.setMinute(5);
    f.editor.setSeconds(300);
    // Not yet taken over: the stored row (what Switch Preset sends) is the old one.
    QCOMPARE(f.table.row(1).Switch, QStringLiteral("1 1"));
    // Update composes the timing as "Timer:H:MM ContT:S" with the hour unpadded: hour 7, minute 5
    // and 300 seconds give "Timer:7:05 ContT:300".
    f.editor.Update();
    QCOMPARE(show(f.table.rows()),
             (QStringList{"  New name  |5 6<|Timer:7:05 ContT:300", "B|2 2|"}));
    QVERIFY(!f.editor.editing());
    QCOMPARE(editing.last(), QVariantList{false});

    f.editor.Edit();
    f.editor.setTimeFlag(false);
    f.editor.setDurationFlag(false);
    f.editor.Update();
    // With both flags clear, the timing text is empty and keeps no numbers.
    QCOMPARE(f.table.row(1).Timing, QString());

    // Keywords of the language current at Update; a later language change rewrites nothing.
    f.table.setLanguage(1);
    f.editor.Edit();
    f.editor.setTimeFlag(true);
    f.editor.setDurationFlag(true);
    f.editor.Update();
    QCOMPARE(f.table.row(1).Timing, QStringLiteral("定时:7:05 持续时间:300"));
    f.table.setLanguage(0);
    QCOMPARE(f.table.row(1).Timing, QStringLiteral("定时:7:05 持续时间:300"));
    // Select re-reads the current row; the Simplified keywords still parse with language 0.
    f.editor.Select();
    QCOMPARE(show(f.editor.values()), QStringLiteral("  New name  |5 6<|T7:05|D300"));
}

// A row change during editing replaces the typed name with that row's, so the name is typed again.
// Update then writes into row 3, not into row 1 where Edit began.
void TestPresetEditing::updateWritesIntoTheRowCurrentWhenPressed() {
    Fixture f({"A|1 1|", "B|2 2|", "C|3 3|"});
    f.editor.Edit();
    f.editor.setName("typed");
    f.editor.SelectRow(3); // the editor now shows row 3 and stays in editing
    QVERIFY(f.editor.editing());
    QCOMPARE(f.editor.values().name, QStringLiteral("C"));
    f.editor.setName("typed");
    f.editor.Update();
    QCOMPARE(show(f.table.rows()), (QStringList{"A|1 1|", "B|2 2|", "typed|3 3|"}));
}

void TestPresetEditing::appendAddsAnEmptyRowInEditing() {
    Fixture f({"A|1 1|Timer:8:05 ContT:60", "B|2 2|"});
    QSignalSpy inserted(&f.table, &QAbstractItemModel::rowsInserted);
    // Append adds the row at the end, makes it current and enters editing. Its number cell is
    // right-justified to three characters.
    f.editor.Append();
    QCOMPARE(f.table.count(), 3);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(f.table.currentRow(), 3);
    QCOMPARE(f.table.data(f.table.index(2, 0)).toString(), QStringLiteral("  3"));
    // Empty texts and clear flags; the numbers stay as row 1 left them.
    QCOMPARE(show(f.editor.values()), QStringLiteral("||t8:05|d60"));
    QVERIFY(f.editor.editing());
    QVERIFY(f.editor.canMoveUp());
    QVERIFY(!f.editor.canMoveDown());
    f.editor.setName("C");
    f.editor.Update();
    // Only the name was set, and both flags stayed clear, so the switch and the timing are written
    // empty.
    QCOMPARE(show(f.table.rows()).last(), QStringLiteral("C||"));
}

// Expected current row after a delete: deleting the only row leaves one empty row at 1. Deleting
// the last row moves to the row before it. Deleting a middle row keeps the number, which now holds
// the next row. Deleting the first row keeps row 1.
void TestPresetEditing::deleteRemovesTheCurrentRow_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("the only row") << QStringList{"A|1 1|ContT:5"} << 1 << QStringList{"||"} << 1;
    QTest::newRow("the last row") << QStringList{"A|1|", "B|2|", "C|3|"} << 3
                                  << QStringList{"A|1|", "B|2|"} << 2;
    QTest::newRow("a middle row") << QStringList{"A|1|", "B|2|", "C|3|"} << 2
                                  << QStringList{"A|1|", "C|3|"} << 2;
    QTest::newRow("the first row") << QStringList{"A|1|", "B|2|"} << 1 << QStringList{"B|2|"} << 1;
}

void TestPresetEditing::deleteRemovesTheCurrentRow() {
    QFETCH(QStringList, rows);
    QFETCH(int, current);
    QFETCH(QStringList, left);
    QFETCH(int, currentAfter);
    Fixture f(rows);
    f.editor.SelectRow(current);
    f.editor.Edit();
    f.editor.Delete();
    QCOMPARE(show(f.table.rows()), left);
    QCOMPARE(f.table.currentRow(), currentAfter);
    // The number column is renumbered after the removal, right-justified to three characters.
    QCOMPARE(f.table.data(f.table.index(currentAfter - 1, 0)).toString(),
             QString::number(currentAfter).rightJustified(3));
    // Delete ends editing and reloads the editor from the new current row.
    QVERIFY(!f.editor.editing());
    QCOMPARE(f.editor.values().name, f.table.row(currentAfter).Name);
    QCOMPARE(f.editor.canMoveUp(), currentAfter > 1);
    QCOMPARE(f.editor.canMoveDown(), currentAfter < f.table.count());
}

void TestPresetEditing::movesSwapRowsAndFollowThem() {
    // Row 1 has no timing, so the defaults 10:30 and 300 stay; selecting B then sets only D9.
    Fixture f({"A|1|", "B|2|ContT:9", "C|3|"});
    f.editor.MoveUp(); // at row 1: nothing
    QCOMPARE(show(f.table.rows()), (QStringList{"A|1|", "B|2|ContT:9", "C|3|"}));
    QCOMPARE(f.table.currentRow(), 1);

    f.editor.SelectRow(2);
    f.editor.Edit();
    // MoveDown swaps rows 2 and 3, and the current row follows B to row 3.
    f.editor.MoveDown();
    QCOMPARE(show(f.table.rows()), (QStringList{"A|1|", "C|3|", "B|2|ContT:9"}));
    QCOMPARE(f.table.currentRow(), 3);
    QCOMPARE(show(f.editor.values()), QStringLiteral("B|2|t10:30|D9"));
    QVERIFY(f.editor.editing()); // moves leave editing as it was
    QVERIFY(!f.editor.canMoveDown());

    f.editor.MoveDown(); // at the last row: nothing
    QCOMPARE(show(f.table.rows()), (QStringList{"A|1|", "C|3|", "B|2|ContT:9"}));
    // Two MoveUps carry B from row 3 to row 1.
    f.editor.MoveUp();
    f.editor.MoveUp();
    QCOMPARE(show(f.table.rows()), (QStringList{"B|2|ContT:9", "A|1|", "C|3|"}));
    QCOMPARE(f.table.currentRow(), 1);
    QVERIFY(!f.editor.canMoveUp());
}

void TestPresetEditing::loadingRefreshesAndLeavesEditing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");
    {
        PresetTable source;
        source.setRows(rowsOf({"First|1 1|Timer:6:00 ", "Second|2 2|"}));
        source.SavePresetFile(path);
    }
    Fixture f({"A|1|", "B|2|", "C|3|"});
    f.editor.SelectRow(3);
    f.editor.Edit();
    // Loading makes row 1 current, ends editing and shows row 1. Seconds keep 300 because "First"
    // has no duration.
    f.table.LoadPresetFile(path);
    QCOMPARE(f.table.currentRow(), 1);
    QVERIFY(!f.editor.editing());
    QCOMPARE(show(f.editor.values()), QStringLiteral("First|1 1|T6:00|d300"));
    QVERIFY(!f.editor.canMoveUp());
    QVERIFY(f.editor.canMoveDown());
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestPresetEditing)
#include "tst_presetediting.moc"
