#pragma once

#include "settings/valuestore.h"

#include <QHash>
#include <QStringList>

namespace testsupport {

/// A per-user store in memory that records the names of the values written, in order.
class MemoryValueStore : public settings::ValueStore {
public:
    bool openKey() override { return true; }
    void closeKey() override {}
    bool queryValue(const QString &name, settings::ValueInfo *info) override;
    bool readValue(const QString &name, QByteArray *bytes) override;
    bool readString(const QString &name, QString *text) override;
    bool writeBinary(const QString &name, const QByteArray &bytes) override;
    bool writeString(const QString &name, const QString &text) override;
    bool writeInt32(const QString &name, qint32 value) override;

    QHash<QString, QByteArray> binaries;
    QHash<QString, QString> strings;
    QStringList writes; // value names in the order they were written
};

} // namespace testsupport
