#include "filevaluestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace settings {

namespace {

constexpr int kHexBytesPerRow = 16;
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024; // far beyond anything we write
constexpr int kLockWaitMs = 2000;
constexpr int kStaleLockMs = 10000;

QJsonArray hexRows(const QByteArray &bytes) {
    QJsonArray rows;
    for (qsizetype i = 0; i < bytes.size(); i += kHexBytesPerRow)
        rows.append(QString::fromLatin1(bytes.mid(i, kHexBytesPerRow).toHex(' ').toUpper()));
    return rows;
}

// Strict inverse of hexRows: pairs of hexadecimal digits separated by blanks.
bool parseHexRows(const QJsonValue &data, QByteArray *bytes) {
    QStringList rows;
    if (data.isString()) {
        rows << data.toString();
    } else if (data.isArray()) {
        for (const QJsonValue &row : data.toArray()) {
            if (!row.isString())
                return false;
            rows << row.toString();
        }
    } else {
        return false;
    }
    QByteArray out;
    for (const QString &row : rows) {
        for (const QString &pair : row.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (pair.size() != 2)
                return false;
            bool ok = false;
            const uint value = pair.toUInt(&ok, 16);
            if (!ok)
                return false;
            out.append(char(value));
        }
    }
    *bytes = out;
    return true;
}

QByteArray utf16WithZero(const QString &text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

FileValueStore::FileValueStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString FileValueStore::DefaultPath() {
    // A fixed folder, not the application name: the window and matrixctl share the store.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return QString(); // no home to keep settings in: every operation fails quietly
    return config + QStringLiteral("/Harnoke/ZqVuduDoro/settings.json");
}

bool FileValueStore::openKey() {
    m_open = false;
    m_values.clear();
    m_readable = false;
    if (m_filePath.isEmpty() || !QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    if (!QFileInfo::exists(m_filePath)) {
        // Creating the key: an empty store.
        m_readable = true;
        if (!save())
            return false;
    } else {
        m_readable = load();
    }
    m_open = true;
    return true;
}

void FileValueStore::closeKey() {
    m_open = false;
    m_values.clear();
}

bool FileValueStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonValue values = doc.object().value(QLatin1String("values"));
    if (!values.isObject())
        return false;
    const QJsonObject object = values.toObject();
    QMap<QString, Value> loaded;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return false;
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QLatin1String("type")).toString();
        const QJsonValue data = entry.value(QLatin1String("data"));
        Value value;
        if (type == QLatin1String("binary")) {
            value.type = ValueType::Binary;
            if (!parseHexRows(data, &value.bytes))
                return false;
        } else if (type == QLatin1String("string")) {
            value.type = ValueType::String;
            if (!data.isString())
                return false;
            value.text = data.toString();
        } else if (type == QLatin1String("int32")) {
            value.type = ValueType::Int32;
            const double d = data.toDouble(0.5);
            if (!data.isDouble() || d != double(qint32(d)))
                return false;
            value.number = qint32(d);
        } else {
            return false;
        }
        loaded.insert(it.key(), value);
    }
    m_values = loaded;
    return true;
}

bool FileValueStore::save() {
    QJsonObject values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QJsonObject entry;
        switch (it->type) {
        case ValueType::Binary:
            entry.insert(QLatin1String("type"), QLatin1String("binary"));
            entry.insert(QLatin1String("data"), hexRows(it->bytes));
            break;
        case ValueType::String:
            entry.insert(QLatin1String("type"), QLatin1String("string"));
            entry.insert(QLatin1String("data"), it->text);
            break;
        case ValueType::Int32:
            entry.insert(QLatin1String("type"), QLatin1String("int32"));
            entry.insert(QLatin1String("data"), it->number);
            break;
        default:
            continue;
        }
        values.insert(it.key(), entry);
    }
    QJsonObject root;
    root.insert(QLatin1String("key"), QLatin1String(kStoreKeyPath));
    root.insert(QLatin1String("values"), values);

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !file.flush())
        return false; // the temporary file is discarded, the store stays as it was
    if (m_beforeReplace && !m_beforeReplace())
        return false;
    return file.commit();
}

bool FileValueStore::queryValue(const QString &name, ValueInfo *info) {
    if (!m_open || !m_readable)
        return false;
    const auto it = m_values.constFind(name);
    ValueInfo result;
    if (it != m_values.cend()) {
        result.type = it->type;
        switch (it->type) {
        case ValueType::Binary:
            result.size = it->bytes.size();
            break;
        case ValueType::String:
            result.size = (it->text.size() + 1) * 2;
            break;
        case ValueType::Int32:
            result.size = 4;
            break;
        default:
            break;
        }
    }
    *info = result;
    return true;
}

bool FileValueStore::readValue(const QString &name, QByteArray *bytes) {
    if (!m_open || !m_readable)
        return false;
    const auto it = m_values.constFind(name);
    if (it == m_values.cend())
        return false;
    switch (it->type) {
    case ValueType::Binary:
        *bytes = it->bytes;
        return true;
    case ValueType::String:
        *bytes = utf16WithZero(it->text);
        return true;
    case ValueType::Int32: {
        const quint32 n = quint32(it->number);
        *bytes = QByteArray();
        for (int i = 0; i < 4; ++i)
            bytes->append(char((n >> (8 * i)) & 0xFF));
        return true;
    }
    default:
        return false;
    }
}

bool FileValueStore::readString(const QString &name, QString *text) {
    if (!m_open || !m_readable)
        return false;
    const auto it = m_values.constFind(name);
    if (it == m_values.cend() || it->type != ValueType::String)
        return false;
    *text = it->text;
    return true;
}

bool FileValueStore::put(const QString &name, const Value &value) {
    if (!m_open)
        return false;
    // The window and matrixctl may save at the same moment: take the lock, and start from what
    // is in the file now so the other program's values are kept. A lock that cannot be had
    // within a moment does not stop the save.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    lock.tryLock(kLockWaitMs);
    if (QFileInfo::exists(m_filePath)) {
        m_values.clear();
        m_readable = load();
    }
    if (!m_readable) {
        // The file cannot be parsed, so nothing in it can be kept; set it aside for a person to
        // look at and start a fresh store rather than never saving again.
        const QString aside = m_filePath + QStringLiteral(".bad");
        QFile::remove(aside);
        if (!QFile::rename(m_filePath, aside))
            return false;
        m_values.clear();
        m_readable = true;
    }
    const QMap<QString, Value> previous = m_values;
    m_values.insert(name, value);
    if (save())
        return true;
    m_values = previous;
    return false;
}

bool FileValueStore::writeBinary(const QString &name, const QByteArray &bytes) {
    Value value;
    value.type = ValueType::Binary;
    value.bytes = bytes;
    return put(name, value);
}

bool FileValueStore::writeString(const QString &name, const QString &text) {
    Value value;
    value.type = ValueType::String;
    value.text = text;
    return put(name, value);
}

bool FileValueStore::writeInt32(const QString &name, qint32 number) {
    Value value;
    value.type = ValueType::Int32;
    value.number = number;
    return put(name, value);
}

} // namespace settings
