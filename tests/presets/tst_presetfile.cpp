/*
 * Tests reading and writing preset files and PresetTable as a list model. ParsePresetLines turns
 * text lines into rows. ReadPresetFile and ReadPresetFileContent decode the bytes by their
 * byte-order mark, the locale charset or GB18030, and report what they found. ComposePresetLines
 * and EncodePresetFile build the saved text and bytes. PresetTable's SavePresetFile and
 * LoadPresetFile must keep the file name, charset, modified state and current row consistent, and
 * must leave the previous file untouched when they fail. POSIX calls (geteuid, setrlimit, signal)
 * set up permission and full-disk conditions, and show() renders rows as "name|switch|timing".
 */
#include "presets/presetfile.h"
#include "presets/presettable.h"
#include "support/lockedfolder.h"
#include "support/presetrows.h"
#include "util/encoding.h"
#include "util/error.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using presets::PresetRow;
using presets::PresetTable;

using testsupport::rowsOf;
using testsupport::show;

// QVERIFY and QCOMPARE return from the enclosing function, which is why these helpers are void. A
// failed write records a test failure and returns here, not from the calling test.
static void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

static QByteArray readBytes(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so comparing against it fails instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds expected bytes in a named charset such as GB18030 or Big5, to compare with what the code
// writes or reads.
static QByteArray encoded(const QString &text, const char *encoding) {
    QStringEncoder e(encoding);
    return e.encode(text);
}

// The effective user id is 0 for the superuser, whom file mode bits do not stop. Permission tests
// skip in that case.
static bool runningAsRoot() {
    return geteuid() == 0;
}

// The header comment and the preset keyword of each language.
static const char *const kHeader[] = {"//This is Matrix preset file, DON'T modify this file!",
                                      "//这是矩阵的切换模式预案文件，请不要随意修改。",
                                      "//這是矩陣的切換模式預案文檔，請不要隨意修改。"};
static const char *const kKeyword[] = {"Preset:", "预案:", "預案:"};
// All three tables are indexed by the language number passed to setLanguage. A locale-formatted
// time follows the save-time prefix, so tests check it only with startsWith.
static const char *const kSaveTime[] = {"//Save time: ", "//保存时间: ", "//保存時間: "};

class TestPresetFile : public QObject {
    Q_OBJECT
private slots:
    void readerAcceptsPresetLines_data();
    void readerAcceptsPresetLines();
    void filesDecodeByMarkLocaleOrGb18030_data();
    void filesDecodeByMarkLocaleOrGb18030();
    void saveAndLoadGiveBackTheRows_data();
    void saveAndLoadGiveBackTheRows();
    void emptyListIsWrittenAsOneEmptyPreset();
    void saveTimeLeavesOutMidnight();
    void nonUtf8LocaleWritesItsOwnCharsetWithoutMark();
    void loadingAMissingFileGivesOneEmptyRow();
    void readFailureLeavesTheTableUnchanged();
    void unreadableFileIsReported();
    void writeFailureKeepsTheOldFileAndName_data();
    void writeFailureKeepsTheOldFileAndName();
    void readOnlyDirectoryFailsTheSave();
    void fixturesFromOtherSystemsReadRight_data();
    void fixturesFromOtherSystemsReadRight();
    void saveKeepsTheCharsetTheListWasReadIn();
    void aWritableFileInALockedFolderIsSavedInPlace();
    void editsMarkTheListModifiedUntilSaved();
    void saveReplacesTheFileInOnePiece();
    void fullDiskLeavesThePreviousFile();
    void modelShowsRowsNumbersAndHeaders();
    void rowNumbersKeepThreeDigits_data();
    void rowNumbersKeepThreeDigits();
};

// A preset is a keyword line followed by exactly two lines, taken as the switch and the timing.
// Lines that yield no preset still give one empty row "||". The keyword is case sensitive and must
// come first on its line, after optional blanks or tabs. The name is the text after the keyword's
// colon, trimmed, with any "//" comment removed.
void TestPresetFile::readerAcceptsPresetLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");
    const QString header = QString::fromUtf8(kHeader[0]);
    QTest::newRow("header only") << QStringList{header, "//Save time: 1/2/26"} << QStringList{"||"};
    QTest::newRow("no lines") << QStringList{} << QStringList{"||"};
    QTest::newRow("two presets") << QStringList{header,     "//Save time: x",
                                                "",         "Preset: Morning",
                                                "1 1 2 2<", "Timer:8:00 ContT:300",
                                                "",         "Preset: Lectern",
                                                "3 5",      ""}
                                 << QStringList{"Morning|1 1 2 2<|Timer:8:00 ContT:300",
                                                "Lectern|3 5|"};
    QTest::newRow("both keyword forms mixed")
        << QStringList{"预案: 早上", "1 1", "定时:8:00 ", "Preset: B", "2 2", ""}
        << QStringList{"早上|1 1|定时:8:00 ", "B|2 2|"};
    QTest::newRow("traditional keyword")
        << QStringList{"預案: 早上", "1 1", "定時:8:00 持續時間:60"}
        << QStringList{"早上|1 1|定時:8:00 持續時間:60"};
    QTest::newRow("lower case is no preset line")
        << QStringList{"preset: A", "1 1", ""} << QStringList{"||"};
    QTest::newRow("keyword not at the start")
        << QStringList{"My Preset: A", "1 1", ""} << QStringList{"||"};
    QTest::newRow("blanks and tabs before the keyword")
        << QStringList{"  \tPreset:   A b  ", "1 1", ""} << QStringList{"A b|1 1|"};
    QTest::newRow("keyword alone") << QStringList{"Preset:", "1 1", ""} << QStringList{"|1 1|"};
    QTest::newRow("name from the first colon")
        << QStringList{"Preset: a:b", "", ""} << QStringList{"a:b||"};
    QTest::newRow("comment cut from the name")
        << QStringList{"Preset: Name // note", "1 1", ""} << QStringList{"Name|1 1|"};
    QTest::newRow("commented-out preset")
        << QStringList{"//Preset: A", "1 1", ""} << QStringList{"||"};
    // Switch and timing lines are kept verbatim, blanks and comments included.
    QTest::newRow("switch and timing keep comments and blanks")
        << QStringList{"Preset: A", " 1 2 //c ", "Timer:8:00 //x"}
        << QStringList{"A| 1 2 //c |Timer:8:00 //x"};
    // The line after a preset line is always its switch, even when it is itself a preset line, so
    // B starts no preset.
    QTest::newRow("two preset lines in a row")
        << QStringList{"Preset: A", "Preset: B", "x", "y"} << QStringList{"A|Preset: B|x"};
    // The comment "//" plus 1200 x is 1202 characters. Cutting 1000 from its start removes the
    // slashes and 998 x, leaving "A" and 202 x.
    QTest::newRow("only 1000 characters cut from a comment")
        << QStringList{"Preset: A//" + QString(1200, 'x'), "", ""}
        << QStringList{"A" + QString(202, 'x') + "||"};
    // A damaged file: a preset line without its two lines gets empty texts, not the texts of
    // the preset before it.
    QTest::newRow("preset line at the end")
        << QStringList{"Preset: A", "1 1", "ContT:5", "Preset: B"}
        << QStringList{"A|1 1|ContT:5", "B||"};
    // Trailing blank lines trimmed by an editor: the last preset keeps its switch text.
    QTest::newRow("preset line with one line after it")
        << QStringList{"Preset: A", "1 1", "ContT:5", "Preset: B", "2 2"}
        << QStringList{"A|1 1|ContT:5", "B|2 2|"};
    QTest::newRow("lobby and lectern without the last empty line")
        << QStringList{"Preset: Lobby", "1 1", "", "Preset: Lectern", "3 5"}
        << QStringList{"Lobby|1 1|", "Lectern|3 5|"};
    // Here "Preset: B" becomes A's switch and the missing timing line is empty.
    QTest::newRow("preset line followed only by a preset line")
        << QStringList{"Preset: A", "Preset: B"} << QStringList{"A|Preset: B|"};
}

