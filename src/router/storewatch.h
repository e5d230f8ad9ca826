#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace router {

/// Tells when the per-user store may have been changed by another program (matrixctl, a second
/// window). It may also report changes that are not there, such as this program's own saves:
/// whoever listens re-reads and compares.
class StoreWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

/// A StoreWatch on a store file. Saves replace the file by renaming a new one over it, which
/// ends a watch on the file itself, so the folder is watched too and the file taken up again.
class FileStoreWatch : public StoreWatch {
    Q_OBJECT
public:
    explicit FileStoreWatch(const QString &filePath, QObject *parent = nullptr);

private:
    void rewatch();

    QString m_filePath;
    QFileSystemWatcher m_watcher;
};

} // namespace router
