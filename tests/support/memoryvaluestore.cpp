/*
 * Keeps values in two in-memory hashes, one for bytes and one for text, and each write takes the
 * name out of the other hash, so a name has one kind at a time. Queries report a value's kind and
 * size, reads fail for a name that is absent or of the other kind, and `writes` keeps the order of
 * written names.
 */
#include "memoryvaluestore.h"

namespace testsupport {

bool MemoryValueStore::queryValue(const QString &name, settings::ValueInfo *info) {
    if (binaries.contains(name)) {
        *info = {settings::ValueType::Binary, binaries.value(name).size()};
    } else if (strings.contains(name)) {
        *info = {settings::ValueType::String, (strings.value(name).size() + 1) * 2};
    } else {
        *info = {};
    }
    return true;
}

bool MemoryValueStore::readValue(const QString &name, QByteArray *bytes) {
    if (!binaries.contains(name))
        return false;
    *bytes = binaries.value(name);
    return true;
}

bool MemoryValueStore::readString(const QString &name, QString *text) {
    if (!strings.contains(name))
        return false;
    *text = strings.value(name);
    return true;
}

bool MemoryValueStore::writeBinary(const QString &name, const QByteArray &bytes) {
    strings.remove(name);
    binaries.insert(name, bytes);
    writes << name;
    return true;
}

bool MemoryValueStore::writeString(const QString &name, const QString &text) {
    binaries.remove(name);
    strings.insert(name, text);
    writes << name;
    return true;
}

bool MemoryValueStore::writeInt32(const QString &name, qint32 value) {
    QByteArray bytes(4, '\0');
    // Little-endian: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xFF);
    return writeBinary(name, bytes);
}

} // namespace testsupport
