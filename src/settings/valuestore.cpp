/*
 * Chooses the per-user settings store for the platform and wraps each access in a scope that opens
 * the key, does one read or write, and closes the key again even when an exception escapes. The
 * read helpers report any refusal, error or exception as false; the write helpers drop errors
 * silently. A process-wide list also collects notices about store files that were set aside, and
 * TakeStoreNotices empties it as it returns it.
 */
#include "valuestore.h"

#include "filevaluestore.h"

#include <cstring>
#include <utility>

namespace settings {

#ifdef Q_OS_WIN
std::unique_ptr<ValueStore> CreateRegistryStore(); // registryvaluestore.cpp
#endif

// On Windows this is the registry-backed store, elsewhere the file-backed one; either comes back
// unopened.
std::unique_ptr<ValueStore> CreateUserStore() {
#ifdef Q_OS_WIN
    return CreateRegistryStore();
#else
    return std::make_unique<FileValueStore>();
#endif
}

namespace {

// Opens the key for one operation and closes it again whatever happens.
class KeyScope {
public:
    // openKey runs in the initializer list, so the destructor's closeKey runs even when opening
    // failed, which the interface allows because closing an unopened key is harmless.
    explicit KeyScope(ValueStore &store) : m_store(store), m_open(store.openKey()) {}
    ~KeyScope() { m_store.closeKey(); }
    bool isOpen() const { return m_open; }

private:
    ValueStore &m_store;
    bool m_open;
};

} // namespace

bool RegReadBinary(ValueStore &store, const QString &name, char *buffer, int size) {
    try {
        KeyScope key(store);
        if (!key.isOpen())
            return false;
        ValueInfo info;
        if (!store.queryValue(name, &info) || info.type == ValueType::None)
            return false;
        // Text and integer values are not records; a value that does not fit is refused whole.
        if (info.type == ValueType::String || info.type == ValueType::Int32)
            return false;
        // The size is checked here before reading and checked again after, so a value that grew in
        // between is still refused and the buffer stays untouched; with size 220 and a 100-byte
        // value, bytes 100 to 219 keep their contents.
        if (size < 0 || info.size > size)
            return false;
        QByteArray bytes;
        if (!store.readValue(name, &bytes) || bytes.size() > size)
            return false;
        // An empty stored value copies nothing and still counts as a successful read.
        if (!bytes.isEmpty())
            std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        return true;
    } catch (...) {
        return false;
    }
}

// A negative size writes nothing.
void RegWriteBinary(ValueStore &store, const QString &name, const char *buffer, int size) {
    try {
        KeyScope key(store);
        if (key.isOpen() && size >= 0)
            store.writeBinary(name, QByteArray(buffer, size));
    } catch (...) {
    }
}

void RegWriteString(ValueStore &store, const QString &name, const QString &text) {
    try {
        KeyScope key(store);
        if (key.isOpen())
            store.writeString(name, text);
    } catch (...) {
    }
}

bool RegReadString(ValueStore &store, const QString &name, QString *text) {
    try {
        KeyScope key(store);
        return key.isOpen() && store.readString(name, text);
    } catch (...) {
        return false;
    }
}

namespace {
// A function-local static, so the list is built on first use.
QList<StoreNotice> &storeNotices() {
    static QList<StoreNotice> notices;
    return notices;
}
} // namespace

void AddStoreNotice(const QString &path, const QString &setAsidePath) {
    storeNotices().append({path, setAsidePath});
}

QList<StoreNotice> TakeStoreNotices() {
    // std::exchange hands back the list and leaves an empty one behind, so each notice is returned
    // only once.
    return std::exchange(storeNotices(), {});
}

} // namespace settings