void TestPresetFile::readerAcceptsPresetLines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    QCOMPARE(show(presets::ParsePresetLines(lines)), rows);
}

// The same text in each encoding must give the same two rows; the header and save-time comment
// lines produce no rows. FF FE and FE FF marks choose UTF-16 LE or BE. Bytes without a mark are
// decoded by the locale or as GB18030, as the row names say. CRLF, LF and CR all end lines.
void TestPresetFile::filesDecodeByMarkLocaleOrGb18030_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    const QString text = QStringLiteral("//这是矩阵的切换模式预案文件，请不要随意修改。\r\n"
                                        "//保存时间: 2026/12/13\r\n\r\n预案: 早上\r\n1 1 2 2<\r\n"
                                        "定时:8:00 持续时间:300\r\n\r\nPreset: Ünïcode\r\n3 5\r\n"
                                        "\r\n");
    const QStringList rows{"早上|1 1 2 2<|定时:8:00 持续时间:300", "Ünïcode|3 5|"};
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << rows;
    QTest::newRow("UTF-8 without mark (locale)") << text.toUtf8() << rows;
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + encoded(text, "UTF-16LE") << rows;
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + encoded(text, "UTF-16BE") << rows;
    // Written on a Simplified Chinese Windows system: no mark, GB18030 bytes.
    QTest::newRow("GB18030") << encoded(text, "GB18030") << rows;
    QString lf = text;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF line ends") << lf.toUtf8() << rows;
    QString cr = text;
    cr.replace("\r\n", "\r");
    QTest::newRow("CR line ends") << cr.toUtf8() << rows;
    QTest::newRow("no final line end")
        << QByteArray("Preset: A\r\n1 2\r\nContT:5") << QStringList{"A|1 2|ContT:5"};
    // Decoding stops at the NUL byte, so preset B after it is lost.
    QTest::newRow("NUL ends the text")
        << QByteArray("Preset: A\r\n1 2\r\n\r\n") + '\0' + QByteArray("Preset: B\r\n3 4\r\n\r\n")
        << QStringList{"A|1 2|"};
    QTest::newRow("empty file") << QByteArray() << QStringList{"||"};
    // Undecodable bytes give no preset line and so the single empty row.
    QTest::newRow("binary junk") << QByteArray("\x01\x02\xFF\xFE\x80\r\n\x7F", 8)
                                 << QStringList{"||"};
}

