// The settings store on Windows: the current user's registry key SOFTWARE\Harnoke\ZqVuduDoro,
// checked against the registry itself (value types, sizes, the exact bytes). The key's values
// are saved before and put back after, so a user's own settings survive a run.
#include "settings/settings.h"
#include "settings/systemdata.h"
#include "settings/valuestore.h"

#include <QTest>

#include <windows.h>

using namespace settings;

namespace {

// Path of the store's key under HKEY_CURRENT_USER; the tests read and write it directly with the
// raw helpers and expect CreateUserStore and Settings to use the same key, so the checks below
// compare what the store wrote with what the registry actually holds.
const wchar_t kKey[] = L"SOFTWARE\\Harnoke\\ZqVuduDoro";

// Snapshot of one registry value: whether it was found, its registry type code and its data
// exactly as stored, including any terminating zero of a string.
struct RawValue {
    bool exists = false;
    DWORD type = 0;
    QByteArray bytes;
};

// Uses the usual two-call pattern: the first query passes no buffer and only learns the size, and
// the second fills a buffer of that size. A missing key or value leaves exists false, type 0 and
// bytes empty.
RawValue readRaw(const wchar_t *name) {
    RawValue v;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.bytes.resize(qsizetype(size));
        v.exists =
            RegQueryValueExW(key, name, nullptr, &v.type, reinterpret_cast<BYTE *>(v.bytes.data()),
                             &size) == ERROR_SUCCESS;
        // The second query writes the size it really returned back into size, so the buffer is
        // trimmed to that count rather than the size from the first query.
        v.bytes.truncate(qsizetype(size));
    }
    RegCloseKey(key);
    return v;
}

// Creates the key if it is absent, then stores the bytes unchanged under the given type. A failed
// QCOMPARE only returns from this helper: the test is marked failed but its caller goes on.
void writeRaw(const wchar_t *name, DWORD type, const QByteArray &bytes) {
    HKEY key = nullptr;
    QCOMPARE(
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        LONG(ERROR_SUCCESS));
    QCOMPARE(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(bytes.constData()),
                            DWORD(bytes.size())),
             LONG(ERROR_SUCCESS));
    RegCloseKey(key);
}

// Both return codes are ignored, so this runs the same whether the key exists or not; init relies
// on that before every test.
void deleteKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

