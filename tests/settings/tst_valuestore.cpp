#include "settings/filevaluestore.h"
#include "settings/valuestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace settings;

namespace {

const QString kName = QStringLiteral("SystemData");

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

void writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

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

    void storeLivesInTheUserConfigFolder() {
        QCOMPARE(FileValueStore::DefaultPath(),
                 m_home->path() + QStringLiteral("/Harnoke/ZqVuduDoro/settings.json"));
    }

    void readingCreatesTheKeyAndLeavesTheBufferAlone() {
        FileValueStore store;
        QVERIFY(!QFile::exists(storePath()));
        char buffer[4] = {1, 2, 3, 4};
        QVERIFY(!RegReadBinary(store, kName, buffer, 4));
        QCOMPARE(QByteArray(buffer, 4), bytesOf({1, 2, 3, 4}));
        QVERIFY(QFile::exists(storePath()));
    }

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
        writeFile(storePath(), R"({"key": "x", "values": {"SystemData": )" + storeText + "}}");
        FileValueStore store;
        QByteArray target(8, char(0xAA));
        QCOMPARE(RegReadBinary(store, kName, target.data(), 8), read);
        QCOMPARE(target, buffer);
    }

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

    void damagedFileReadsNothingAndIsSetAsideOnWrite() {
        writeFile(storePath(), "{ this is not JSON");
        FileValueStore store;
        char buffer[2] = {5, 6};
        QVERIFY(!RegReadBinary(store, kName, buffer, 2));
        QCOMPARE(QByteArray(buffer, 2), bytesOf({5, 6}));
        QCOMPARE(readFile(storePath()),
                 QByteArray("{ this is not JSON")); // reading changes nothing

        RegWriteBinary(store, kName, "\x07\x08", 2);
        QCOMPARE(readFile(storePath() + QStringLiteral(".bad")), QByteArray("{ this is not JSON"));
        QVERIFY(RegReadBinary(store, kName, buffer, 2));
        QCOMPARE(QByteArray(buffer, 2), bytesOf({7, 8}));
    }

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