void TestPresetFile::filesDecodeByMarkLocaleOrGb18030() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");
    writeBytes(path, bytes);
    QCOMPARE(show(presets::ReadPresetFile(path)), rows);
}

// Every case runs in all three languages. On load, names are trimmed and lose "//" comments, while
// switch and timing keep their blanks and comments. Each CR or LF inside a field is saved as one
// space, so "1 1\r\n2 2" reads back as "1 1  2 2" and the later presets stay aligned.
void TestPresetFile::saveAndLoadGiveBackTheRows_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("loaded");
    const QStringList plain{"Morning|1 1 2 2<|Timer:8:00 ContT:300",
                            "Lectern|3 5|",
                            "||",
                            "讲台 演示|40 3 5 6[|定时:14:05 持续时间:60",
                            "講臺|1 2{|定時:9:00 持續時間:5",
                            "Ünïcödé €|0 0|ContT:7200"};
    const QStringList trimmed{"  Blanks  |  1 2  | ContT:5 ", "Note // cut|1 1 // kept|x // kept"};
    const QStringList trimmedLoaded{"Blanks|  1 2  | ContT:5 ", "Note|1 1 // kept|x // kept"};
    // Line breaks inside a field must not shift the presets after it.
    const QStringList broken{"Two\nlines|1 1\r\n2 2|Timer:8:00\rContT:5", "After|3 3|"};
    const QStringList brokenLoaded{"Two lines|1 1  2 2|Timer:8:00 ContT:5", "After|3 3|"};
    for (int language = 0; language < 3; ++language) {
        QTest::addRow("language %d", language) << language << plain << plain;
        QTest::addRow("language %d, names trimmed", language)
            << language << trimmed << trimmedLoaded;
        QTest::addRow("language %d, line breaks in fields", language)
            << language << broken << brokenLoaded;
        QTest::addRow("language %d, one empty row", language)
            << language << QStringList{"||"} << QStringList{"||"};
    }
}

