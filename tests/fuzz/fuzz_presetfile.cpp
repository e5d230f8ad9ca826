// Preset files from other machines: the input is a preset file read under one of several
// character sets; what was read, saved again and read back must be the same list. Rows made of
// any text must also come back as saved (a line break or NUL in a field is written as a blank,
// the name loses what follows a "//" and the blanks around it).
#include "fuzzinput.h"
#include "presets/presetfile.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/textutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using presets::PresetRow;

namespace {

const char *const kCodesets[] = {"UTF-8",        "GB18030",     "Big5",   "ISO-8859-1",
                                 "windows-1252", "Shift_JIS",   "EUC-KR", "KOI8-R",
                                 "windows-1251", "ISO-8859-15", "GBK",    "EUC-JP"};
constexpr int kCodesetCount = int(sizeof kCodesets / sizeof *kCodesets);

QTemporaryDir *g_dir = nullptr;

QString show(const QList<PresetRow> &rows) {
    QString s;
    for (const PresetRow &r : rows)
        s += QStringLiteral("[%1|%2|%3]").arg(r.Name, r.Switch, r.Timing);
    return s;
}

QList<PresetRow> saveAndRead(const QList<PresetRow> &rows, int language) {
    const QString name = g_dir->filePath(QStringLiteral("saved.zqm"));
    presets::WritePresetFile(name, rows, language, QDateTime(QDate(2024, 3, 9), QTime(8, 5, 7)));
    return presets::ReadPresetFile(name);
}

// What a field becomes as one line of the file, and a name as the reader takes it back.
QString oneLine(QString field) {
    for (QChar &c : field) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            c = QLatin1Char(' ');
    }
    return field;
}
QString nameAsRead(const QString &name) {
    QString line = QStringLiteral("Preset: ") + oneLine(name);
    const qsizetype comment = line.indexOf(QLatin1String("//"));
    if (comment >= 0)
        line.remove(comment, 1000);
    line = util::TrimText(line);
    return util::TrimText(line.mid(line.indexOf(QLatin1Char(':')) + 1));
}

// A UTF-16 file may hold a lone surrogate, which the reader keeps; no character set can write
// it, so a save writes '?' in its place (the file was damaged already).
QList<PresetRow> asWritable(QList<PresetRow> rows) {
    auto fix = [](QString &text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                text[i] = QLatin1Char('?');
        }
    };
    for (PresetRow &r : rows) {
        fix(r.Name);
        fix(r.Switch);
        fix(r.Timing);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    util::OverrideAnsiCodeset(kCodesets[in.byte() % kCodesetCount]);
    const int language = in.byte() % 3;

    if (in.flag()) {
        // Rows of any text, saved and read back.
        QList<PresetRow> rows;
        while (!in.atEnd() && rows.size() < 64)
            rows.append(PresetRow{in.text(), in.text(), in.text()});
        if (rows.isEmpty())
            rows.append(PresetRow{});
        QList<PresetRow> expected;
        for (const PresetRow &r : rows)
            expected.append(PresetRow{nameAsRead(r.Name), oneLine(r.Switch), oneLine(r.Timing)});
        FUZZ_EQUAL(show(saveAndRead(rows, language)), show(expected));
    } else {
        // A file as found: whatever it holds reads as a list that survives a save.
        const QString name = g_dir->filePath(QStringLiteral("found.zqm"));
        QFile file(name);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(in.rest());
        file.close();
        const QList<PresetRow> rows = presets::ReadPresetFile(name);
        FUZZ_CHECK(!rows.isEmpty());
        FUZZ_EQUAL(show(saveAndRead(rows, language)), show(asWritable(rows)));
    }
    return 0;
}
