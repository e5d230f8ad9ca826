/*
 * Checks the fixed 220-byte SystemData record and the rules that move it between memory and a
 * ValueStore. The record's layout is pinned byte by byte: little-endian 32-bit fields,
 * length-prefixed byte strings with a fixed capacity, and reserved bytes that are carried through
 * untouched. overlay copies stored bytes over a record, while LoadSystemData, SaveSystemData and
 * Settings decide what is accepted, in which order values are written, and how window size,
 * language and the program's folder are fixed up at start. Before each test, XDG_CONFIG_HOME
 * points at a fresh temporary folder, so every FileValueStore starts empty; RecordingStore logs
 * writes without touching any file.
 */
#include "settings/filevaluestore.h"
#include "settings/settings.h"
#include "settings/systemdata.h"
#include "util/encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace settings;

namespace {

// Writes the value low byte first: 321 becomes 41 01 00 00. get32 undoes this, and the final cast
// restores the sign, so FE FF FF FF reads back as -2.
void put32(QByteArray &image, int offset, qint32 value) {
    for (int i = 0; i < 4; ++i)
        image[offset + i] = char((quint32(value) >> (8 * i)) & 0xFF);
}

qint32 get32(const QByteArray &image, int offset) {
    quint32 u = 0;
    for (int i = 0; i < 4; ++i)
        u |= quint32(quint8(image.at(offset + i))) << (8 * i);
    return qint32(u);
}

// The first-run record, byte by byte, as the switcher program has always stored it.
QByteArray expectedDefaultImage() {
    // Zero-filled, so every byte not set here must be zero in a default record. Offsets as pinned
    // by the tests below: 0 InPorts, 4 OutPorts, 8 WinLeft, 12 WinTop, 84 ComPortIndex, 88
    // BaudRateIndex, 92 DeviceID, 96 SwitchOutput, 100 SwitchInput, 104 MtrxKind's length byte
    // with its text from 105, 206 Language, 208 WinWidth and 212 WinHeight. Byte 204 is one of the
    // reserved bytes.
    QByteArray image(220, '\0');
    put32(image, 0, 4);
    put32(image, 4, 2);
    put32(image, 8, 100);
    put32(image, 12, 100);
    put32(image, 84, 1);
    put32(image, 88, 0);
    image[92] = 'C';
    put32(image, 96, 1);
    put32(image, 100, 1);
    image[104] = 7;
    image.replace(105, 7, "VGA-4x2");
    image[204] = 3;
    image[206] = 1;
    put32(image, 208, 800);
    put32(image, 212, 600);
    return image;
}

// Records the order of the writes a save makes.
class RecordingStore : public ValueStore {
public:
    // Write kinds and names in the order they were called, such as "string .Memo".
    QStringList log;
    QString memo;
    QByteArray record;

    bool openKey() override { return true; }
    void closeKey() override {}
    // Every name looks absent: the query succeeds with a default ValueInfo, and both reads fail.
    bool queryValue(const QString &, ValueInfo *info) override {
        *info = ValueInfo();
        return true;
    }
    bool readValue(const QString &, QByteArray *) override { return false; }
    bool readString(const QString &, QString *) override { return false; }
    bool writeBinary(const QString &name, const QByteArray &bytes) override {
        log << QStringLiteral("binary ") + name;
        record = bytes;
        return true;
    }
    bool writeString(const QString &name, const QString &text) override {
        log << QStringLiteral("string ") + name;
        memo = text;
        return true;
    }
    bool writeInt32(const QString &name, qint32) override {
        log << QStringLiteral("int32 ") + name;
        return true;
    }
};

} // namespace

class TstSystemData : public QObject {
    Q_OBJECT

private:
    // Replaced in every init; resetting the pointer deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_home;