void TestPresetFile::saveAndLoadGiveBackTheRows() {
    QFETCH(int, language);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, loaded);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");

    PresetTable table;
    table.setLanguage(language);
    table.setRows(rowsOf(rows));
    table.SavePresetFile(path);
    QCOMPARE(table.PresetFileName(), path);

    const QByteArray bytes = readBytes(path);
    // A byte-order mark is written only when the locale charset is UTF-8.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), util::AnsiIsUtf8());
    QVERIFY(bytes.endsWith("\r\n"));
    const QString text = util::DecodeTextFile(bytes);
    // The header and save-time lines give 2 line ends; each preset adds 4 (a blank line, keyword,
    // switch and timing). The six plain rows give 2 + 24 = 26.
    QCOMPARE(text.count("\r\n"), 2 + 4 * rows.size());
    QCOMPARE(text.count('\n'), text.count("\r\n")); // no lone LF
    QCOMPARE(text.count('\r'), text.count("\r\n")); // no lone CR
    const QStringList lines = util::SplitLines(text);
    QCOMPARE(lines.at(0), QString::fromUtf8(kHeader[language]));
    QVERIFY(lines.at(1).startsWith(QString::fromUtf8(kSaveTime[language])));
    QCOMPARE(lines.at(2), QString());
    // The keyword is always followed by one space before the name.
    QVERIFY(lines.at(3).startsWith(QString::fromUtf8(kKeyword[language]) + ' '));

    PresetTable other;
    other.LoadPresetFile(path);
    QCOMPARE(show(other.rows()), loaded);
    QCOMPARE(other.PresetFileName(), path);
}

void TestPresetFile::emptyListIsWrittenAsOneEmptyPreset() {
    // The single default row is written as "Preset: " with a trailing space and two empty lines.
    // The encoded bytes are the optional mark, then the lines joined by CRLF with a final CRLF, in
    // the locale charset.
    const QDateTime when(QDate(2026, 12, 13), QTime(9, 5, 7));
    const QStringList lines = presets::ComposePresetLines({PresetRow{}}, 0, when);
    QCOMPARE(lines, (QStringList{QString::fromUtf8(kHeader[0]),
                                 "//Save time: " + presets::FormatSaveTime(when), "",
                                 "Preset: ", "", ""}));
    QByteArray expected = util::AnsiIsUtf8() ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    expected += util::ToAnsi(lines.join("\r\n") + "\r\n");
    QCOMPARE(presets::EncodePresetFile(lines), expected);
}

