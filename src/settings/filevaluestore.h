#pragma once

#include "valuestore.h"

#include <QJsonObject>
#include <QMap>
#include <QVariant>
#include <functional>

namespace settings {

/// The per-user store as one human-readable JSON file: each value keeps its type tag
/// ("binary" as rows of hexadecimal byte pairs, "string", "int32"). Every write replaces the
/// whole file atomically (a temporary file renamed over it; written in place when its folder
/// allows no new file), so an interrupted save leaves the previous contents intact. Opening
/// re-reads the file, so programs sharing it see each other's last save.
///
/// A value that cannot be read (an unknown type, data of the wrong form) is ignored on its own
/// and written back unchanged, as is everything else in the file this program does not know, so
/// a newer version's settings survive an older program. Only a file that is not a JSON object
/// at all is set aside when the key is opened, as "settings.json.bad-YYYYMMDD-HHMMSS" (with a
/// number added where that exists), and an empty store takes its place; TakeStoreNotices
/// (valuestore.h) then names it once.
class FileValueStore : public ValueStore {
public:
    /// A store kept in `filePath`; the default is DefaultPath().
    explicit FileValueStore(QString filePath = DefaultPath());

    /// <user configuration folder>/Harnoke/ZqVuduDoro/settings.json (honours XDG_CONFIG_HOME).
    static QString DefaultPath();

    QString filePath() const { return m_filePath; }

    bool openKey() override;
    void closeKey() override;
    bool queryValue(const QString &name, ValueInfo *info) override;
    bool readValue(const QString &name, QByteArray *bytes) override;
    bool readString(const QString &name, QString *text) override;
    bool writeBinary(const QString &name, const QByteArray &bytes) override;
    bool writeString(const QString &name, const QString &text) override;
    bool writeInt32(const QString &name, qint32 value) override;

    /// Called when a save has written its new contents to the temporary file, just before that
    /// file replaces the store; returning false abandons the save there, as a crash would.
    void setBeforeReplaceHook(std::function<bool()> hook) { m_beforeReplace = std::move(hook); }

    /// One value as this program reads it.
    struct Value {
        ValueType type = ValueType::None;
        QByteArray bytes; // binary
        QString text;     // string
        qint32 number = 0;
    };

private:
    enum class LoadResult { Loaded, Unreadable, NotJson };
    LoadResult load();
    QByteArray storeText() const;
    bool save();
    bool createEmpty();
    bool put(const QString &name, const Value &value);
    bool setAside();

    QString m_filePath;
    bool m_open = false;
    bool m_readable = false; // false when the file exists but cannot be read
    QMap<QString, Value> m_values;
    // What the file holds beyond the values this program reads: the other members of the
    // document and the values it cannot read, written back as they were.
    QJsonObject m_otherMembers;
    QJsonObject m_otherValues;
    std::function<bool()> m_beforeReplace;
};

} // namespace settings