    // A fixed program path, so the folder Settings derives from it is the same on every machine.
    static std::unique_ptr<Settings> startSettings() {
        return std::make_unique<Settings>(std::make_unique<FileValueStore>(),
                                          QStringLiteral("/opt/vududoro/bin/vududoro"));
    }
    // Plants a raw record under "SystemData", the value that LoadSystemData and Settings read.
    static void store(const QByteArray &image) {
        FileValueStore s;
        RegWriteBinary(s, QStringLiteral("SystemData"), image.constData(), int(image.size()));
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Makes FileValueStore::DefaultPath resolve inside the fresh folder, so no test reads the
        // user's real settings or another test's file.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    }

    void defaultRecordIsTheFirstRunImage() {
        QCOMPARE(SystemData::defaults().image(), expectedDefaultImage());
        QCOMPARE(SystemData().image(), expectedDefaultImage());
        const SystemData d = SystemData::defaults();
        QCOMPARE(d.MtrxKind, QStringLiteral("VGA-4x2"));
        QCOMPARE(d.DeviceID, u'C');
        QCOMPARE(d.Language, qint8(1));
    }

    // Every field is set to a value other than its default, including extremes such as 0x7FFFFFFF
    // and -1, to pin its offset. Strings are one length byte followed by the bytes, so
    // "matrix-host" is 0B and then 11 bytes. DeviceID is one UTF-16 unit, low byte first: Ω is
    // U+03A9, so A9 03. ActivePage -1 is stored as FF. Reading the image into a fresh record and
    // writing it out again must give the identical bytes.
    void fieldsLandAtTheirOffsetsAndReadBack() {
        SystemData d;
        d.InPorts = 0x01020304;
        d.OutPorts = -2;
        d.WinLeft = -100;
        d.WinTop = 0x7FFFFFFF;
        d.UseRS232 = true;
        d.UseAsServer = true;
        d.ServerName = QStringLiteral("matrix-host");
        d.ComPortIndex = 7;
        d.BaudRateIndex = 2;
        d.DeviceID = u'\u03A9';
        d.SwitchOutput = 128;
        d.SwitchInput = 0;
        d.MtrxKind = QStringLiteral("AV-128x128");
        d.OtherCmd = QStringLiteral("*!");
        d.ActivePage = -1;
        d.Language = 2;
        d.WinWidth = 1024;
        d.WinHeight = 768;
        d.CmdKindIndex = 6;
        const QByteArray image = d.image();
        QCOMPARE(image.size(), 220);
        QCOMPARE(image.mid(0, 4), QByteArray("\x04\x03\x02\x01"));
        QCOMPARE(get32(image, 4), -2);
        QCOMPARE(get32(image, 8), -100);
        QCOMPARE(get32(image, 12), 0x7FFFFFFF);
        QCOMPARE(image.mid(16, 2), QByteArray("\x01\x01"));
        QCOMPARE(image.mid(18, 12), QByteArray("\x0Bmatrix-host"));
        QCOMPARE(get32(image, 84), 7);
        QCOMPARE(get32(image, 88), 2);
        QCOMPARE(image.mid(92, 2), QByteArray("\xA9\x03"));
        QCOMPARE(get32(image, 96), 128);
        QCOMPARE(get32(image, 100), 0);
        QCOMPARE(image.mid(104, 11), QByteArray("\x0A"
                                                "AV-128x128"));
        QCOMPARE(image.mid(137, 3), QByteArray("\x02*!"));
        QCOMPARE(quint8(image.at(203)), quint8(0xFF));
        QCOMPARE(image.at(204), char(3));
        QCOMPARE(image.at(206), char(2));
        QCOMPARE(get32(image, 208), 1024);
        QCOMPARE(get32(image, 212), 768);
        QCOMPARE(get32(image, 216), 6);

        SystemData back;
        back.overlay(image);
        QCOMPARE(back.image(), image);
        QCOMPARE(back.ServerName, d.ServerName);
        QCOMPARE(back.DeviceID, d.DeviceID);
        QCOMPARE(back.ActivePage, qint8(-1));
        QCOMPARE(back.WinTop, 0x7FFFFFFF);
    }

    // Each reserved byte gets a distinct marker 0x40 + offset % 64, for example 0x53 at offset 83.
    // overlay keeps them, and image writes them back even after other fields change.
    void reservedBytesAreKeptAsRead() {
        QByteArray image = expectedDefaultImage();
        const int reserved[] = {83, 94, 95, 202, 204, 205, 207};
        for (int offset : reserved)
            image[offset] = char(0x40 + offset % 64);
        SystemData d;
        d.overlay(image);
        d.InPorts = 16; // a field change leaves the reserved bytes alone
        d.MtrxKind = QStringLiteral("AV-16x16");
        const QByteArray out = d.image();
        for (int offset : reserved)
            QCOMPARE(out.at(offset), char(0x40 + offset % 64));
    }

    // Capacities are 64 bytes for ServerName and OtherCmd and 32 for MtrxKind; the length byte
    // records how many bytes were stored, and longer text is cut. The character-boundary rows run
    // only when the ANSI encoding is UTF-8.
    void shortStringsAreCutToTheirCapacity_data() {
        QTest::addColumn<int>("field"); // 0 ServerName, 1 MtrxKind, 2 OtherCmd
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("readBack");

        const QString ascii70 = QString(70, QLatin1Char('s'));
        QTest::newRow("server name 70 -> 64") << 0 << ascii70 << 64 << ascii70.left(64);
        QTest::newRow("server name of 64 stays") << 0 << ascii70.left(64) << 64 << ascii70.left(64);
        QTest::newRow("model 40 -> 32")
            << 1 << QString(40, QLatin1Char('m')) << 32 << QString(32, QLatin1Char('m'));
        QTest::newRow("free command 65 -> 64")
            << 2 << QString(65, QLatin1Char('c')) << 64 << QString(64, QLatin1Char('c'));
        QTest::newRow("empty") << 0 << QString() << 0 << QString();
        if (util::AnsiIsUtf8()) {
            // 3 bytes a character: 21 whole characters fit in 64 bytes, 10 in 32.
            QTest::newRow("server name never splits a character")
                << 0 << QString(22, QChar(0x4E2D)) << 63 << QString(21, QChar(0x4E2D));
            // "AV-" takes 3 bytes and each 矩 takes 3, so 3 + 9 × 3 = 30; a tenth character would
            // need 33 bytes and is dropped whole.
            QTest::newRow("model never splits a character")
                << 1 << QStringLiteral("AV-") + QString(11, QChar(0x77E9)) << 30
                << QStringLiteral("AV-") + QString(9, QChar(0x77E9));
        }
    }
    void shortStringsAreCutToTheirCapacity() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(QString, readBack);
        // Length-byte offsets, indexed like members, so one body tests each string field through a
        // pointer to member.
        static const int offsets[] = {18, 104, 137};
        SystemData d;
        QString SystemData::*const members[] = {&SystemData::ServerName, &SystemData::MtrxKind,
                                                &SystemData::OtherCmd};
        d.*members[field] = text;
        const QByteArray image = d.image();
        QCOMPARE(image.size(), 220);
        QCOMPARE(int(quint8(image.at(offsets[field]))), bytes);
        SystemData back;
        back.overlay(image);
        QCOMPARE(back.*members[field], readBack);
        // The neighbours are untouched by a long text.
        QCOMPARE(back.ComPortIndex, 1);
        QCOMPARE(back.ActivePage, qint8(0));
        QCOMPARE(back.image().at(204), char(3));
    }

