/*
 * Locks a folder against new files for a test. The constructor makes each file in it writable by
 * everyone and opens read and execute on parent folders the effective user owns. It then sets the
 * folder itself to read and execute for all and, when running as root, switches the effective
 * user. The destructor switches back first and then gives the owner write access again.
 */
#include "lockedfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr uid_t kNobody = 65534;

QFileDevice::Permissions allRead() {
    return QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
           QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
}
} // namespace

LockedFolder::LockedFolder(const QString &folder) : m_folder(folder) {
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile::setPermissions(dir.filePath(name),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther);
    }
    // Every folder above must let the other user through.
    QDir up(folder);
    // The climb stops at the temp directory or, when cdUp() fails, at the filesystem root.
    while (up.cdUp() && up.path() != QDir::tempPath()) {
        // Only folders owned by the effective user are changed, since changing another user's
        // folder would be refused.
        if (QFileInfo(up.path()).ownerId() == geteuid())
            QFile::setPermissions(up.path(), QFileInfo(up.path()).permissions() | allRead());
    }
    // On failure the identity is left unchanged and isLocked() reports false.
    if (!QFile::setPermissions(folder, allRead()))
        return;
    // The switch comes after all permission changes, which the new identity could no longer make.
    if (geteuid() == 0) {
        if (seteuid(kNobody) != 0)
            return;
        m_switchedUser = true;
    }
    m_locked = true;
}

LockedFolder::~LockedFolder() {
    if (m_switchedUser) {
        // Root must be restored before the chmod below, which the switched identity could not
        // perform on this folder.
        [[maybe_unused]] const int ignored = seteuid(0);
    }
    QFile::setPermissions(m_folder, allRead() | QFileDevice::WriteOwner);
}

} // namespace testsupport
