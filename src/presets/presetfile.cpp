/*
 * Reads and writes preset files: a line that begins with a preset keyword gives a name, and the
 * two lines after it give the switch text and the timing. Reading decodes the bytes with
 * util::DecodeText, splits them into lines and parses them. Writing composes a header line, a
 * save-time line and four lines per preset, encodes them in the first character set that holds
 * them all, and saves through util::SaveFileContents. The set found on reading is returned in
 * PresetFileContent and can be passed back to WritePresetFile, which returns the set it used; the
 * Describe functions turn these into messages in the given language.
 */
#include "presetfile.h"

#include "settings/langtext.h"
#include "settings/moretexts.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/savefile.h"
#include "util/textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace presets {

namespace {

// These row numbers are passed with the language to settings::LangText to get the keyword, the
// header comment and the save-time label.
constexpr int kPresetKeywordRow = 130;
constexpr int kHeaderCommentRow = 133;
constexpr int kSaveTimeRow = 134;
constexpr int kCommentCut = 1000; // characters removed from a line's "//" on

// The preset keywords that the reader accepts (English, Simplified and Traditional Chinese).
const QStringList &presetKeywords() {
    // Each keyword includes its colon. Matching is by prefix on the line after its comment is cut
    // and it is trimmed, so "  Preset: A" matches.
    static const QStringList keywords{QStringLiteral("Preset:"), QStringLiteral("预案:"),
                                      QStringLiteral("預案:")};
    return keywords;
}

bool isPresetLine(const QString &text) {
    for (const QString &keyword : presetKeywords()) {
        if (text.startsWith(keyword))
            return true;
    }
    return false;
}

// A field as one line of the file: a line break or NUL inside it would shift or end every preset
// after it on reading, so each becomes a blank.
QString oneLine(const QString &field) {
    QString line = field;
    // A name "a\nb" is written as "a b", which keeps the file's fixed four lines per preset.
    for (QChar &c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace

QList<PresetRow> ParsePresetLines(const QStringList &lines) {
    QList<PresetRow> rows;
    const qsizetype count = lines.size();
    qsizetype i = 0;
    while (i < count) {
        QString text = lines.at(i);
        ++i;
        // "//" starts a comment anywhere on a line, so it is cut before the keyword test. Switch
        // and timing lines are taken from the list as they stand, comments included.
        const qsizetype comment = text.indexOf(QLatin1String("//"));
        if (comment >= 0)
            text.remove(comment, kCommentCut);
        text = util::TrimText(text);
        if (!isPresetLine(text))
            continue;
        PresetRow row;
        // The name is everything after the first colon, trimmed: "Preset:   Morning" gives
        // "Morning".
        row.Name = util::TrimText(text.mid(text.indexOf(QLatin1Char(':')) + 1));
        // Editors that trim trailing blank lines drop the last preset's empty timing line: one
        // line after a preset line is still its switch text. A preset line that ends the file
        // gets empty texts, never those of the preset before it.
        if (i < count) {
            // Example: a file ending with the lines "Preset: A" and "on" gives Switch "on" and an
            // empty Timing.
            row.Switch = lines.at(i);
            ++i;
        }
        if (i < count) {
            row.Timing = lines.at(i);
            ++i;
        }
        rows.append(row);
    }
    // An empty file, or one with no preset line, yields one empty row, so callers always get at
    // least one row.
    if (rows.isEmpty())
        rows.append(PresetRow{});
    return rows;
}

QString FormatSaveTime(const QDateTime &saveTime) {
    const QLocale locale = QLocale::system();
    // The time is added only when it is not exactly midnight, so a save time of 00:00 shows the
    // date alone.
    QString text = locale.toString(saveTime.date(), QLocale::ShortFormat);
    if (saveTime.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(saveTime.time(), QLocale::LongFormat);
    return text;
}

QStringList ComposePresetLines(const QList<PresetRow> &rows, int language,
                               const QDateTime &saveTime) {
    QStringList lines;
    // Two header lines plus four per row (blank separator, keyword line, switch, timing): 3 rows
    // give 14 lines.
    lines.reserve(2 + 4 * rows.size());
    lines.append(settings::LangText(language, kHeaderCommentRow));
    lines.append(settings::LangText(language, kSaveTimeRow) + FormatSaveTime(saveTime));
    const QString keyword = settings::LangText(language, kPresetKeywordRow) + QLatin1Char(' ');
    for (const PresetRow &row : rows) {
        lines.append(QString());
        lines.append(keyword + oneLine(row.Name));
        lines.append(oneLine(row.Switch));
        lines.append(oneLine(row.Timing));
    }
    return lines;
}

QByteArray EncodePresetFile(const QStringList &lines, const QByteArray &charset,
                            QByteArray *usedCharset) {
    QString text;
    qsizetype size = 0;
    // Each line takes two more characters for its "\r\n", the last line included.
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    // The set the list was read in keeps the file readable where it came from; then the
    // locale's; a character that neither can hold would be lost, so then UTF-8 with its mark,
    // which every reader of preset files takes.
    QList<QByteArray> choices;
    // The sets are tried in order: the given set, then the locale's, then UTF-8. The first one for
    // which util::EncodeIn reports that every character fits is used.
    if (!charset.isEmpty())
        choices << charset;
    choices << util::LocaleCharset() << QByteArrayLiteral("UTF-8");
    for (const QByteArray &choice : choices) {
        bool fits = false;
        const QByteArray bytes = util::EncodeIn(text, choice, &fits);
        if (!fits)
            continue;
        if (usedCharset)
            *usedCharset = choice;
        // The Unicode sets get their byte order mark in front, so that readers can recognise the
        // encoding.
        if (choice == "UTF-8")
            return QByteArray("\xEF\xBB\xBF") + bytes;
        if (choice == "UTF-16LE")
            return QByteArray("\xFF\xFE") + bytes;
        if (choice == "UTF-16BE")
            return QByteArray("\xFE\xFF") + bytes;
        return bytes;
    }
    // Reached only when no set reported a fit; the text is then written as UTF-8 with its mark all
    // the same.
    if (usedCharset)
        *usedCharset = QByteArrayLiteral("UTF-8");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

PresetFileContent DecodePresetFile(const QByteArray &bytes, const QByteArray &charset) {
    const util::DecodedText decoded = util::DecodeText(bytes, charset);
    PresetFileContent content;
    content.rows = ParsePresetLines(util::SplitLines(decoded.text));
    content.charset = decoded.charset;
    content.badBytes = decoded.badBytes;
    content.utf8Lines = decoded.utf8Lines;
    return content;
}

PresetFileContent ReadPresetFileContent(const QString &fileName, const QByteArray &charset) {
    QFile file(fileName);
    // A missing file is not an error: it gives one empty row, no charset, zero bad bytes and zero
    // UTF-8 lines.
    if (!file.exists())
        return {{PresetRow{}}, QByteArray(), 0, 0};
    if (!file.open(QIODevice::ReadOnly)) {
        throw util::Error(QStringLiteral("Cannot read the preset file \"%1\": %2")
                              .arg(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // The error state is checked after readAll, so that a failure during the read throws instead
    // of parsing partial content.
    if (file.error() != QFileDevice::NoError) {
        throw util::Error(QStringLiteral("Cannot read the preset file \"%1\": %2")
                              .arg(fileName, file.errorString()));
    }
    return DecodePresetFile(bytes, charset);
}

QString DescribePresetRead(const PresetFileContent &content, int language) {
    using settings::MoreText;
    QStringList parts;
    const QByteArray charset = content.charset;
    // The mixed-lines message names the set and the count of UTF-8 lines. Without such lines, the
    // set is named only when it is neither UTF-8 nor the locale's. The parts, including the
    // bad-byte count, are joined with blanks, and the result is empty when there is nothing to
    // report.
    if (content.utf8Lines > 0) {
        parts << settings::MoreLangText(language, MoreText::PresetReadMixed)
                     .arg(util::CharsetDisplayName(charset))
                     .arg(content.utf8Lines);
    } else if (!charset.isEmpty() && charset != "UTF-8" && charset != util::LocaleCharset()) {
        parts << settings::MoreLangText(language, MoreText::PresetReadAs)
                     .arg(util::CharsetDisplayName(charset));
    }
    if (content.badBytes > 0) {
        parts << settings::MoreLangText(language, MoreText::PresetBadBytes).arg(content.badBytes);
    }
    return parts.join(QLatin1Char(' '));
}

QString DescribeCharsetChange(const QByteArray &before, const QByteArray &after, int language) {
    // Nothing to report when the file was not read in a known set, or when it is saved in the same
    // set.
    if (before.isEmpty() || before == after)
        return QString();
    return settings::MoreLangText(language, settings::MoreText::PresetSavedInOtherSet)
        .arg(util::CharsetDisplayName(after), util::CharsetDisplayName(before));
}

QList<PresetRow> ReadPresetFile(const QString &fileName) {
    return ReadPresetFileContent(fileName).rows;
}

QByteArray WritePresetFile(const QString &fileName, const QList<PresetRow> &rows, int language,
                           const QDateTime &saveTime, const QByteArray &charset) {
    auto fail = [&](const QString &reason) {
        throw util::Error(
            QStringLiteral("Cannot write the preset file \"%1\": %2").arg(fileName, reason));
    };
    // Both checks come before anything is encoded or written, so a refused file is left untouched.
    const QFileInfo info(fileName);
    // The temporary file would replace a write-protected file without asking; refuse instead.
    if (info.isDir())
        fail(QStringLiteral("it is a directory"));
    if (info.exists() && !info.isWritable())
        fail(QStringLiteral("the file is write-protected"));

    QByteArray used;
    const QByteArray bytes =
        EncodePresetFile(ComposePresetLines(rows, language, saveTime), charset, &used);
    // SaveFileContents returns empty text on success and the reason otherwise; the reason is
    // thrown together with the file name.
    const QString reason = util::SaveFileContents(fileName, bytes);
    if (!reason.isEmpty())
        fail(reason);
    // The set actually used, which can differ from charset; DescribeCharsetChange compares the
    // two.
    return used;
}

} // namespace presets