bool keyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Builds REG_SZ data: QString::size counts UTF-16 units, so "ab" gives 4 bytes in the platform's
// byte order, plus two zero bytes for the terminator, 6 in all.
QByteArray utf16z(const QString &text) {
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

// Each test starts with no key at all. The SystemData and .Memo values found before the run are
// saved once and written back at the end; other values under the key are not restored.
class TstRegistryStore : public QObject {
    Q_OBJECT

private:
    RawValue m_savedRecord;
    RawValue m_savedMemo;

private slots:
    void initTestCase() {
        m_savedRecord = readRaw(L"SystemData");
        m_savedMemo = readRaw(L".Memo");
    }
    // Deleting before every test means each one sees a first run, not what an earlier test left
    // behind.
    void init() { deleteKey(); }
    // The key is deleted first, so only the two saved values come back, each with its original
    // type and bytes; a value that did not exist before the run stays absent.
    void cleanupTestCase() {
        deleteKey();
        if (m_savedRecord.exists)
            writeRaw(L"SystemData", m_savedRecord.type, m_savedRecord.bytes);
        if (m_savedMemo.exists)
            writeRaw(L".Memo", m_savedMemo.type, m_savedMemo.bytes);
    }

    // With no key, the binary read fails and leaves the 'x' fill untouched, yet opening the store
    // has created the key.
    void firstReadCreatesTheKeyAndKeepsTheDefaults() {
        QVERIFY(!keyExists());
        const std::unique_ptr<ValueStore> store = CreateUserStore();
        QByteArray buffer(SystemData::kSize, 'x');
        QVERIFY(
            !RegReadBinary(*store, QStringLiteral("SystemData"), buffer.data(), SystemData::kSize));
        QCOMPARE(buffer, QByteArray(SystemData::kSize, 'x'));
        QVERIFY(keyExists());
    }

    void valuesLandWithTheirRegistryTypes() {
        const std::unique_ptr<ValueStore> store = CreateUserStore();
        const QByteArray record = SystemData::defaults().image();
        RegWriteBinary(*store, QStringLiteral("SystemData"), record.constData(),
                       int(record.size()));
        RegWriteString(*store, QStringLiteral(".Memo"), QStringLiteral("Memo \u4E2D"));

        const RawValue binary = readRaw(L"SystemData");
        QVERIFY(binary.exists);
        QCOMPARE(binary.type, DWORD(REG_BINARY));
        // The record is always the full 220 bytes, stored byte for byte as REG_BINARY.
        QCOMPARE(binary.bytes.size(), qsizetype(220));
        QCOMPARE(binary.bytes, record);
        const RawValue memo = readRaw(L".Memo");
        QCOMPARE(memo.type, DWORD(REG_SZ));
        QCOMPARE(memo.bytes, utf16z(QStringLiteral("Memo \u4E2D"))); // with its zero

        // What the store tells of them, as the registry counts.
        QVERIFY(store->openKey());
        ValueInfo info;
        QVERIFY(store->queryValue(QStringLiteral(".Memo"), &info));
        QCOMPARE(info.type, ValueType::String);
        // The size the store reports counts the terminator, as the registry does: "Memo 中" is 6
        // UTF-16 units, so 14 bytes.
        QCOMPARE(info.size, qint64(memo.bytes.size()));
        // A name that is not there is not a failure: the query succeeds and reports type None.
        QVERIFY(store->queryValue(QStringLiteral("nothing"), &info));
        QCOMPARE(info.type, ValueType::None);
        store->closeKey();
    }

    // Each row stores one raw value, then reads it into an 8-byte buffer filled with 'x'. Only
    // binary and 64-bit integer data are copied, and only when they fit; a refused read leaves the
    // whole buffer untouched.
    void readRulesFollowTheStoredType_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("buffer");
        const QByteArray fill(8, 'x');
        QTest::newRow("binary, shorter: its bytes at the start")
            << int(REG_BINARY) << QByteArray("abc") << true << QByteArray("abcxxxxx");
        QTest::newRow("binary, exact size")
            << int(REG_BINARY) << QByteArray("12345678") << true << QByteArray("12345678");
        QTest::newRow("binary, one byte too many")
            << int(REG_BINARY) << QByteArray("123456789") << false << fill;
        QTest::newRow("string refused")
            << int(REG_SZ) << utf16z(QStringLiteral("ab")) << false << fill;
        QTest::newRow("expandable string refused")
            << int(REG_EXPAND_SZ) << utf16z(QStringLiteral("ab")) << false << fill;
        QTest::newRow("32-bit integer refused")
            << int(REG_DWORD) << QByteArray("\x01\x00\x00\x00", 4) << false << fill;
        QTest::newRow("64-bit integer read as bytes")
            << int(REG_QWORD) << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) << true
            << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    }

    void readRulesFollowTheStoredType() {
        QFETCH(int, type);
        QFETCH(QByteArray, stored);
        QFETCH(bool, read);
        QFETCH(QByteArray, buffer);
        writeRaw(L"SystemData", DWORD(type), stored);
        const std::unique_ptr<ValueStore> store = CreateUserStore();
        QByteArray got(8, 'x');
        QCOMPARE(RegReadBinary(*store, QStringLiteral("SystemData"), got.data(), 8), read);
        QCOMPARE(got, buffer);
    }

    // The inner block ends the first Settings before the registry is read, so the checks see what
    // SaveSystemData wrote, not state held in memory.
    void settingsSaveWritesTheRecordAndTheMemo() {
        {
            Settings settings;
            settings.data().Language = 2;
            settings.data().WinLeft = 321;
            settings.SaveSystemData();
        }
        const RawValue binary = readRaw(L"SystemData");
        QCOMPARE(binary.type, DWORD(REG_BINARY));
        QCOMPARE(binary.bytes.size(), qsizetype(220));
        // Language sits at byte 206 of the record.
        QCOMPARE(binary.bytes.at(206), char(2));
        // WinLeft sits at bytes 8 to 11: 321 is 0x141, stored as 41 01 00 00.
        QCOMPARE(binary.bytes.mid(8, 4), QByteArray("\x41\x01\x00\x00", 4)); // 321, little-endian
        const RawValue memo = readRaw(L".Memo");
        QVERIFY(memo.exists);
        QCOMPARE(memo.type, DWORD(REG_SZ));
        // More than two bytes means the memo holds more than an empty string's terminator.
        QVERIFY(memo.bytes.size() > 2);
        // And a new start reads it back.
        Settings again;
        QCOMPARE(int(again.data().Language), 2);
        QCOMPARE(again.data().WinLeft, 321);
    }
};

// Runs without a GUI application object, since only the registry is exercised.
QTEST_GUILESS_MAIN(TstRegistryStore)
#include "tst_registrystore_win.moc"
