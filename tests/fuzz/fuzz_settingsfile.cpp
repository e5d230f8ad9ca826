// The per-user settings file, which people edit by hand: any file opens; every value it holds
// reads the same again after the program saved a value of its own beside it; values written
// read back exactly; a file that cannot be parsed is set aside whole, never lost.
#include "fuzzinput.h"
#include "settings/filevaluestore.h"
#include "settings/valuestore.h"

#include <QCoreApplication>
#include <QDir>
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

// The copies of the settings file that the store set aside ("settings.json.bad-<time>[-n]").
QStringList setAsideCopies() {
    return QDir(g_dir->path())
        .entryList({QStringLiteral("settings.json.bad*")}, QDir::Files, QDir::Name);
}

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
    for (const QString &copy : setAsideCopies())
        QFile::remove(g_dir->filePath(copy));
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

    // Only a file that is not a JSON object at all is set aside; any other file keeps every
    // value it holds, readable or not, value by value. An empty file (a new store cut short by a
    // crash) is an empty store.
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(contents, &parseError);
    const bool notJson =
        !contents.isEmpty() && (parseError.error != QJsonParseError::NoError || !parsed.isObject());

    FileValueStore store(path);
    FUZZ_CHECK(store.openKey());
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
        // Every value reads after the save as it read before it (a set-aside file leaves an
        // empty store, so nothing read before either).
        FUZZ_EQUAL(readValue(again, name), before.value(name));
    }
    const QStringList copies = setAsideCopies();
    if (notJson) {
        FUZZ_EQUAL(copies.size(), qsizetype(1));
        QFile bad(g_dir->filePath(copies.value(0)));
        FUZZ_CHECK(bad.open(QIODevice::ReadOnly));
        FUZZ_EQUAL(bad.readAll(), contents);
    } else {
        FUZZ_CHECK(copies.isEmpty());
    }
    settings::TakeStoreNotices();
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