// OverrideAnsiCodeset changes the charset EncodePresetFile uses. The override is cleared at once
// with an empty array, before any QCOMPARE can return early and leave it set for later tests.
void TestPresetFile::nonUtf8LocaleWritesItsOwnCharsetWithoutMark() {
    const QStringList lines{QString::fromUtf8(kHeader[1]), QString::fromUtf8(kKeyword[1]) + " A"};
    const QString text = lines.join("\r\n") + "\r\n";

    // A Simplified Chinese locale: GB18030 bytes, no byte-order mark, and they read back.
    util::OverrideAnsiCodeset("GB18030");
    const QByteArray gb = presets::EncodePresetFile(lines);
    const QString gbBack = util::DecodeTextFile(gb);
    // A Western locale cannot hold the Chinese text: UTF-8 with its mark keeps it whole.
    util::OverrideAnsiCodeset("ISO-8859-1");
    const QByteArray latin = presets::EncodePresetFile(lines);
    util::OverrideAnsiCodeset(QByteArray());

    QCOMPARE(gb, encoded(text, "GB18030"));
    QCOMPARE(gbBack, text);
    QCOMPARE(latin, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

// A time of exactly midnight is left out, giving only the short date. One second later the long
// time follows after a space.
void TestPresetFile::saveTimeLeavesOutMidnight() {
    const QLocale locale = QLocale::system();
    const QDate day(2026, 3, 4);
    QCOMPARE(presets::FormatSaveTime(QDateTime(day, QTime(0, 0))),
             locale.toString(day, QLocale::ShortFormat));
    QCOMPARE(presets::FormatSaveTime(QDateTime(day, QTime(0, 0, 1))),
             locale.toString(day, QLocale::ShortFormat) + ' ' +
                 locale.toString(QTime(0, 0, 1), QLocale::LongFormat));
}

// A missing file still counts as loaded: the table is reset to one empty row with row 1 current,
// the name becomes the missing path, each signal fires once, and no file is created.
void TestPresetFile::loadingAMissingFileGivesOneEmptyRow() {
    QTemporaryDir dir;
    PresetTable table;
    table.setRows(rowsOf({"A|1 1|", "B|2 2|"}));
    table.setCurrentRow(2);
    QSignalSpy loaded(&table, &PresetTable::presetFileLoaded);
    QSignalSpy named(&table, &PresetTable::presetFileNameChanged);
    const QString missing = dir.filePath("missing.zqm");
    table.LoadPresetFile(missing);
    QCOMPARE(show(table.rows()), QStringList{"||"});
    QCOMPARE(table.PresetFileName(), missing);
    QCOMPARE(named.count(), 1);
    QCOMPARE(named.first().first().toString(), missing);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(table.currentRow(), 1);
    QVERIFY(!QFile::exists(missing));
}

// A directory cannot be read as a file. The error names the path, and rows, file name and current
// row stay as saved, with no presetFileLoaded.
void TestPresetFile::readFailureLeavesTheTableUnchanged() {
    QTemporaryDir dir;
    PresetTable table;
    table.setRows(rowsOf({"A|1 1|", "B|2 2|"}));
    table.setCurrentRow(2);
    const QString before = dir.filePath("before.zqm");
    table.SavePresetFile(before);
    QSignalSpy loaded(&table, &PresetTable::presetFileLoaded);

    const QString directory = dir.filePath("sub.zqm");
    QVERIFY(QDir().mkdir(directory));
    try {
        table.LoadPresetFile(directory);
        QFAIL("reading a directory did not fail");
    } catch (const util::Error &e) {
        QVERIFY2(e.message().contains(directory), qPrintable(e.message()));
    }
    QCOMPARE(show(table.rows()), (QStringList{"A|1 1|", "B|2 2|"}));
    QCOMPARE(table.PresetFileName(), before);
    QCOMPARE(table.currentRow(), 2);
    QCOMPARE(loaded.count(), 0);
}

void TestPresetFile::unreadableFileIsReported() {
    if (runningAsRoot())
        QSKIP("file permissions do not bind the superuser");
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.zqm");
    writeBytes(path, "Preset: A\r\n1 1\r\n\r\n");
    // With only the owner's write permission the file cannot be opened for reading. The throw
    // leaves the name empty.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    PresetTable table;
    QVERIFY_THROWS_EXCEPTION(util::Error, table.LoadPresetFile(path));
    QCOMPARE(table.PresetFileName(), QString());
}

// Each target must fail the save: a path under a plain file, a missing directory, an existing
// directory, or an empty name.
void TestPresetFile::writeFailureKeepsTheOldFileAndName_data() {
    QTest::addColumn<QString>("target"); // relative to the temporary directory
    QTest::newRow("parent is a file") << "plain.txt/list.zqm";
    QTest::newRow("missing directory") << "nowhere/list.zqm";
    QTest::newRow("target is a directory") << "folder.zqm";
    QTest::newRow("empty name") << "";
}

void TestPresetFile::writeFailureKeepsTheOldFileAndName() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    writeBytes(dir.filePath("plain.txt"), "keep");
    QVERIFY(QDir(dir.path()).mkdir("folder.zqm"));
    PresetTable table;
    table.setRows(rowsOf({"A|1 1|"}));
    const QString good = dir.filePath("good.zqm");
    table.SavePresetFile(good);
    QSignalSpy named(&table, &PresetTable::presetFileNameChanged);

    const QString path = target.isEmpty() ? QString() : dir.filePath(target);
    try {
        table.SavePresetFile(path);
        QFAIL("the save did not fail");
    } catch (const util::Error &e) {
        // The error quotes the failed path after "preset file"; for the empty name the quotes are
        // empty.
        QVERIFY2(e.message().contains("preset file \"" + path + '"'), qPrintable(e.message()));
    }
    QCOMPARE(table.PresetFileName(), good);
    QCOMPARE(named.count(), 0);
    // The "parent is a file" case must not touch the file it treats as a parent.
    QCOMPARE(readBytes(dir.filePath("plain.txt")), QByteArray("keep"));
}

void TestPresetFile::readOnlyDirectoryFailsTheSave() {
    if (runningAsRoot())
        QSKIP("file permissions do not bind the superuser (the locked-folder test covers root)");
    QTemporaryDir dir;
    const QString sub = dir.filePath("ro");
    QVERIFY(QDir().mkdir(sub));
    const QString path = sub + "/list.zqm";
    PresetTable table;
    table.setRows(rowsOf({"Old|1 1|"}));
    // The first save creates the file so its bytes can be compared after the failing save.
    table.SavePresetFile(path);
    const QByteArray old = readBytes(path);

    // A write-protected file in a writable directory is not replaced.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    table.setRows(rowsOf({"New|2 2|"}));
    QVERIFY_THROWS_EXCEPTION(util::Error, table.SavePresetFile(path));
    QCOMPARE(readBytes(path), old);
}

static QString fixture(const char *name) {
    // TEST_DATA_DIR must expand to a string literal, since it is joined to the literal inside
    // QStringLiteral.
    return QStringLiteral(TEST_DATA_DIR "/presets/") + QLatin1String(name);
}

// charset is the set ReadPresetFileContent reports. badBytes counts bytes it could not decode: the
// GBK file's 0xFF becomes one U+FFFD in "大厅". utf8Lines counts lines read as UTF-8 in a file that
// mixes two sets. A file with nothing special reports the locale charset.
void TestPresetFile::fixturesFromOtherSystemsReadRight_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("badBytes");
    QTest::addColumn<int>("utf8Lines");
    QTest::newRow("Windows-1252") << fixture("windows-1252.zqm") << QByteArray("windows-1252")
                                  << QStringList{"Réunion Müller|1 1 2 2<|Timer:8:00 ",
                                                 "Café Señor|3 5|ContT:300"}
                                  << 0 << 0;
    QTest::newRow("Big5, Traditional keywords")
        << fixture("big5-traditional.zqm") << QByteArray("Big5")
        << QStringList{"會議室|1 1 2 2<|定時:8:00 ", "大廳|3 5|持續時間:300"} << 0 << 0;
    QTest::newRow("GBK with a 0xFF byte")
        << fixture("gbk-ff.zqm") << QByteArray("GB18030")
        << QStringList{"会议室|1 1|", "大厅\uFFFD|2 2|定时:8:00 ", "讲台|3 5|"} << 1 << 0;
    QTest::newRow("UTF-8 part and GBK part")
        << fixture("mixed-utf8-gbk.zqm") << QByteArray("GB18030")
        << QStringList{"早上|1 1|", "晚上|2 2|", "会议室|3 3|定时:9:00 ", "讲台|4 4|"} << 0 << 4;
    QTest::newRow("last empty line trimmed")
        << fixture("lobby-lectern.zqm") << util::LocaleCharset()
        << QStringList{"Lobby|1 1|", "Lectern|3 5|"} << 0 << 0;
}

