/*
 * Holds the preset list as a Qt table model whose model rows mirror the data rows one to one, with
 * column 0 computed from the position rather than stored. Edits go through the 1-based row
 * methods, which ignore out-of-range numbers, set the modified flag and emit the matching model
 * signals so attached views stay in step. LoadPresetFile and SavePresetFile go through the preset
 * file functions and keep the character set a later save should reuse, along with what the last
 * read or save reported.
 */
#include "presettable.h"

#include "settings/langtext.h"
#include "util/textutil.h"

#include <QDateTime>

namespace presets {

namespace {
// Language text row of the name column's header; the switch and timing headers follow it, so
// section 2 reads row 95 and section 3 reads row 96.
constexpr int kFirstHeaderRow = 94; // "Preset name", "Matrix switch", "Auto schedule"
}

// The list starts with one empty row, so count() is at least 1 and row 1 is always a valid current
// row.
PresetTable::PresetTable(QObject *parent) : QAbstractTableModel(parent), m_rows{PresetRow{}} {}

int PresetTable::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

int PresetTable::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Display and tool tip roles return the same text; model row i shows data row i + 1, so model row
// 0 carries the number text of row 1.
QVariant PresetTable::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const PresetRow &r = m_rows.at(index.row());
    switch (index.column()) {
    case kNumberColumn:
        return RowNumberText(index.row() + 1);
    case kNameColumn:
        return r.Name;
    case kSwitchColumn:
        return r.Switch;
    case kTimingColumn:
        return r.Timing;
    default:
        return {};
    }
}

QVariant PresetTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == kNumberColumn)
        return QString();
    if (section > kNumberColumn && section < kColumnCount)
        return settings::LangText(m_language, kFirstHeaderRow + section - kNameColumn);
    return {};
}

Qt::ItemFlags PresetTable::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void PresetTable::setLanguage(int language) {
    if (language == m_language)
        return;
    m_language = language;
    emit headerDataChanged(Qt::Horizontal, kNameColumn, kTimingColumn);
}

PresetRow PresetTable::row(int r) const {
    if (r < 1 || r > count())
        return {};
    return m_rows.at(r - 1);
}

void PresetTable::setRow(int r, const PresetRow &row) {
    if (r < 1 || r > count())
        return;
    m_rows[r - 1] = row;
    setModified(true);
    emit dataChanged(index(r - 1, kNameColumn), index(r - 1, kTimingColumn));
}

void PresetTable::setRows(const QList<PresetRow> &rows) {
    beginResetModel();
    // An empty list is replaced by one empty row to keep count() at least 1.
    m_rows = rows.isEmpty() ? QList<PresetRow>{PresetRow{}} : rows;
    endResetModel();
    setModified(true);
    setCurrentRow(1);
}

void PresetTable::appendEmptyRow() {
    // The new model row index equals the old count, the position just after the last row.
    beginInsertRows(QModelIndex(), count(), count());
    m_rows.append(PresetRow{});
    endInsertRows();
    setModified(true);
}

void PresetTable::removeDataRow(int r) {
    if (r < 1 || r > count())
        return;
    // Removing the only row would break the at-least-one-row rule, so it is cleared through setRow
    // instead, which also marks the list modified.
    if (count() == 1) {
        setRow(1, PresetRow{});
        return;
    }
    beginRemoveRows(QModelIndex(), r - 1, r - 1);
    m_rows.removeAt(r - 1);
    endRemoveRows();
    setModified(true);
    // Only a current row now past the end is pulled back; other current rows keep their number.
    // For example, with 5 rows and row 5 current, removing row 2 leaves 4 rows and makes row 4
    // current.
    if (m_current > count())
        setCurrentRow(count());
}

void PresetTable::swapRows(int a, int b) {
    if (a < 1 || a > count() || b < 1 || b > count() || a == b)
        return;
    m_rows.swapItemsAt(a - 1, b - 1);
    setModified(true);
    emit dataChanged(index(a - 1, kNameColumn), index(a - 1, kTimingColumn));
    emit dataChanged(index(b - 1, kNameColumn), index(b - 1, kTimingColumn));
}

void PresetTable::setCurrentRow(int r) {
    // With count() at least 1 the result always lies in 1..count(); for example, 0 becomes 1, and
    // 9 on a 4-row list becomes 4.
    r = qBound(1, r, count());
    if (r == m_current)
        return;
    m_current = r;
    emit currentRowChanged(r);
}

QString PresetTable::RowNumberText(int r) {
    return util::FormatNum(r, 3, 3);
}

void PresetTable::NumberPresetRows() {
    // Column 0 is derived from the position, so there is nothing to store; views repaint it.
    emit dataChanged(index(0, kNumberColumn), index(count() - 1, kNumberColumn));
}

void PresetTable::setFileName(const QString &fileName) {
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    emit presetFileNameChanged(fileName);
}

void PresetTable::setModified(bool modified) {
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void PresetTable::LoadPresetFile(const QString &fileName, const QByteArray &charset) {
    // Read first: a failure leaves the table and the file name as they were.
    PresetFileContent content = ReadPresetFileContent(fileName, charset);
    beginResetModel();
    m_rows = content.rows;
    endResetModel();
    // A file of two character sets cannot be written back in both: it is saved in the locale's.
    m_charset = content.utf8Lines > 0 ? QByteArray() : content.charset;
    m_lastRead = std::move(content);
    setModified(false);
    NumberPresetRows();
    setFileName(fileName);
    // Row 1 is set directly, since the file functions return at least one row; currentRowChanged
    // fires only if another row was current.
    const bool moved = m_current != 1;
    m_current = 1;
    if (moved)
        emit currentRowChanged(1);
    emit presetFileLoaded();
}

void PresetTable::SavePresetFile(const QString &fileName) {
    // The previous set is captured before writing; a mixed file is described as its set followed
    // by " + UTF-8". State changes only after WritePresetFile returns, so a throw leaves the
    // charset, lastRead, the modified flag and the file name as they were.
    const QByteArray before =
        m_lastRead.utf8Lines > 0 ? m_lastRead.charset + " + UTF-8" : m_charset;
    const QByteArray used =
        WritePresetFile(fileName, m_rows, m_language, QDateTime::currentDateTime(), m_charset);
    m_charsetBeforeSave = before;
    m_savedCharset = used;
    m_charset = used;
    // After a save the list counts as read cleanly in the written set, with no bad bytes and no
    // UTF-8 lines, so the next save's before value is that set.
    m_lastRead = PresetFileContent{{}, used, 0, 0};
    setModified(false);
    setFileName(fileName);
}

} // namespace presets
