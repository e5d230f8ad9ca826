#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// The per-user store of the settings: on Windows the registry key
// HKEY_CURRENT_USER\SOFTWARE\Harnoke\ZqVuduDoro, elsewhere an equivalent JSON file under the
// user's configuration folder. The store keeps each value's type so that a value of the wrong
// kind can be refused.
namespace settings {

/// Key path of every value of the program.
inline constexpr char kStoreKeyPath[] = "SOFTWARE\\Harnoke\\ZqVuduDoro";

/// The kind of a stored value.
enum class ValueType {
    None,   // no such value
    Binary, // raw bytes (REG_BINARY)
    String, // text (REG_SZ or REG_EXPAND_SZ)
    Int32,  // 32-bit integer (REG_DWORD)
    Other,  // any other registry type; read as bytes like a binary value
};

/// Type and size in bytes of one stored value (size of a string counts its UTF-16 code units
/// and the terminating zero, as the registry does).
struct ValueInfo {
    ValueType type = ValueType::None;
    qint64 size = 0;
};

/// One open key of the per-user store. Every operation reports failure by its result and never
/// throws; an operation on a key that is not open fails.
class ValueStore {
public:
    virtual ~ValueStore() = default;

    /// Opens the key, creating it and its missing parents; false when that is impossible.
    virtual bool openKey() = 0;
    /// Closes the key; harmless when it is not open.
    virtual void closeKey() = 0;
    /// Type and size of value `name`; type None when it does not exist.
    virtual bool queryValue(const QString &name, ValueInfo *info) = 0;
    /// The bytes of value `name` as stored (a string in UTF-16LE with its terminating zero,
    /// an integer as 4 little-endian bytes).
    virtual bool readValue(const QString &name, QByteArray *bytes) = 0;
    /// The text of a string value `name`; false for any other type.
    virtual bool readString(const QString &name, QString *text) = 0;
    /// Writes value `name` as binary with exactly these bytes.
    virtual bool writeBinary(const QString &name, const QByteArray &bytes) = 0;
    /// Writes value `name` as a string.
    virtual bool writeString(const QString &name, const QString &text) = 0;
    /// Writes value `name` as a 32-bit integer.
    virtual bool writeInt32(const QString &name, qint32 value) = 0;
};

/// The store of the current user on this platform (not yet opened).
std::unique_ptr<ValueStore> CreateUserStore();

/// Reads binary value `name` into `buffer` (of `size` bytes): opens the key with creation, refuses
/// string and integer values and values larger than `size`, copies a shorter value to the start
/// and leaves the rest unchanged. False, with the buffer untouched, on any refusal or error.
bool RegReadBinary(ValueStore &store, const QString &name, char *buffer, int size);

/// Writes binary value `name` with exactly `size` bytes; errors are ignored.
void RegWriteBinary(ValueStore &store, const QString &name, const char *buffer, int size);

/// Writes string value `name`; errors are ignored.
void RegWriteString(ValueStore &store, const QString &name, const QString &text);

/// Reads string value `name` into `text`; false (text untouched) when it is missing, of another
/// type or unreadable. For values of our own beside "SystemData", such as a port mapping.
bool RegReadString(ValueStore &store, const QString &name, QString *text);

/// A store file that could not be read at all and was set aside: where it was and where it is.
struct StoreNotice {
    QString path;
    QString setAsidePath;
};

/// Records that the store at `path` was set aside as `setAsidePath`.
void AddStoreNotice(const QString &path, const QString &setAsidePath);

/// The stores set aside since the last call, oldest first; each is returned once, so the user is
/// told once (the window in a message, matrixctl on stderr).
QList<StoreNotice> TakeStoreNotices();

} // namespace settings
