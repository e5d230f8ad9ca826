/*
 * Checks FileValueStore, a ValueStore that keeps named values in a JSON file inside the user's
 * config folder. Each value is an object with a type and data: binary as lines of space-separated
 * hex bytes, strings as text, int32 as a JSON number. The Reg* helpers open the key, read or write
 * and close it again. A save merges with what other store objects wrote, replaces the file only
 * once the new contents are complete, keeps entries it cannot read, and falls back to writing in
 * place when no new file can be made. A file that is not a JSON object is renamed aside with a
 * notice, while an empty file counts as an empty store.
 */
#include "settings/filevaluestore.h"
#include "settings/valuestore.h"

#include "support/lockedfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace settings;

namespace {

// Name of the value these tests read and write most often.
const QString kName = QStringLiteral("SystemData");

// Each int becomes one byte, so 0xAA gives the byte AA.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Creates the missing folders, so a store file can be planted before any store object exists.
void writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same here.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstValueStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString storePath() const { return FileValueStore::DefaultPath(); }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    }

    // The store sits under XDG_CONFIG_HOME, which init points at the test's own folder.
    void storeLivesInTheUserConfigFolder() {
        QCOMPARE(FileValueStore::DefaultPath(),
                 m_home->path() + QStringLiteral("/Harnoke/ZqVuduDoro/settings.json"));
    }

    // Reading from a store with no file fails and copies nothing, yet it creates the file.
    void readingCreatesTheKeyAndLeavesTheBufferAlone() {
        FileValueStore store;
        QVERIFY(!QFile::exists(storePath()));
        char buffer[4] = {1, 2, 3, 4};
        QVERIFY(!RegReadBinary(store, kName, buffer, 4));
        QCOMPARE(QByteArray(buffer, 4), bytesOf({1, 2, 3, 4}));
        QVERIFY(QFile::exists(storePath()));
    }

    // The sizes follow registry rules: a string counts its UTF-16 units plus the terminator, two
    // bytes each, so 19 units give 40; an int32 is 4 bytes, and -2 reads as FE FF FF FF.
    // readString refuses a binary value, and RegReadString opens and closes the key on its own
    // after closeKey.
    void valuesKeepTheirTypeAndSize() {
        {
            FileValueStore writer;
            RegWriteBinary(writer, QStringLiteral("bin"), "\x00\xff\x10", 3);
            RegWriteString(writer, QStringLiteral("text"), QStringLiteral("COM3=/dev/ttyUSB0 中"));
            QVERIFY(writer.openKey());
            QVERIFY(writer.writeInt32(QStringLiteral("number"), -2));
            writer.closeKey();
        }
        FileValueStore reader; // a second object sees only what reached the file
        QVERIFY(reader.openKey());
        ValueInfo info;
        QVERIFY(reader.queryValue(QStringLiteral("bin"), &info));
        QCOMPARE(info.type, ValueType::Binary);
        QCOMPARE(info.size, 3);
        QVERIFY(reader.queryValue(QStringLiteral("text"), &info));
        QCOMPARE(info.type, ValueType::String);
        QCOMPARE(info.size, 2 * (19 + 1));
        QVERIFY(reader.queryValue(QStringLiteral("number"), &info));
        QCOMPARE(info.type, ValueType::Int32);
        QCOMPARE(info.size, 4);
        QVERIFY(reader.queryValue(QStringLiteral("absent"), &info));
        QCOMPARE(info.type, ValueType::None);

        QByteArray bytes;
        QVERIFY(reader.readValue(QStringLiteral("bin"), &bytes));
        QCOMPARE(bytes, bytesOf({0x00, 0xFF, 0x10}));
        QVERIFY(reader.readValue(QStringLiteral("number"), &bytes));
        QCOMPARE(bytes, bytesOf({0xFE, 0xFF, 0xFF, 0xFF}));
        QString text;
        QVERIFY(reader.readString(QStringLiteral("text"), &text));
        QCOMPARE(text, QStringLiteral("COM3=/dev/ttyUSB0 中"));
        QVERIFY(!reader.readString(QStringLiteral("bin"), &text));
        reader.closeKey();
        QVERIFY(RegReadString(reader, QStringLiteral("text"), &text));
        QCOMPARE(text, QStringLiteral("COM3=/dev/ttyUSB0 中"));
    }

    // Each row is the raw JSON for "SystemData", read into 8 bytes of 0xAA. An empty binary
    // succeeds but copies nothing. Too many bytes, another type, bad hex or an unknown type all
    // fail and leave the buffer whole.
    void readBinaryRules_data() {
        QTest::addColumn<QByteArray>("storeText"); // the "SystemData" entry as a person writes it
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("buffer"); // an 8-byte buffer of 0xAA before the read

        const QByteArray untouched(8, char(0xAA));
        QTest::newRow("shorter binary fills the front")
            << QByteArray(R"({"type": "binary", "data": ["01 02 03"]})") << true
            << bytesOf({1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
        QTest::newRow("exact size")
            << QByteArray(R"({"type": "binary", "data": ["01 02 03 04 05 06 07 08"]})") << true
            << bytesOf({1, 2, 3, 4, 5, 6, 7, 8});
        QTest::newRow("empty binary")
            << QByteArray(R"({"type": "binary", "data": []})") << true << untouched;
        QTest::newRow("one byte too many")
            << QByteArray(R"({"type": "binary", "data": ["01 02 03 04 05 06 07 08 09"]})") << false
            << untouched;
        QTest::newRow("string") << QByteArray(R"({"type": "string", "data": "abc"})") << false
                                << untouched;
        QTest::newRow("int32") << QByteArray(R"({"type": "int32", "data": 7})") << false
                               << untouched;
        QTest::newRow("bad hex") << QByteArray(R"({"type": "binary", "data": ["01 0G"]})") << false
                                 << untouched;
        QTest::newRow("unknown type")
            << QByteArray(R"({"type": "qword", "data": 7})") << false << untouched;
    }
    void readBinaryRules() {
        QFETCH(QByteArray, storeText);
        QFETCH(bool, read);
        QFETCH(QByteArray, buffer);
        // Wraps the row's entry in a complete store document before any store object opens it.
        writeFile(storePath(), R"({"key": "x", "values": {"SystemData": )" + storeText + "}}");
        FileValueStore store;
        QByteArray target(8, char(0xAA));
        QCOMPARE(RegReadBinary(store, kName, target.data(), 8), read);
        QCOMPARE(target, buffer);
    }

    // Two store objects share one file: a value written through the second does not drop the first
    // one's values. The file stays readable: hex bytes, plain strings, and the key path with its
    // backslashes escaped as JSON requires.
    void fileIsReadableAndKeepsOtherValues() {
        FileValueStore store;
        RegWriteString(store, QStringLiteral(".Memo"), QStringLiteral("note"));
        RegWriteBinary(store, kName, QByteArray(20, char(0x04)).constData(), 20);
        FileValueStore other; // a second program writing its own value
        RegWriteString(other, QStringLiteral("PortMap"), QStringLiteral("COM1=/dev/ttyS0"));

        const QByteArray text = readFile(storePath());
        QVERIFY(text.contains(R"("type": "binary")"));
        QVERIFY(text.contains("04 04 04 04 04 04 04 04 04 04 04 04 04 04 04 04"));
        QVERIFY(text.contains(R"("data": "note")"));
        QVERIFY(text.contains(R"(SOFTWARE\\Harnoke\\ZqVuduDoro)"));
        char buffer[20] = {};
        QVERIFY(RegReadBinary(other, kName, buffer, 20));
        QCOMPARE(QByteArray(buffer, 20), QByteArray(20, char(0x04)));
        QString memo;
        QVERIFY(RegReadString(store, QStringLiteral(".Memo"), &memo));
        QCOMPARE(memo, QStringLiteral("note"));
    }

    // The first object opens the key before the second writes. Its own write still keeps the
    // second's value, so the save merges with the current file, and the lock file is gone
    // afterwards.
    void aSaveKeepsWhatAnotherProgramWroteMeanwhile() {
        FileValueStore window;
        QVERIFY(window.openKey()); // opened before matrixctl writes its own value
        FileValueStore matrixctl;
        RegWriteString(matrixctl, QStringLiteral("PortMap"), QStringLiteral("COM1=/dev/ttyS0"));
        QVERIFY(window.writeBinary(kName, QByteArray(4, '\x01')));
        window.closeKey();
        QString map;
        QVERIFY(RegReadString(matrixctl, QStringLiteral("PortMap"), &map));
        QCOMPARE(map, QStringLiteral("COM1=/dev/ttyS0"));
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".lock")));
    }

    // The hook runs after the new contents are written and before they replace the store;
    // returning false stops the replacement. The old file stays, no temporary file is left beside
    // it, and only the 3 stored bytes are copied, so the 4-byte buffer reads "oldx".
    void saveInterruptedBeforeRenameKeepsOldSettings() {
        FileValueStore store;
        RegWriteBinary(store, kName, "old", 3);
        const QByteArray before = readFile(storePath());

        bool reached = false;
        store.setBeforeReplaceHook([&] {
            // The new contents are written (to an unnamed or temporary file) but the store
            // itself is still the old one: a crash here loses nothing.
            reached = readFile(storePath()) == before;
            return false;
        });
        RegWriteBinary(store, kName, "new!", 4);
        QVERIFY(reached);
        QCOMPARE(readFile(storePath()), before);
        QCOMPARE(QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("settings.json")});

        FileValueStore reader;
        char buffer[4] = {'x', 'x', 'x', 'x'};
        QVERIFY(RegReadBinary(reader, kName, buffer, 4));
        QCOMPARE(QByteArray(buffer, 4), QByteArray("oldx"));
    }

    // Only the .Memo entry is unreadable in each row, so only its read fails. A later save keeps
    // that entry exactly as it was, keeps the unknown top-level "newer" member, and renames
    // nothing aside.
    void oneUnreadableValueIsIgnoredAloneAndKept_data() {
        QTest::addColumn<QByteArray>("entry"); // the one value this program cannot read
        QTest::newRow("unknown type") << QByteArray(R"({"type": "qword", "data": 7})");
        QTest::newRow("memo whose data is a number")
            << QByteArray(R"({"type": "string", "data": 5})");
        QTest::newRow("binary that is not hex")
            << QByteArray(R"({"type": "binary", "data": "zz"})");
        QTest::newRow("no type") << QByteArray(R"({"data": "x"})");
        QTest::newRow("not an object") << QByteArray(R"([1, 2])");
    }
    void oneUnreadableValueIsIgnoredAloneAndKept() {
        QFETCH(QByteArray, entry);
        writeFile(storePath(), R"({"key": "x", "newer": {"theme": "dark"}, "values": {)"
                               R"("SystemData": {"type": "binary", "data": ["04 00 00 00 02 00"]},)"
                               R"("ComPortMap": {"type": "string", "data": "COM3=/dev/ttyUSB0"},)"
                               R"(".Memo": )" +
                                   entry + "}}");
        FileValueStore store;
        char buffer[6] = {};
        QVERIFY(RegReadBinary(store, kName, buffer, 6));
        QCOMPARE(QByteArray(buffer, 6), bytesOf({4, 0, 0, 0, 2, 0}));
        QString map;
        QVERIFY(RegReadString(store, QStringLiteral("ComPortMap"), &map));
        QCOMPARE(map, QStringLiteral("COM3=/dev/ttyUSB0"));
        QString memo;
        QVERIFY(!RegReadString(store, QStringLiteral(".Memo"), &memo));

        // A save keeps what it cannot read, unchanged, and sets nothing aside.
        RegWriteBinary(store, kName, "\x09", 1);
        const QJsonObject root = QJsonDocument::fromJson(readFile(storePath())).object();
        const QJsonObject values = root.value("values").toObject();
        // Wrapping the entry in brackets lets fromJson parse any JSON value, including one that is
        // not an object, for comparison with what the save kept.
        QCOMPARE(values.value(".Memo"), QJsonDocument::fromJson("[" + entry + "]").array().at(0));
        QCOMPARE(values.value("ComPortMap").toObject().value("data").toString(),
                 QStringLiteral("COM3=/dev/ttyUSB0"));
        QCOMPARE(values.value("SystemData").toObject().value("data").toArray().at(0).toString(),
                 QStringLiteral("09"));
        QCOMPARE(root.value("newer").toObject().value("theme").toString(), QStringLiteral("dark"));
        QCOMPARE(QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("settings.json")});
        QVERIFY(TakeStoreNotices().isEmpty());

        // Writing that value itself replaces it.
        RegWriteString(store, QStringLiteral(".Memo"), QStringLiteral("note"));
        QVERIFY(RegReadString(store, QStringLiteral(".Memo"), &memo));
        QCOMPARE(memo, QStringLiteral("note"));
    }

    // An int32 entry whose number does not fit in 32 bits, or has a fraction, counts as absent
    // (type None) rather than as a broken file; the string beside it still reads.
    void int32OutsideItsRangeIsIgnored_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("read");
        QTest::newRow("1e300") << QByteArray("1e300") << false;
        QTest::newRow("-1e300") << QByteArray("-1e300") << false;
        QTest::newRow("-2147483649") << QByteArray("-2147483649") << false;
        QTest::newRow("2147483648") << QByteArray("2147483648") << false;
        QTest::newRow("fraction") << QByteArray("1.5") << false;
        QTest::newRow("largest") << QByteArray("2147483647") << true;
        QTest::newRow("smallest") << QByteArray("-2147483648") << true;
    }
    void int32OutsideItsRangeIsIgnored() {
        QFETCH(QByteArray, number);
        QFETCH(bool, read);
        writeFile(storePath(), R"({"values": {"n": {"type": "int32", "data": )" + number +
                                   R"(}, "s": {"type": "string", "data": "kept"}}})");
        FileValueStore store;
        QVERIFY(store.openKey());
        ValueInfo info;
        QVERIFY(store.queryValue(QStringLiteral("n"), &info));
        QCOMPARE(info.type, read ? ValueType::Int32 : ValueType::None);
        QByteArray bytes;
        QCOMPARE(store.readValue(QStringLiteral("n"), &bytes), read);
        if (read) {
            // The expected bytes are taken in the machine's own byte order, the same order
            // readValue is checked against here.
            const qint32 expected = qint32(number.toLongLong());
            QCOMPARE(bytes, QByteArray(reinterpret_cast<const char *>(&expected), 4));
        }
        QString text;
        QVERIFY(store.readString(QStringLiteral("s"), &text));
        QCOMPARE(text, QStringLiteral("kept"));
    }

    // Each text is not a JSON object, so opening the store renames the file aside as
    // settings.json.bad-… and queues exactly one notice with both paths; the read fails and the
    // defaults stay in force. The three files are set aside within moments of each other and must
    // still get three distinct names.
    void fileThatIsNotJsonIsSetAsideOnceUnderANewName() {
        const QString folder = QFileInfo(storePath()).absolutePath();
        QVERIFY(TakeStoreNotices().isEmpty());
        QStringList asides;
        for (const QByteArray &text : {QByteArray("{ this is not JSON"), QByteArray("[1, 2]"),
                                       QByteArray("\xFF\xFE garbage")}) {
            writeFile(storePath(), text);
            FileValueStore store;
            char buffer[2] = {5, 6};
            QVERIFY(!RegReadBinary(store, kName, buffer, 2)); // the defaults stay in force
            QCOMPARE(QByteArray(buffer, 2), bytesOf({5, 6}));
            const QList<StoreNotice> notices = TakeStoreNotices();
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.at(0).path, storePath());
            QVERIFY2(
                QFileInfo(notices.at(0).setAsidePath).fileName().startsWith("settings.json.bad-"),
                qPrintable(notices.at(0).setAsidePath));
            QCOMPARE(readFile(notices.at(0).setAsidePath), text);
            asides << notices.at(0).setAsidePath;

            // A fresh store took its place: told once, and the next save keeps its values.
            FileValueStore again;
            RegWriteBinary(again, kName, "\x07\x08", 2);
            QVERIFY(RegReadBinary(again, kName, buffer, 2));
            QCOMPARE(QByteArray(buffer, 2), bytesOf({7, 8}));
            QVERIFY(TakeStoreNotices().isEmpty());
        }
        // Three files set aside within the same seconds: none overwrote another.
        QCOMPARE(QSet<QString>(asides.begin(), asides.end()).size(), 3);
        QCOMPARE(QDir(folder).entryList({"settings.json.bad-*"}, QDir::Files).size(), 3);
    }

    // A zero-length file reads as an empty store: no notice, no renamed copy, and the next write
    // creates a normal document in its place.
    void anEmptyStoreFileReadsAsAnEmptyStore() {
        // A first start writes the new store without forcing it to the disk; a crash then can
        // leave the file empty. That is an empty store, not one to set aside and tell about.
        {
            FileValueStore creator;
            QVERIFY(creator.openKey());
        }
        const QJsonDocument created = QJsonDocument::fromJson(readFile(storePath()));
        QVERIFY(created.isObject());
        QVERIFY(created.object().contains(QStringLiteral("values")));

        writeFile(storePath(), QByteArray());
        FileValueStore store;
        char buffer[2] = {5, 6};
        QVERIFY(!RegReadBinary(store, kName, buffer, 2));
        QCOMPARE(QByteArray(buffer, 2), bytesOf({5, 6}));
        QVERIFY(TakeStoreNotices().isEmpty());
        const QString folder = QFileInfo(storePath()).absolutePath();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
        RegWriteBinary(store, kName, "\x07\x08", 2);
        FileValueStore reader;
        QVERIFY(RegReadBinary(reader, kName, buffer, 2));
        QCOMPARE(QByteArray(buffer, 2), bytesOf({7, 8}));
    }

    // LockedFolder forbids new files in the store's folder, so the replacement file cannot be
    // created; the save must still land, writing into the existing file, and leave no other file
    // behind.
    void savesInAFolderThatAllowsNoNewFile() {
        FileValueStore store;
        RegWriteBinary(store, kName, "old", 3);
        const QString folder = QFileInfo(storePath()).absolutePath();
        {
            testsupport::LockedFolder locked(folder);
            QVERIFY(locked.isLocked());
            // The temporary file beside the store cannot be created: the save writes in place.
            RegWriteBinary(store, kName, "new", 3);
        }
        FileValueStore reader;
        char buffer[3] = {};
        QVERIFY(RegReadBinary(reader, kName, buffer, 3));
        QCOMPARE(QByteArray(buffer, 3), QByteArray("new"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
    }

    // With a file where the store's folder should be, reads fail without touching the buffer,
    // writes fail silently, and no store file appears.
    void unusableLocationFailsQuietly() {
        // A file where the folder should be: the key cannot be created.
        writeFile(m_home->path() + QStringLiteral("/Harnoke"), "blocker");
        FileValueStore store;
        char buffer[1] = {9};
        QVERIFY(!RegReadBinary(store, kName, buffer, 1));
        RegWriteBinary(store, kName, "\x01", 1);
        RegWriteString(store, kName, QStringLiteral("x"));
        QCOMPARE(buffer[0], char(9));
        QVERIFY(!QFile::exists(storePath()));
    }
};

QTEST_MAIN(TstValueStore)
#include "tst_valuestore.moc"
