#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The preset file: a text file of lines with the extension ".zqm". Two comment lines, then four
// lines per preset (an empty line, the preset keyword and the name, the switch text, the timing
// text). Written in the locale's character set with CR LF line ends.
namespace presets {

/// One preset of the list: its name, its switch text and its timing text, stored as entered.
struct PresetRow {
    QString Name;
    QString Switch;
    QString Timing;

    bool operator==(const PresetRow &other) const = default;
};

/// The rows that a preset file's lines hold, as the reader accepts them; one empty row when
/// there is no preset line.
QList<PresetRow> ParsePresetLines(const QStringList &lines);

/// The lines of a preset file for `rows`, with the keywords of `language` and the save time; a
/// line break or NUL inside a field is written as a blank.
QStringList ComposePresetLines(const QList<PresetRow> &rows, int language,
                               const QDateTime &saveTime);

/// The save time as line 2 shows it: the locale's short date, a blank and its long time; only
/// the date when the time is exactly midnight.
QString FormatSaveTime(const QDateTime &saveTime);

/// The bytes of a preset file: the lines in the locale's character set (the UTF-8 mark first
/// when that is UTF-8), every line ended by CR LF.
QByteArray EncodePresetFile(const QStringList &lines);

/// Reads the preset file `fileName`: its rows, or one empty row when there is no such file.
/// Throws util::Error naming the file when it exists but cannot be read.
QList<PresetRow> ReadPresetFile(const QString &fileName);

/// Writes `rows` to `fileName` in one piece: a temporary file beside it replaces the old one
/// only when everything was written. Throws util::Error naming the file on any failure; the
/// previous file is then untouched.
void WritePresetFile(const QString &fileName, const QList<PresetRow> &rows, int language,
                     const QDateTime &saveTime);

} // namespace presets
