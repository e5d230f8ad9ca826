#include "storewatch.h"

#include <QFileInfo>

namespace router {

FileStoreWatch::FileStoreWatch(const QString &filePath, QObject *parent)
    : StoreWatch(parent), m_filePath(filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    rewatch();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        rewatch();
        emit changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Any file of the folder: only a change of the store's own file matters, but telling
        // more often costs one re-read.
        rewatch();
        emit changed();
    });
}

void FileStoreWatch::rewatch() {
    if (!m_watcher.files().contains(m_filePath) && QFileInfo::exists(m_filePath))
        m_watcher.addPath(m_filePath);
}

} // namespace router