    // The length byte claims 200 bytes, but MtrxKind's field holds 32 (bytes 105 to 136). Only
    // those 32 are read, and OtherCmd at 137 still reads as its own one-byte text.
    void damagedLengthByteReadsNoFurtherThanTheField() {
        QByteArray image = expectedDefaultImage();
        image[104] = char(200); // model text claims 200 bytes
        image.replace(105, 32, QByteArray(32, 'k'));
        image[137] = 1; // OtherCmd right behind it
        image[138] = 'z';
        SystemData d;
        d.overlay(image);
        QCOMPARE(d.MtrxKind, QString(32, QLatin1Char('k')));
        QCOMPARE(d.OtherCmd, QStringLiteral("z"));
    }

    void firstRunGivesTheDefaultsAndCreatesTheKey() {
        const auto s = startSettings();
        QCOMPARE(s->data().image(), expectedDefaultImage());
        // The first start both returns the defaults and creates the store file.
        QVERIFY(QFile::exists(FileValueStore::DefaultPath()));
    }

    // Each row stores something unfit under "SystemData": one byte more than the record, or a
    // value of the wrong type. Loading must then report false and leave the defaults whole.
    void storedValuesThatAreIgnored_data() {
        QTest::addColumn<int>("kind"); // 0 binary, 1 string, 2 int32
        QTest::addColumn<QByteArray>("bytes");
        QByteArray big(221, '\x05');
        QTest::newRow("221 bytes") << 0 << big;
        QTest::newRow("string") << 1 << QByteArray("\x10\x00\x00\x00", 4);
        QTest::newRow("int32") << 2 << QByteArray();
    }
    void storedValuesThatAreIgnored() {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        {
            FileValueStore s;
            QVERIFY(s.openKey());
            if (kind == 0)
                QVERIFY(s.writeBinary(QStringLiteral("SystemData"), bytes));
            else if (kind == 1)
                QVERIFY(s.writeString(QStringLiteral("SystemData"), QString(300, QChar('x'))));
            else
                QVERIFY(s.writeInt32(QStringLiteral("SystemData"), 16));
            s.closeKey();
        }
        SystemData d;
        FileValueStore s;
        QVERIFY(!LoadSystemData(s, d));
        QCOMPARE(d.image(), expectedDefaultImage());
    }

