#pragma once

#include "auditevent.h"

#include <QList>
#include <QString>

namespace protocol {

/// The audit trail on disk: `audit.jsonl` in a folder, one JSON line per event, rotated to
/// `audit.jsonl.1` .. `audit.jsonl.<keep>` (oldest last) when the next line would take it past
/// the size limit. Each append opens, writes, flushes and closes the file, so the window, a
/// service and matrixctl can write the same trail and a reader sees every line at once.
class AuditLog {
public:
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kKeep = 4;
    static constexpr auto kFileName = "audit.jsonl";

    explicit AuditLog(const QString &folder, qint64 maxBytes = kMaxBytes, int keep = kKeep);

    /// Where the trail lives: the per-user data folder of the program
    /// ($XDG_DATA_HOME/Harnoke/VuduDoro, the same for the window and matrixctl); the services set
    /// XDG_DATA_HOME into their state folder (/var/lib/vududoro/data).
    static QString DefaultFolder();

    /// Appends the event's line, rotating first when needed. False when the line could not be
    /// written (lastError() says why); the event is then lost, the caller carries on.
    bool append(const AuditEvent &event);
    /// Also sends each event to the journal socket at `path` as structured fields (see
    /// AuditJournalFields); empty: not (the default).
    void setJournalSocket(const QString &path) { m_journalSocket = path; }
    QString journalSocket() const { return m_journalSocket; }
    QString folder() const { return m_folder; }
    QString path() const;
    QString lastError() const { return m_lastError; }

private:
    void rotate();

    QString m_folder;
    qint64 m_maxBytes;
    int m_keep;
    QString m_lastError;
    QString m_journalSocket;
};

/// The events of the trail in `folder` that pass `filter`, oldest first (the rotated files, then
/// the current one). Lines that cannot be read are skipped and counted in `skipped`.
QList<AuditEvent> ReadAuditLog(const QString &folder, const AuditFilter &filter,
                               int *skipped = nullptr);

} // namespace protocol
