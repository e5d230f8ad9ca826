#include "filevaluestore.h"

#include "util/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <optional>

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
    m_otherMembers = QJsonObject();
    m_otherValues = QJsonObject();
    m_readable = false;
    if (m_filePath.isEmpty() || !QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    if (QFileInfo::exists(m_filePath)) {
        const LoadResult result = load();
        if (result == LoadResult::NotJson) {
            // Nothing in it can be kept value by value: set it aside for a person to look at
            // and start a fresh store rather than never saving again.
            if (!setAside())
                return false;
        } else {
            m_readable = result == LoadResult::Loaded;
        }
    }
    if (!QFileInfo::exists(m_filePath)) {
        // Creating the key: an empty store.
        m_readable = true;
        if (!createEmpty())
            return false;
    }
    m_open = true;
    return true;
}

void FileValueStore::closeKey() {
    m_open = false;
    m_values.clear();
    m_otherMembers = QJsonObject();
    m_otherValues = QJsonObject();
}

bool FileValueStore::setAside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_filePath + QStringLiteral(".bad-") + stamp;
    // QFile::rename never replaces an existing file: an earlier copy set aside stays.
    for (int n = 1; n < 1000; ++n) {
        const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(m_filePath, aside)) {
            AddStoreNotice(m_filePath, aside);
            return true;
        }
        if (!QFileInfo::exists(m_filePath))
            return false;
    }
    return false;
}

namespace {

// The value of one entry, or nothing when this program cannot read it.
std::optional<FileValueStore::Value> parseValue(const QJsonValue &json) {
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject entry = json.toObject();
    const QString type = entry.value(QLatin1String("type")).toString();
    const QJsonValue data = entry.value(QLatin1String("data"));
    FileValueStore::Value value;
    if (type == QLatin1String("binary")) {
        value.type = ValueType::Binary;
        if (!parseHexRows(data, &value.bytes))
            return std::nullopt;
    } else if (type == QLatin1String("string")) {
        value.type = ValueType::String;
        if (!data.isString())
            return std::nullopt;
        value.text = data.toString();
    } else if (type == QLatin1String("int32")) {
        value.type = ValueType::Int32;
        if (!data.isDouble())
            return std::nullopt;
        // Compared as doubles first: converting a double outside the 32-bit range is undefined.
        const double d = data.toDouble();
        if (!(d >= double(std::numeric_limits<qint32>::min()) &&
              d <= double(std::numeric_limits<qint32>::max())) ||
            d != std::trunc(d))
            return std::nullopt;
        value.number = qint32(d);
    } else {
        return std::nullopt;
    }
    return value;
}

} // namespace

FileValueStore::LoadResult FileValueStore::load() {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return LoadResult::Unreadable;
    if (file.size() == 0) {
        // A store created just before a crash: empty, and nothing to set aside.
        m_values.clear();
        m_otherValues = QJsonObject();
        m_otherMembers = QJsonObject();
        return LoadResult::Loaded;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return LoadResult::NotJson;
    QJsonObject root = doc.object();
    const QJsonValue values = root.value(QLatin1String("values"));
    QMap<QString, Value> loaded;
    QJsonObject others;
    if (values.isObject()) {
        const QJsonObject object = values.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (const std::optional<Value> value = parseValue(it.value()))
                loaded.insert(it.key(), *value);
            else
                others.insert(it.key(), it.value());
        }
        root.remove(QLatin1String("values"));
    }
    // A "values" member of another form is kept among the other members; ours replace it only
    // when a value is written.
    root.remove(QLatin1String("key"));
    m_values = loaded;
    m_otherValues = others;
    m_otherMembers = root;
    return LoadResult::Loaded;
}

bool FileValueStore::createEmpty() {
    // Nothing can be lost here, so the new file is not forced to the disk (that wait is most of
    // a first start's time spent on the store); a crash may leave it empty, which reads as an
    // empty store. A store another program has created meanwhile is left as it is.
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo::exists(m_filePath) && load() == LoadResult::Loaded;
    const QByteArray text = storeText();
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written)
        file.remove(); // half a store would be set aside as unreadable at the next start
    return written;
}

QByteArray FileValueStore::storeText() const {
    QJsonObject values = m_otherValues;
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
    QJsonObject root = m_otherMembers;
    root.insert(QLatin1String("key"), QLatin1String(kStoreKeyPath));
    if (!values.isEmpty() || !root.contains(QLatin1String("values")))
        root.insert(QLatin1String("values"), values);

    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool FileValueStore::save() {
    return util::SaveFileContents(m_filePath, storeText(), m_beforeReplace).isEmpty();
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
        m_otherValues = QJsonObject();
        m_otherMembers = QJsonObject();
        const LoadResult result = load();
        if (result == LoadResult::NotJson && !setAside())
            return false;
        // A file that exists but cannot be read now is not replaced by one value.
        if (result == LoadResult::Unreadable)
            return false;
        m_readable = true;
    }
    const QMap<QString, Value> previous = m_values;
    const QJsonObject previousOthers = m_otherValues;
    m_values.insert(name, value);
    m_otherValues.remove(name);
    if (save())
        return true;
    m_values = previous;
    m_otherValues = previousOthers;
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
