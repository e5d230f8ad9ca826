// The Windows registry behind the ValueStore interface: the key under HKEY_CURRENT_USER,
// binary values as REG_BINARY, strings as REG_SZ, integers as REG_DWORD.
#include "valuestore.h"

#ifdef Q_OS_WIN

#include <qt_windows.h>

namespace settings {

namespace {

// Implements ValueStore on top of one registry key handle, which openKey opens and closeKey
// releases. Every read and write fails while no key is open.
class RegistryValueStore : public ValueStore {
public:
    // Releasing the handle in the destructor means a store that is destroyed without a call to
    // closeKey does not leave the key open.
    ~RegistryValueStore() override { closeKey(); }

    bool openKey() override {
        // Closing any current handle first lets openKey be called again without leaking the
        // earlier handle.
        closeKey();
        const std::wstring path = QString::fromLatin1(kStoreKeyPath).toStdWString();
        HKEY key = nullptr;
        // RegCreateKeyExW opens the key or creates it when it is absent, with both read and write
        // access. A first start therefore gets an empty key instead of a failure.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        m_key = key;
        return true;
    }

    void closeKey() override {
        if (m_key) {
            RegCloseKey(m_key);
            m_key = nullptr;
        }
    }

    bool queryValue(const QString &name, ValueInfo *info) override {
        if (!m_key)
            return false;
        DWORD type = 0;
        DWORD size = 0;
        const LONG rc =
            RegQueryValueExW(m_key, wname(name).c_str(), nullptr, &type, nullptr, &size);
        // A missing value is not treated as an error: it returns true with a default ValueInfo, so
        // callers can tell absence apart from a failed query.
        if (rc == ERROR_FILE_NOT_FOUND) {
            *info = ValueInfo();
            return true;
        }
        if (rc != ERROR_SUCCESS)
            return false;
        info->size = size;
        switch (type) {
        case REG_BINARY:
            info->type = ValueType::Binary;
            break;
        case REG_SZ:
        // An expandable string also counts as a string; readString returns its text exactly as
        // stored, without expanding it.
        case REG_EXPAND_SZ:
            info->type = ValueType::String;
            break;
        case REG_DWORD:
            info->type = ValueType::Int32;
            break;
        // Any other registry type is reported as Other rather than as a failure, leaving the
        // decision to the caller.
        default:
            info->type = ValueType::Other;
            break;
        }
        return true;
    }

    bool readValue(const QString &name, QByteArray *bytes) override {
        if (!m_key)
            return false;
        DWORD size = 0;
        const std::wstring n = wname(name);
        // The first query only learns the size of the data; the second query reads the data into a
        // buffer of exactly that size.
        if (RegQueryValueExW(m_key, n.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return false;
        QByteArray data(qsizetype(size), '\0');
        if (RegQueryValueExW(m_key, n.c_str(), nullptr, nullptr,
                             reinterpret_cast<BYTE *>(data.data()), &size) != ERROR_SUCCESS)
            return false;
        // The second call reports how many bytes it actually copied, so the buffer is cut to that
        // count.
        data.truncate(qsizetype(size));
        *bytes = data;
        return true;
    }

    bool readString(const QString &name, QString *text) override {
        ValueInfo info;
        QByteArray data;
        // Only a value whose type is string is read as text. A binary or DWORD value with the same
        // name makes readString fail instead of being misread.
        if (!queryValue(name, &info) || info.type != ValueType::String || !readValue(name, &data))
            return false;
        // The stored bytes are UTF-16 code units; dividing by 2 drops an odd trailing byte.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()),
                                       data.size() / 2);
        // Everything from the first zero character onward is cut, which removes the terminator
        // that writeString stores along with anything after it.
        const qsizetype nul = s.indexOf(QChar(0));
        if (nul >= 0)
            s.truncate(nul);
        *text = s;
        return true;
    }

    bool writeBinary(const QString &name, const QByteArray &bytes) override {
        return m_key && RegSetValueExW(m_key, wname(name).c_str(), 0, REG_BINARY,
                                       reinterpret_cast<const BYTE *>(bytes.constData()),
                                       DWORD(bytes.size())) == ERROR_SUCCESS;
    }

    bool writeString(const QString &name, const QString &text) override {
        const std::wstring w = text.toStdWString();
        // The size includes the terminating zero that c_str supplies. For example, "Ab" is written
        // as (2 + 1) * 2 = 6 bytes.
        return m_key && RegSetValueExW(m_key, wname(name).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE *>(w.c_str()),
                                       DWORD((w.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    bool writeInt32(const QString &name, qint32 value) override {
        // The signed value is stored by its bit pattern: -1 becomes 0xFFFFFFFF, and casting that
        // back to qint32 gives -1 again.
        const DWORD dword = DWORD(value);
        return m_key && RegSetValueExW(m_key, wname(name).c_str(), 0, REG_DWORD,
                                       reinterpret_cast<const BYTE *>(&dword),
                                       sizeof dword) == ERROR_SUCCESS;
    }

private:
    static std::wstring wname(const QString &name) { return name.toStdWString(); }

    HKEY m_key = nullptr;
};

} // namespace

// The new store starts with no key open, so reads and writes succeed only after openKey has
// succeeded.
std::unique_ptr<ValueStore> CreateRegistryStore() {
    return std::make_unique<RegistryValueStore>();
}

} // namespace settings

#endif // Q_OS_WIN