void TestPresetFile::fixturesFromOtherSystemsReadRight() {
    QFETCH(QString, file);
    QFETCH(QByteArray, charset);
    QFETCH(QStringList, rows);
    QFETCH(int, badBytes);
    QFETCH(int, utf8Lines);
    const presets::PresetFileContent content = presets::ReadPresetFileContent(file);
    QCOMPARE(show(content.rows), rows);
    QCOMPARE(content.charset, charset);
    QCOMPARE(int(content.badBytes), badBytes);
    QCOMPARE(int(content.utf8Lines), utf8Lines);
}

void TestPresetFile::saveKeepsTheCharsetTheListWasReadIn() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");
    QVERIFY(QFile::copy(fixture("big5-traditional.zqm"), path));
    // The copy is made writable by its owner so the save can replace it whatever mode the fixture
    // has.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    PresetTable table;
    table.LoadPresetFile(path);
    // Language 2 selects the Traditional keywords written below.
    table.setLanguage(2);
    table.SavePresetFile(path);
    // Still Big5 (no mark), so the machines that wrote it can read it.
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains(encoded(QStringLiteral("預案: 會議室"), "Big5")));
    QCOMPARE(table.lastSavedCharset(), QByteArray("Big5"));
    QCOMPARE(show(presets::ReadPresetFile(path)),
             (QStringList{"會議室|1 1 2 2<|定時:8:00 ", "大廳|3 5|持續時間:300"}));

    // A name Big5 cannot hold: the locale's set (UTF-8 here, with its mark) and it is said.
    table.setRow(2, PresetRow{QStringLiteral("讲台"), QStringLiteral("3 5"), QString()});
    table.SavePresetFile(path);
    QCOMPARE(table.charsetBeforeSave(), QByteArray("Big5"));
    QCOMPARE(table.lastSavedCharset(), util::LocaleCharset());
    QCOMPARE(presets::DescribeCharsetChange(table.charsetBeforeSave(), table.lastSavedCharset(), 0),
             QStringLiteral("Saved as %1: the list does not fit in Big5.")
                 .arg(util::CharsetDisplayName(util::LocaleCharset())));
    QCOMPARE(presets::ReadPresetFile(path).at(1).Name, QStringLiteral("讲台"));

    // Windows-1252 stays Windows-1252; a list read as a mix of two sets is written in one.
    QVERIFY(QFile::copy(fixture("windows-1252.zqm"), dir.filePath("w.zqm")));
    table.LoadPresetFile(dir.filePath("w.zqm"));
    table.setLanguage(0);
    table.SavePresetFile(dir.filePath("w2.zqm"));
    // The accented name is stored as single-byte Windows-1252 codes, not as UTF-8.
    QVERIFY(readBytes(dir.filePath("w2.zqm")).contains("Preset: R\xE9union M\xFCller"));
    table.LoadPresetFile(fixture("mixed-utf8-gbk.zqm"));
    table.SavePresetFile(dir.filePath("m.zqm"));
    // A list read partly as UTF-8 and partly as GB18030 is reported as both. It is saved in one
    // set, so reading it back finds no UTF-8 lines and all four presets.
    QCOMPARE(table.charsetBeforeSave(), QByteArray("GB18030 + UTF-8"));
    QCOMPARE(presets::ReadPresetFileContent(dir.filePath("m.zqm")).utf8Lines, 0);
    QCOMPARE(presets::ReadPresetFile(dir.filePath("m.zqm")).size(), 4);
}

