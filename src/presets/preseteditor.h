#pragma once

#include <QObject>
#include <QString>

namespace presets {

class PresetTable;

/// The values of the preset editor's fields.
struct PresetEditorValues {
    static constexpr int kHourMin = 0, kHourMax = 23, kHourStart = 10;
    static constexpr int kMinuteMin = 0, kMinuteMax = 59, kMinuteStart = 30;
    static constexpr int kSecondsMin = 1, kSecondsMax = 7200, kSecondsStart = 300;

    QString name;
    QString switchText;
    bool timeFlag = false;
    int hour = kHourStart;
    int minute = kMinuteStart;
    bool durationFlag = false;
    int seconds = kSecondsStart;

    bool operator==(const PresetEditorValues &other) const = default;
};

/// The editing of the preset list: the editor's values, editing mode, and the operations
/// select, edit, update, append, delete, move up and move down on the table's current row.
/// The Preset page shows the values and enabled states and calls the operations.
class PresetEditor : public QObject {
    Q_OBJECT
public:
    /// Works on `table` (not owned); refreshes and leaves editing whenever a file is loaded.
    explicit PresetEditor(PresetTable &table, QObject *parent = nullptr);

    const PresetEditorValues &values() const { return m_values; }

    // The fields as the user changes them; numbers are held to their ranges.
    void setName(const QString &name);
    void setSwitchText(const QString &text);
    void setTimeFlag(bool on);
    void setHour(int hour);
    void setMinute(int minute);
    void setDurationFlag(bool on);
    void setSeconds(int seconds);
    /// A number field's text: a number is held to min..max, anything else counts as `min`.
    static int FieldValue(const QString &text, int min, int max);

    /// Editing mode: the fields accept input and Update is possible.
    bool editing() const { return m_editing; }
    bool canEdit() const { return !m_editing; }
    bool canUpdate() const { return m_editing; }
    /// Set by select: the current row is not the first / not the last.
    bool canMoveUp() const { return m_canMoveUp; }
    bool canMoveDown() const { return m_canMoveDown; }

    /// Refreshes the editor from the current row (parsed timing values where there are any).
    void Select();
    /// Makes `row` current and selects it (the user picked a row in the grid).
    void SelectRow(int row);
    /// Starts editing.
    void Edit();
    /// Writes the editor into the current row (timing with the table's language) and stops
    /// editing.
    void Update();
    /// Adds an empty row at the end, makes it current and starts editing.
    void Append();
    /// Removes the current row (clears it when it is the only one) and stops editing.
    void Delete();
    /// Exchanges the current row with the one above and follows it.
    void MoveUp();
    /// Exchanges the current row with the one below and follows it.
    void MoveDown();
    /// Switches the editor between editing (fields enabled, Update possible) and showing
    /// (Edit possible).
    void SetPresetEditing(bool on);

signals:
    /// Any of the editor's values changed (by select or by a setter's clamping).
    void valuesChanged(const presets::PresetEditorValues &values);
    /// Editing mode was set: the fields, their labels and Update take `on`, Edit takes !on.
    void editingChanged(bool on);
    /// Select set the move commands' enabled states.
    void moveStatesChanged(bool canMoveUp, bool canMoveDown);

private:
    void setValues(const PresetEditorValues &values);

    PresetTable &m_table;
    PresetEditorValues m_values;
    bool m_editing = false;
    bool m_canMoveUp = false;
    bool m_canMoveDown = false;
};

} // namespace presets
