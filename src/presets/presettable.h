#pragma once

#include "presetfile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace presets {

/// The preset list (the Preset tab's grid): data rows numbered from 1, never fewer than one,
/// a current row, and the name of the preset file last loaded or saved. As an item model it has
/// one row per data row (model row r - 1 is data row r) and four columns: the row number, the
/// name, the switch text and the timing text; header texts in the current language; cells are
/// not editable in place.
class PresetTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kNumberColumn = 0, kNameColumn, kSwitchColumn, kTimingColumn, kColumnCount };

    explicit PresetTable(QObject *parent = nullptr);

    // Item model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// The language of the header texts and of the keywords written by SavePresetFile.
    int language() const { return m_language; }
    /// Sets the language (the language switch calls this); announces the new header texts.
    void setLanguage(int language);

    /// Number of data rows (at least 1).
    int count() const { return int(m_rows.size()); }
    /// Data row `r` (1..count()); an empty row for any other number.
    PresetRow row(int r) const;
    /// All data rows in table order.
    const QList<PresetRow> &rows() const { return m_rows; }
    /// Replaces data row `r` (1..count()); other numbers are ignored.
    void setRow(int r, const PresetRow &row);
    /// Replaces every row; an empty list becomes one empty row. The current row becomes 1.
    void setRows(const QList<PresetRow> &rows);
    /// Adds an empty row at the end.
    void appendEmptyRow();
    /// Removes data row `r`; the only row is cleared instead. The current row is not changed.
    void removeDataRow(int r);
    /// Exchanges the texts of data rows `a` and `b`.
    void swapRows(int a, int b);

    /// The current row, 1..count().
    int currentRow() const { return m_current; }
    /// Makes `r` current (held to 1..count()); announces it when it changes.
    void setCurrentRow(int r);

    /// The row number text of column 0: the number right-aligned in three characters (only
    /// the last three digits of larger numbers).
    static QString RowNumberText(int r);
    /// Writes every row's number into column 0 (announces column 0 as changed).
    void NumberPresetRows();

    /// The preset file last loaded or saved, exactly as its name was passed.
    QString PresetFileName() const { return m_fileName; }

    /// Replaces the table with the presets of the file (one empty row when the file does not
    /// exist), read in `charset` (empty: detected), and makes it the current preset file; row 1
    /// becomes current and presetFileLoaded is emitted. Throws util::Error when the file exists
    /// but cannot be read; nothing changes then.
    void LoadPresetFile(const QString &fileName, const QByteArray &charset = QByteArray());
    /// Writes the whole table to the file with the current language's keywords, in the
    /// character set the list was read in when every character fits (else the locale's), and
    /// makes it the current preset file. Throws util::Error when it cannot be written; the file
    /// name stays as it was then.
    void SavePresetFile(const QString &fileName);

    /// How the current preset file was read: its character set (empty for a new list), the
    /// bytes that could not be decoded and the UTF-8 lines of a mixed file.
    const PresetFileContent &lastRead() const { return m_lastRead; }
    /// The character set the last save wrote, and the one the list had before it.
    QByteArray lastSavedCharset() const { return m_savedCharset; }
    QByteArray charsetBeforeSave() const { return m_charsetBeforeSave; }
    /// True when the rows changed since the last load or save.
    bool isModified() const { return m_modified; }

signals:
    /// The current row changed.
    void currentRowChanged(int row);
    /// PresetFileName changed (for the file-name label).
    void presetFileNameChanged(const QString &fileName);
    /// A file was loaded and row 1 made current: the editor refreshes and leaves editing.
    void presetFileLoaded();
    /// isModified() changed.
    void modifiedChanged(bool modified);

private:
    void setFileName(const QString &fileName);
    void setModified(bool modified);

    QList<PresetRow> m_rows;
    int m_current = 1;
    int m_language = 1;
    QString m_fileName;
    PresetFileContent m_lastRead;
    QByteArray m_charset; // the set a save keeps; empty: the locale's
    QByteArray m_savedCharset;
    QByteArray m_charsetBeforeSave;
    bool m_modified = false;
};

} // namespace presets
