#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ui {

/// True when `dir` is one of the system's own program folders, where a user's files do not
/// belong even when the user may write there (root): /usr, /bin, /sbin, /lib, /opt, /snap and
/// /etc with what lies under them on Linux; the Windows folder and the program folders on
/// Windows (`systemRoots` replaces the platform's list, for tests).
bool IsSystemFolder(const QString &dir, const QStringList &systemRoots = QStringList());

/// The folder of the traffic logs: `appDir` when the program may write there and it is not a
/// system folder, otherwise the per-user data folder (created when missing), so a program
/// installed by a package never writes beside itself and a read-only folder never stops the
/// window from closing.
QString LogFolder(const QString &appDir, const QString &userDataDir);

/// A traffic log file that grows across runs: every line with the local time it was logged,
/// appended in the locale's character set with CR LF. When an append would take the file
/// past its size limit, the file is renamed to the same name with ".1" (replacing an older
/// one) and a new file is begun, so the logs of a long-running program stay bounded.
class TrafficLogFile {
public:
    static constexpr qint64 kRotateBytes = 1024 * 1024;

    explicit TrafficLogFile(qint64 rotateBytes = kRotateBytes) : m_rotateBytes(rotateBytes) {}

    /// Keeps `line` as logged at `when`; nothing is written until flush().
    void add(const QString &line, const QDateTime &when);
    /// Whether lines wait to be written.
    bool hasPending() const { return !m_pending.isEmpty(); }
    /// Forgets the lines not yet written.
    void dropPending() { m_pending.clear(); }
    /// Appends the waiting lines to `path` (rotating first when the limit would be passed).
    /// Throws util::Error when the file cannot be written; the lines then stay waiting.
    void flush(const QString &path);

    /// A line as written: "yyyy-MM-dd HH:mm:ss.zzz", a blank, the line (no line end).
    static QString stamped(const QString &line, const QDateTime &when);

private:
    qint64 m_rotateBytes;
    QByteArray m_pending;
};

} // namespace ui
