/*
 * Chooses where traffic logs go and writes them with size-based rotation. IsSystemFolder compares
 * a folder's canonical path with a list of roots, and LogFolder uses it to pick the program's
 * folder or the user data folder. TrafficLogFile keeps time-stamped, locale-encoded lines in
 * memory. Only flush touches the disk, appending them to a given path; add and dropPending change
 * only the buffer.
 */
#include "logfiles.h"

#include "util/encoding.h"
#include "util/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace ui {

namespace {

QStringList platformSystemRoots() {
#if defined(Q_OS_WIN)
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList roots;
    for (const char *name : {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            roots << value;
    }
    return roots;
#else
    return {QStringLiteral("/usr"),  QStringLiteral("/bin"),   QStringLiteral("/sbin"),
            QStringLiteral("/lib"),  QStringLiteral("/lib64"), QStringLiteral("/opt"),
            QStringLiteral("/snap"), QStringLiteral("/etc")};
#endif
}

// Paths are compared after cleanup with forward slashes, and on Windows also lower-cased, so
// "C:\Windows\" and "c:/windows" compare equal.
QString comparable(const QString &path) {
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
#if defined(Q_OS_WIN)
    clean = clean.toLower();
#endif
    return clean;
}

} // namespace

bool IsSystemFolder(const QString &dir, const QStringList &systemRoots) {
    if (dir.isEmpty())
        return false;
    // The folder as it really is: a link from a home folder into /usr counts as /usr.
    const QFileInfo info(dir);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the absolute path stands in then.
    const QString path = comparable(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    for (const QString &root : systemRoots.isEmpty() ? platformSystemRoots() : systemRoots) {
        const QString r = comparable(root);
        // The '/' guard keeps out a sibling with a shared prefix: with root "/usr", "/usr/lib"
        // matches but "/usrlocal" does not.
        if (path == r || path.startsWith(r + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString LogFolder(const QString &appDir, const QString &userDataDir) {
    const QFileInfo info(appDir);
    if (!appDir.isEmpty() && info.isDir() && info.isWritable() && !IsSystemFolder(appDir))
        return appDir;
    // A folder that cannot be made shows up later, when flush cannot open the file.
    QDir().mkpath(userDataDir);
    QString dir = userDataDir;
    // The caller appends a bare file name to the result, so the user data folder is given a
    // trailing '/'.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString TrafficLogFile::stamped(const QString &line, const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + line;
}

void TrafficLogFile::add(const QString &line, const QDateTime &when) {
    m_pending += util::ToAnsi(stamped(line, when));
    m_pending += "\r\n";
}

void TrafficLogFile::flush(const QString &path) {
    if (m_pending.isEmpty())
        return;
    const QFileInfo info(path);
    // Rotation is decided once per flush, from the file's size plus the whole batch. With the 1
    // MiB default, a 1 048 000-byte file and a 1 000-byte batch rotate (1 049 000 > 1 048 576). A
    // batch larger than the limit still goes whole into the new file, and an empty file is never
    // rotated.
    if (info.exists() && info.isFile() && info.size() > 0 &&
        info.size() + m_pending.size() > m_rotateBytes) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older); // when it cannot be renamed, the file grows on
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(m_pending) != m_pending.size() || !file.flush()) {
        throw util::Error(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // The buffer is cleared only after a complete write and flush, so after a throw the batch is
    // kept for the next call.
    m_pending.clear();
}

} // namespace ui
