// The per-user settings file, which people edit by hand: any file opens; every value it holds
// reads the same again after the program saved a value of its own beside it; values written
// read back exactly; a file that cannot be parsed is set aside whole, never lost.
#include "fuzzinput.h"
#include "settings/filevaluestore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

using settings::FileValueStore;
using settings::ValueInfo;
using settings::ValueType;

namespace {

QTemporaryDir *g_dir = nullptr;

struct Read {
    ValueType type = ValueType::None;
    QByteArray bytes;
    bool operator==(const Read &o) const { return type == o.type && bytes == o.bytes; }
};

QDebug operator<<(QDebug d, const Read &r) {
    return d << int(r.type) << r.bytes.toHex();
}

Read readValue(FileValueStore &store, const QString &name) {
    Read r;
    ValueInfo info;
    if (!store.queryValue(name, &info))
        return r;
    r.type = info.type;
    if (info.type != ValueType::None) {
        FUZZ_CHECK(store.readValue(name, &r.bytes));
        FUZZ_EQUAL(qint64(r.bytes.size()), info.size);
    }
    return r;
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
    const QString newText = in.text();
    const QByteArray newBytes = in.bytes();
    const qint32 newNumber = qint32(in.range(INT32_MIN, INT32_MAX));
    const QByteArray contents = in.rest();

    const QString path = g_dir->filePath(QStringLiteral("settings.json"));
    QFile::remove(path + QStringLiteral(".bad"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // The names the file speaks of (read here independently of the store).
    QStringList names;
    const QJsonObject values =
        QJsonDocument::fromJson(contents).object().value(QLatin1String("values")).toObject();
    names = values.keys();
    names << QStringLiteral("SystemData") << QStringLiteral(".Memo")
          << QStringLiteral("ComPortMap");

    FileValueStore store(path);
    FUZZ_CHECK(store.openKey());
    ValueInfo probe;
    const bool readable = store.queryValue(QStringLiteral("SystemData"), &probe);
    QMap<QString, Read> before;
    for (const QString &name : names)
        before.insert(name, readValue(store, name));

    // The program saves values of its own.
    FUZZ_CHECK(store.writeString(QStringLiteral("FuzzText"), newText));
    FUZZ_CHECK(store.writeBinary(QStringLiteral("FuzzBytes"), newBytes));
    FUZZ_CHECK(store.writeInt32(QStringLiteral("FuzzNumber"), newNumber));
    store.closeKey();

    FileValueStore again(path);
    FUZZ_CHECK(again.openKey());
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("Fuzz")))
            continue;
        // Kept when the file could be read; otherwise the new store starts empty and the old
        // file lies beside it as it was.
        FUZZ_EQUAL(readValue(again, name), readable ? before.value(name) : Read{});
    }
    if (!readable) {
        QFile bad(path + QStringLiteral(".bad"));
        FUZZ_CHECK(bad.open(QIODevice::ReadOnly));
        FUZZ_EQUAL(bad.readAll(), contents);
    }
    QString text;
    FUZZ_CHECK(again.readString(QStringLiteral("FuzzText"), &text));
    FUZZ_EQUAL(text, newText);
    FUZZ_EQUAL(readValue(again, QStringLiteral("FuzzBytes")), (Read{ValueType::Binary, newBytes}));
    QByteArray number;
    for (int i = 0; i < 4; ++i)
        number.append(char((quint32(newNumber) >> (8 * i)) & 0xFF));
    FUZZ_EQUAL(readValue(again, QStringLiteral("FuzzNumber")), (Read{ValueType::Int32, number}));
    return 0;
}
