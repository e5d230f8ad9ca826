#include "presetfile.h"

#include "settings/langtext.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace presets {

namespace {

constexpr int kPresetKeywordRow = 130;
constexpr int kHeaderCommentRow = 133;
constexpr int kSaveTimeRow = 134;
constexpr int kCommentCut = 1000; // characters removed from a line's "//" on

// The preset keywords that the reader accepts (English, Simplified and Traditional Chinese).
const QStringList &presetKeywords() {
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
        const qsizetype comment = text.indexOf(QLatin1String("//"));
        if (comment >= 0)
            text.remove(comment, kCommentCut);
        text = util::TrimText(text);
        if (!isPresetLine(text))
            continue;
        PresetRow row;
        row.Name = util::TrimText(text.mid(text.indexOf(QLatin1Char(':')) + 1));
        // A damaged file may end right after a preset line: that preset keeps empty texts.
        if (i + 2 <= count) {
            row.Switch = lines.at(i);
            row.Timing = lines.at(i + 1);
            i += 2;
        }
        rows.append(row);
    }
    if (rows.isEmpty())
        rows.append(PresetRow{});
    return rows;
}

QString FormatSaveTime(const QDateTime &saveTime) {
    const QLocale locale = QLocale::system();
    QString text = locale.toString(saveTime.date(), QLocale::ShortFormat);
    if (saveTime.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(saveTime.time(), QLocale::LongFormat);
    return text;
}

QStringList ComposePresetLines(const QList<PresetRow> &rows, int language,
                               const QDateTime &saveTime) {
    QStringList lines;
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

QByteArray EncodePresetFile(const QStringList &lines) {
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    if (util::AnsiIsUtf8())
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    const QByteArray bytes = util::ToAnsi(text);
    // A character the locale's character set cannot hold would be lost: such a list is written
    // as UTF-8 with its mark, which every reader of preset files takes.
    if (util::FromAnsi(bytes) != text)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return bytes;
}

QList<PresetRow> ReadPresetFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.exists())
        return {PresetRow{}};
    if (!file.open(QIODevice::ReadOnly)) {
        throw util::Error(QStringLiteral("Cannot read the preset file \"%1\": %2")
                              .arg(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw util::Error(QStringLiteral("Cannot read the preset file \"%1\": %2")
                              .arg(fileName, file.errorString()));
    }
    return ParsePresetLines(util::SplitLines(util::DecodeTextFile(bytes)));
}

void WritePresetFile(const QString &fileName, const QList<PresetRow> &rows, int language,
                     const QDateTime &saveTime) {
    auto fail = [&](const QString &reason) {
        throw util::Error(
            QStringLiteral("Cannot write the preset file \"%1\": %2").arg(fileName, reason));
    };
    const QFileInfo info(fileName);
    // The temporary file would replace a write-protected file without asking; refuse instead.
    if (info.isDir())
        fail(QStringLiteral("it is a directory"));
    if (info.exists() && !info.isWritable())
        fail(QStringLiteral("the file is write-protected"));

    const QByteArray bytes = EncodePresetFile(ComposePresetLines(rows, language, saveTime));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit())
        fail(file.errorString());
}

} // namespace presets
