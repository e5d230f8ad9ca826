#pragma once

#include <QString>

namespace testsupport {

/// A folder in which no new file may be created (mode 555) while the files already in it stay
/// writable (mode 666), as a shared folder or a program folder often is. File permissions do not
/// bind the superuser, so while a LockedFolder lives a test that runs as root takes the identity
/// of "nobody" (effective user id 65534) and the checks apply to it as well.
class LockedFolder {
public:
    /// Locks `folder` (which must exist; every file in it becomes mode 666).
    explicit LockedFolder(const QString &folder);
    /// Unlocks the folder and returns to the previous identity.
    ~LockedFolder();
    LockedFolder(const LockedFolder &) = delete;
    LockedFolder &operator=(const LockedFolder &) = delete;

    /// False when the folder could not be locked or the identity could not be changed.
    bool isLocked() const { return m_locked; }

private:
    QString m_folder;
    bool m_locked = false;
    bool m_switchedUser = false;
};

} // namespace testsupport