void TestPresetFile::aWritableFileInALockedFolderIsSavedInPlace() {
    QTemporaryDir dir;
    const QString sub = dir.filePath("shared");
    QVERIFY(QDir().mkdir(sub));
    const QString path = sub + "/list.zqm";
    PresetTable table;
    table.setRows(rowsOf({"Old|1 1|"}));
    table.SavePresetFile(path);
    {
        // The lock lasts for this scope, so the checks below can read and list the folder.
        testsupport::LockedFolder locked(sub);
        QVERIFY(locked.isLocked());
        // No temporary file can be made beside it: a new file fails, the existing one is
        // written in place.
        table.setRows(rowsOf({"New|2 2|"}));
        QVERIFY_THROWS_EXCEPTION(util::Error, table.SavePresetFile(sub + "/new.zqm"));
        table.SavePresetFile(path);
    }
    QCOMPARE(show(presets::ReadPresetFile(path)), QStringList{"New|2 2|"});
    // Neither new.zqm nor any temporary file is left in the folder.
    QCOMPARE(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList{"list.zqm"});
}

void TestPresetFile::editsMarkTheListModifiedUntilSaved() {
    QTemporaryDir dir;
    PresetTable table;
    QSignalSpy modified(&table, &PresetTable::modifiedChanged);
    QVERIFY(!table.isModified());
    // Each kind of edit (append, set, swap, remove) must set the modified flag, and a save clears
    // it again.
    const std::function<void()> edits[] = {
        [&] { table.appendEmptyRow(); },
        [&] {
            table.setRow(1, PresetRow{"A", "1 1", ""});
        },
        [&] { table.swapRows(1, 2); },
        [&] { table.removeDataRow(2); },
    };
    for (const auto &edit : edits) {
        table.SavePresetFile(dir.filePath("l.zqm"));
        QVERIFY(!table.isModified());
        edit();
        QVERIFY(table.isModified());
    }
    table.LoadPresetFile(dir.filePath("l.zqm"));
    QVERIFY(!table.isModified());
    // At least 4 emissions setting the flag, 3 clears by the saves that follow an edit, and 1 by
    // the load make 8. The first save happens while the list is unmodified.
    QVERIFY(modified.count() >= 8);
}