    // A stored value shorter than 220 bytes replaces only that many leading bytes; here bytes 0 to
    // 15 change, through WinTop at 12 = -7, and the rest stay default.
    void shortStoredValueOverlaysTheLeadingFields() {
        QByteArray sixteen(16, '\0');
        put32(sixteen, 0, 8);
        put32(sixteen, 4, 4);
        put32(sixteen, 8, 5);
        put32(sixteen, 12, -7);
        store(sixteen);
        const auto s = startSettings();
        QByteArray expected = expectedDefaultImage();
        expected.replace(0, 16, sixteen);
        QCOMPARE(s->data().image(), expected);
        QCOMPARE(s->data().WinTop, -7);
    }

    // A width below 200 becomes 720 and a height below 200 becomes 500, with exactly 200 kept.
    // INT_MIN counts as small too.
    void windowSizeRule_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");
        QTest::newRow("199 wide") << true << 199 << 600 << 720 << 600;
        QTest::newRow("200 wide stays") << true << 200 << 200 << 200 << 200;
        QTest::newRow("-5 wide") << true << -5 << 600 << 720 << 600;
        QTest::newRow("0 high") << true << 800 << 0 << 800 << 500;
        QTest::newRow("both small") << true << 1 << 199 << 720 << 500;
        QTest::newRow("most negative") << true << INT_MIN << INT_MIN << 720 << 500;
        QTest::newRow("large stays") << true << 4000 << 3000 << 4000 << 3000;
        // With nothing stored, LoadSystemData reports false, but the rule still fixes the record's
        // own small sizes.
        QTest::newRow("nothing stored, record small") << false << 10 << 150 << 720 << 500;
    }
    void windowSizeRule() {
        QFETCH(bool, stored);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        SystemData d;
        if (stored) {
            QByteArray image = expectedDefaultImage();
            put32(image, 208, width);
            put32(image, 212, height);
            store(image);
        } else {
            d.WinWidth = width;
            d.WinHeight = height;
        }
        FileValueStore s;
        QCOMPARE(LoadSystemData(s, d), stored);
        QCOMPARE(d.WinWidth, expectedWidth);
        QCOMPARE(d.WinHeight, expectedHeight);
    }

    // Saving writes the memo before the record, and each write exactly once. The memo is the fixed
    // 69-character MemoText and does not depend on the record's fields.
    void saveWritesTheMemoFirstThenTheRecord() {
        RecordingStore s;
        SystemData d;
        d.ServerName = QStringLiteral("10.0.0.9");
        SaveSystemData(s, d);
        QCOMPARE(s.log, (QStringList{QStringLiteral("string .Memo"),
                                     QStringLiteral("binary SystemData")}));
        QCOMPARE(s.memo.size(), 69);
        QCOMPARE(s.memo, MemoText());
        QVERIFY(s.memo.contains(QStringLiteral("ZqVuduDoro")));
        QCOMPARE(s.record, d.image());
    }

    // A full round trip through the file: fields changed in one Settings come back in the next,
    // and a reserved byte planted in an earlier record (83 = 0x5A) survives the save.
    void savedRecordComesBackOnTheNextStart() {
        QByteArray image = expectedDefaultImage();
        image[83] = char(0x5A); // reserved bytes from an earlier save survive a save
        store(image);
        {
            const auto s = startSettings();
            SystemData &d = s->data();
            d.UseRS232 = true;
            d.ServerName = QStringLiteral("relay.local");
            d.DeviceID = u'D';
            d.MtrxKind = QStringLiteral("AV-8x8");
            d.Language = 0;
            d.WinWidth = 1280;
            s->SaveSystemData();
        }
        const auto s = startSettings();
        const SystemData &d = s->data();
        QVERIFY(d.UseRS232);
        QCOMPARE(d.ServerName, QStringLiteral("relay.local"));
        QCOMPARE(d.DeviceID, u'D');
        QCOMPARE(d.MtrxKind, QStringLiteral("AV-8x8"));
        QCOMPARE(d.Language, qint8(0));
        QCOMPARE(d.WinWidth, 1280);
        QCOMPARE(d.image().at(83), char(0x5A));
        QCOMPARE(d.image().at(204), char(3));
        QString memo;
        QVERIFY(RegReadString(s->store(), QStringLiteral(".Memo"), &memo));
        QCOMPARE(memo, MemoText());
    }

    // Maps a locale to a language index: Chinese for mainland China, Singapore or Simplified
    // script gives 1; Taiwan, Hong Kong, Macao or Traditional script gives 2; anything else,
    // including other languages, gives 0.
    void firstStartSpeaksTheSystemLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language");
        QTest::newRow("English") << "en_US" << 0;
        QTest::newRow("German: English, not Chinese") << "de_DE" << 0;
        QTest::newRow("C / POSIX") << "C" << 0;
        QTest::newRow("mainland China") << "zh_CN" << 1;
        QTest::newRow("Singapore") << "zh_SG" << 1;
        QTest::newRow("Simplified script") << "zh-Hans" << 1;
        QTest::newRow("Taiwan") << "zh_TW" << 2;
        QTest::newRow("Hong Kong") << "zh_HK" << 2;
        QTest::newRow("Macao") << "zh_MO" << 2;
        QTest::newRow("Traditional script") << "zh-Hant" << 2;
    }

    // applyFirstStartLanguage changes Language only when no record was loaded from the store.
    void firstStartSpeaksTheSystemLanguage() {
        QFETCH(QString, locale);
        QFETCH(int, language);
        QCOMPARE(settings::LanguageForLocale(QLocale(locale)), language);
        // No stored record: the system's language.
        const auto first = startSettings();
        QVERIFY(!first->hadStoredRecord());
        first->applyFirstStartLanguage(QLocale(locale));
        QCOMPARE(int(first->data().Language), language);
        // A stored record keeps its language, whatever the system speaks.
        QByteArray image = expectedDefaultImage();
        // Picks 0 when the system's language is 2, otherwise 2, so the stored language never
        // equals the system's and a wrongly applied system language would show.
        const int stored = language == 2 ? 0 : 2; // a language other than the system's
        image[206] = char(stored);
        store(image);
        const auto later = startSettings();
        QVERIFY(later->hadStoredRecord());
        later->applyFirstStartLanguage(QLocale(locale));
        QCOMPARE(int(later->data().Language), stored);
    }

    // Language stays as stored, even out of range, so a save writes it back unchanged; language()
    // and text() fall back to 0 for anything outside 0 to 2.
    void languageOutOfRangeLooksUpEnglish_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("effective");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 0;
        QTest::newRow("127") << 127 << 0;
        QTest::newRow("-1") << -1 << 0;
    }
    void languageOutOfRangeLooksUpEnglish() {
        QFETCH(int, stored);
        QFETCH(int, effective);
        QByteArray image = expectedDefaultImage();
        image[206] = char(stored);
        store(image);
        const auto s = startSettings();
        QCOMPARE(int(s->data().Language), stored); // kept as stored, written back unchanged
        QCOMPARE(s->language(), effective);
        QCOMPARE(s->text(0), LangText(effective, 0));
        QCOMPARE(s->text(159), LangText(effective, 159));
    }

    // The folder is the program path up to and including its last '/', cut to 250 bytes in the
    // ANSI encoding. In UTF-8, "/a" takes 2 bytes and 82 three-byte characters take 246, so 248 in
    // all; an 83rd would reach 251 and is dropped whole.
    void appDirEndsWithTheSeparatorAndIsCut_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("appDir");
        QTest::newRow("plain") << QStringLiteral("/opt/vududoro/bin/vududoro")
                               << QByteArray("/opt/vududoro/bin/");
        QTest::newRow("root") << QStringLiteral("/vududoro") << QByteArray("/");
        const QString longDir = QStringLiteral("/") + QString(300, QLatin1Char('d'));
        QTest::newRow("long path cut to 250") << longDir + QStringLiteral("/vududoro")
                                              << (longDir + QLatin1Char('/')).toLatin1().left(250);
        if (util::AnsiIsUtf8()) {
            const QString wide = QStringLiteral("/a") + QString(100, QChar(0x77E9)); // 3 bytes each
            QTest::newRow("cut never splits a character")
                << wide + QStringLiteral("/vududoro")
                << (QStringLiteral("/a") + QString(82, QChar(0x77E9))).toUtf8();
        }
    }
    void appDirEndsWithTheSeparatorAndIsCut() {
        QFETCH(QString, program);
        QFETCH(QByteArray, appDir);
        QCOMPARE(AppDirFor(program), appDir);
        // A RecordingStore keeps this Settings from touching any file. appDirAnsi returns the raw
        // bytes, and AppDir the same bytes decoded with FromAnsi.
        Settings s(std::make_unique<RecordingStore>(), program);
        QCOMPARE(s.appDirAnsi(), appDir);
        QCOMPARE(s.AppDir(), util::FromAnsi(appDir));
    }
};

QTEST_MAIN(TstSystemData)
#include "tst_systemdata.moc"
