/*
 * Keeps the audit trail as JSON lines in one file that is rotated into numbered copies once it
 * would exceed m_maxBytes; ".1" is the newest copy and higher numbers are older. append can also
 * mirror each event to the journal socket first, but only the file write decides its result, and
 * its last failure is kept in m_lastError. ReadAuditLog reads the copies from the highest number
 * down and then the current file, so events come back in the order they were written.
 */
#include "auditlog.h"

#include "auditjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace protocol {

AuditLog::AuditLog(const QString &folder, qint64 maxBytes, int keep)
    : m_folder(folder), m_maxBytes(maxBytes), m_keep(keep) {}

QString AuditLog::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Harnoke/VuduDoro");
}

QString AuditLog::path() const {
    return m_folder + QLatin1Char('/') + QLatin1String(kFileName);
}

// With m_keep 3: ".3" is deleted, ".2" becomes ".3", ".1" becomes ".2" and the current file
// becomes ".1". With m_keep 0 the current file is simply deleted. Failed renames are ignored.
void AuditLog::rotate() {
    const QString base = path();
    QFile::remove(base + QLatin1Char('.') + QString::number(m_keep));
    for (int i = m_keep - 1; i >= 1; --i)
        QFile::rename(base + QLatin1Char('.') + QString::number(i),
                      base + QLatin1Char('.') + QString::number(i + 1));
    if (m_keep > 0)
        QFile::rename(base, base + QStringLiteral(".1"));
    else
        QFile::remove(base);
}

bool AuditLog::append(const AuditEvent &event) {
    // The journal send's result is ignored, so a missing or full journal never fails the append.
    if (!m_journalSocket.isEmpty())
        SendJournalDatagram(JournalDatagram(AuditJournalFields(event)), m_journalSocket);
    const QByteArray line = AuditJsonLine(event) + '\n';
    if (!QDir().mkpath(m_folder)) {
        m_lastError = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    const qint64 size = QFileInfo(path()).size();
    // Only a non-empty file is rotated, so a single line larger than m_maxBytes is still written,
    // into a fresh file.
    if (size > 0 && size + line.size() > m_maxBytes)
        rotate();
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_lastError = QStringLiteral("%1: %2").arg(path(), file.errorString());
        return false;
    }
    if (file.write(line) != line.size() || !file.flush()) {
        m_lastError = QStringLiteral("%1: %2").arg(path(), file.errorString());
        return false;
    }
    m_lastError.clear();
    return true;
}

QList<AuditEvent> ReadAuditLog(const QString &folder, const AuditFilter &filter, int *skipped) {
    const QString base = folder + QLatin1Char('/') + QLatin1String(AuditLog::kFileName);
    QStringList files;
    // The search stops at the first missing number, so files past a gap are not read. Prepending
    // puts the highest number, the oldest file, first.
    for (int i = 1;; ++i) {
        const QString rotated = base + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(rotated))
            break;
        files.prepend(rotated);
    }
    files.append(base);
    QList<AuditEvent> events;
    int bad = 0;
    for (const QString &name : files) {
        QFile file(name);
        // Files that cannot be opened are skipped silently. Blank lines are not counted as bad,
        // while lines ParseAuditLine rejects are counted into *skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (line.trimmed().isEmpty())
                continue;
            const auto event = ParseAuditLine(line);
            if (!event) {
                ++bad;
                continue;
            }
            if (filter.matches(*event))
                events.append(*event);
        }
    }
    if (skipped)
        *skipped = bad;
    return events;
}

} // namespace protocol
