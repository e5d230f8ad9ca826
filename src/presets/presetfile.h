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

/// The bytes of a preset file, every line ended by CR LF: in `charset` (the set the list was
/// read in) when every character fits in it, otherwise in the locale's character set, and as
/// UTF-8 with its mark when that cannot hold them either. A UTF-8 or UTF-16 file starts with its
/// byte-order mark. *usedCharset, when given, receives the set written.
QByteArray EncodePresetFile(const QStringList &lines, const QByteArray &charset = QByteArray(),
                            QByteArray *usedCharset = nullptr);

/// A preset file as read: its rows and how its bytes were decoded.
struct PresetFileContent {
    QList<PresetRow> rows;
    QByteArray charset;      // the character set used (util::DecodeText); empty: no such file
    qsizetype badBytes = 0;  // bytes that could not be decoded
    qsizetype utf8Lines = 0; // UTF-8 lines of a file whose other lines are in `charset`
};

/// The rows of a preset file's bytes decoded in `charset` (empty: detected, util::DecodeText).
PresetFileContent DecodePresetFile(const QByteArray &bytes,
                                   const QByteArray &charset = QByteArray());

/// Reads the preset file `fileName` in `charset` (empty: detected): its rows and how it was
/// decoded, or one empty row when there is no such file. Throws util::Error naming the file
/// when it exists but cannot be read.
PresetFileContent ReadPresetFileContent(const QString &fileName,
                                        const QByteArray &charset = QByteArray());

/// What a load has to tell the user, in `language`: the character set, when it is neither UTF-8
/// nor the locale's (with the number of UTF-8 lines of a mixed file), and the number of bytes
/// that could not be read; empty when there is nothing to tell.
QString DescribePresetRead(const PresetFileContent &content, int language);

/// What a save that changed the file's character set from `before` to `after` has to tell the
/// user, in `language`; empty when it kept the set (or the list had none yet).
QString DescribeCharsetChange(const QByteArray &before, const QByteArray &after, int language);

/// ReadPresetFileContent(fileName).rows.
QList<PresetRow> ReadPresetFile(const QString &fileName);

/// Writes `rows` to `fileName` in one piece where its folder allows a temporary file beside it
/// (replacing the old file only when everything was written), otherwise directly into the file.
/// The character set is chosen as EncodePresetFile does; the one written is returned. Throws
/// util::Error naming the file on any failure; the previous file is then untouched (with the
/// direct write, a failure in the middle of writing can leave it cut short).
QByteArray WritePresetFile(const QString &fileName, const QList<PresetRow> &rows, int language,
                           const QDateTime &saveTime, const QByteArray &charset = QByteArray());

} // namespace presets
