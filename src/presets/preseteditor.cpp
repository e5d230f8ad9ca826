/*
 * Keeps the preset editor's field values in step with the PresetTable's current row and writes
 * them back into it. Each setter copies the values, changes one field and passes the copy through
 * setValues, which emits valuesChanged only when something differs. Select reads the current row
 * into the fields and sets the move states. The table's currentRowChanged signal runs Select, so
 * operations that change the current row are refreshed through that signal, while the others call
 * Select themselves.
 */
#include "preseteditor.h"

#include "presettable.h"
#include "timing.h"
#include "util/textutil.h"

namespace presets {

using V = PresetEditorValues;

PresetEditor::PresetEditor(PresetTable &table, QObject *parent) : QObject(parent), m_table(table) {
    // Making another row current always refreshes the editor, whoever changed it.
    connect(&m_table, &PresetTable::currentRowChanged, this, &PresetEditor::Select);
    connect(&m_table, &PresetTable::presetFileLoaded, this, [this] {
        Select();
        SetPresetEditing(false);
    });
}

// Text that is not a 32-bit integer gives min: FieldValue("abc", 0, 23) is 0, and "99" gives 23.
int PresetEditor::FieldValue(const QString &text, int min, int max) {
    qint32 value = 0;
    if (!util::ToInt32(text, &value))
        return min;
    return qBound(min, int(value), max);
}

// Comparing first means that setting the same values again emits nothing.
void PresetEditor::setValues(const PresetEditorValues &values) {
    if (values == m_values)
        return;
    m_values = values;
    emit valuesChanged(m_values);
}

void PresetEditor::setName(const QString &name) {
    V v = m_values;
    v.name = name;
    setValues(v);
}

void PresetEditor::setSwitchText(const QString &text) {
    V v = m_values;
    v.switchText = text;
    setValues(v);
}

void PresetEditor::setTimeFlag(bool on) {
    V v = m_values;
    v.timeFlag = on;
    setValues(v);
}

void PresetEditor::setHour(int hour) {
    V v = m_values;
    // setHour(30) stores 23. If 23 was already stored, setValues emits nothing, so the extra emit
    // makes the field show 23 instead of the typed 30.
    v.hour = qBound(V::kHourMin, hour, V::kHourMax);
    setValues(v);
    if (v.hour != hour)
        emit valuesChanged(m_values); // the field shows the bound, not what was typed
}

void PresetEditor::setMinute(int minute) {
    V v = m_values;
    v.minute = qBound(V::kMinuteMin, minute, V::kMinuteMax);
    setValues(v);
    if (v.minute != minute)
        emit valuesChanged(m_values);
}

void PresetEditor::setDurationFlag(bool on) {
    V v = m_values;
    v.durationFlag = on;
    setValues(v);
}

void PresetEditor::setSeconds(int seconds) {
    V v = m_values;
    v.seconds = qBound(V::kSecondsMin, seconds, V::kSecondsMax);
    setValues(v);
    if (v.seconds != seconds)
        emit valuesChanged(m_values);
}

void PresetEditor::Select() {
    const int a = m_table.currentRow();
    // Rows count from 1: row 1 cannot move up and row count() cannot move down. With one row, both
    // are false.
    m_canMoveUp = a > 1;
    m_canMoveDown = a < m_table.count();
    emit moveStatesChanged(m_canMoveUp, m_canMoveDown);

    const PresetRow row = m_table.row(a);
    V v = m_values;
    v.name = row.Name;
    v.switchText = row.Switch;
    const TimingValues timing = ParseTiming(row.Timing);
    v.durationFlag = timing.durationFlag;
    v.timeFlag = timing.timeFlag;
    // The fields keep what they showed where the text gives no value.
    if (timing.seconds)
        v.seconds = qBound(V::kSecondsMin, *timing.seconds, V::kSecondsMax);
    if (timing.hour)
        v.hour = qBound(V::kHourMin, *timing.hour, V::kHourMax);
    if (timing.minute)
        v.minute = qBound(V::kMinuteMin, *timing.minute, V::kMinuteMax);
    setValues(v);
}

void PresetEditor::SelectRow(int row) {
    // The table is changed only when the clamped row differs from the current one; otherwise the
    // fields are refreshed here directly.
    if (qBound(1, row, m_table.count()) != m_table.currentRow())
        m_table.setCurrentRow(row); // selects through currentRowChanged
    else
        Select();
}

void PresetEditor::Edit() {
    SetPresetEditing(true);
}

void PresetEditor::Update() {
    const V &v = m_values;
    PresetRow row;
    row.Name = v.name;
    row.Switch = v.switchText;
    row.Timing =
        ComposeTiming(v.timeFlag, v.hour, v.minute, v.durationFlag, v.seconds, m_table.language());
    m_table.setRow(m_table.currentRow(), row);
    SetPresetEditing(false);
}

void PresetEditor::Append() {
    // After appending, the new row's number is count(), and SelectRow loads its empty fields
    // before editing starts.
    m_table.appendEmptyRow();
    SelectRow(m_table.count());
    SetPresetEditing(true);
    m_table.NumberPresetRows();
}

void PresetEditor::Delete() {
    // Select follows so that the fields and move states show whichever row is current after the
    // removal.
    m_table.removeDataRow(m_table.currentRow());
    Select();
    SetPresetEditing(false);
    m_table.NumberPresetRows();
}

void PresetEditor::MoveUp() {
    const int a = m_table.currentRow();
    if (a <= 1)
        return;
    // Swap first, then select the new position: row 3 moved up is selected as row 2, and Select
    // recomputes the move states for it.
    m_table.swapRows(a - 1, a);
    SelectRow(a - 1);
}

void PresetEditor::MoveDown() {
    const int a = m_table.currentRow();
    if (a >= m_table.count())
        return;
    m_table.swapRows(a, a + 1);
    SelectRow(a + 1);
}

void PresetEditor::SetPresetEditing(bool on) {
    m_editing = on;
    emit editingChanged(on);
}

} // namespace presets