void TestPresetFile::saveReplacesTheFileInOnePiece() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");
    // The old file is far longer than the new list. Reading back exactly two rows shows no old
    // tail remains.
    writeBytes(path, QByteArray(100000, 'x'));
    PresetTable table;
    table.setRows(rowsOf({"A|1 1|", "B|2 2|ContT:5"}));
    table.SavePresetFile(path);
    QCOMPARE(show(presets::ReadPresetFile(path)), (QStringList{"A|1 1|", "B|2 2|ContT:5"}));
    // Nothing but the list is left in the directory (no temporary file).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.zqm"});
}

void TestPresetFile::fullDiskLeavesThePreviousFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.zqm");
    PresetTable table;
    table.setRows(rowsOf({"Old|1 1|"}));
    table.SavePresetFile(path);
    const QByteArray old = readBytes(path);

    // Two thousand rows of about fifty bytes each make a file far over the 4096-byte limit set
    // below.
    QList<PresetRow> many(2000, PresetRow{"A long preset name", "1 2 3 4 5 6", "ContT:300"});
    table.setRows(many);
    // A file size limit stands in for a full disk (and binds the superuser too).
    struct rlimit saved = {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, going over the size limit makes the write fail with an error instead
    // of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QStringList messages;
    for (const QString &target : {path, dir.filePath("other.zqm")}) {
        try {
            table.SavePresetFile(target);
        } catch (const util::Error &e) {
            messages << e.message();
        }
    }
    // The limit and the handler are restored before any QCOMPARE can return early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // Both saves must throw: replacing the existing file and creating a new one. The file name,
    // the old bytes and the directory listing stay as they were.
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.at(1).contains("other.zqm"), qPrintable(messages.at(1)));
    QCOMPARE(table.PresetFileName(), path);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.zqm"});
}

void TestPresetFile::modelShowsRowsNumbersAndHeaders() {
    PresetTable table;
    table.setLanguage(0);
    // Even an empty table shows one row, with four columns: number, name, switch and timing.
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.columnCount(), 4);
    table.setRows(rowsOf({"Morning|1 1|Timer:8:00 ", "Lectern|3 5|"}));
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.data(table.index(1, 0)).toString(), QStringLiteral("  2"));
    QCOMPARE(table.data(table.index(0, 1)).toString(), QStringLiteral("Morning"));
    QCOMPARE(table.data(table.index(0, 2)).toString(), QStringLiteral("1 1"));
    QCOMPARE(table.data(table.index(0, 3)).toString(), QStringLiteral("Timer:8:00 "));
    // Cells are selectable but not editable; changes go through the editor.
    QVERIFY(!(table.flags(table.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(table.flags(table.index(0, 1)) & Qt::ItemIsSelectable);

    QCOMPARE(table.headerData(0, Qt::Horizontal).toString(), QString());
    QCOMPARE(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Preset name"));
    QCOMPARE(table.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Matrix switch"));
    QCOMPARE(table.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Auto schedule"));
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    table.setLanguage(1);
    // A language change emits headerDataChanged once and the header texts change.
    QCOMPARE(headers.count(), 1);
    QVERIFY(table.headerData(1, Qt::Horizontal).toString() != QStringLiteral("Preset name"));
    QVERIFY(!table.headerData(1, Qt::Horizontal).toString().isEmpty());
}

// Only the last three digits are shown, right-justified: 1000 gives "000" and 10234 gives "234".
void TestPresetFile::rowNumbersKeepThreeDigits_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "  1";
    QTest::newRow("12") << 12 << " 12";
    QTest::newRow("123") << 123 << "123";
    QTest::newRow("1000") << 1000 << "000";
    QTest::newRow("10234") << 10234 << "234";
}

void TestPresetFile::rowNumbersKeepThreeDigits() {
    QFETCH(int, row);
    QFETCH(QString, text);
    QCOMPARE(PresetTable::RowNumberText(row), text);
    // The table holds `row` default rows, so the number cell of its last row must match
    // RowNumberText.
    QList<PresetRow> rows(row);
    PresetTable table;
    table.setRows(rows);
    QCOMPARE(table.data(table.index(row - 1, 0)).toString(), text);
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestPresetFile)
#include "tst_presetfile.moc"
