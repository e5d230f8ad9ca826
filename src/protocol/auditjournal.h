#pragma once

#include "auditevent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace protocol {

/// The journal's native socket.
inline constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

/// The event as structured journal fields "KEY=value": MESSAGE (who, what, result, as
/// `matrixctl log` prints them), PRIORITY (6, or 4 when refused or not sent),
/// SYSLOG_IDENTIFIER=vududoro-audit, and VUDUDORO_ACTION, VUDUDORO_ORIGIN, VUDUDORO_RESULT,
/// VUDUDORO_OUTPUTS, VUDUDORO_INPUTS, VUDUDORO_COMMAND, VUDUDORO_PRESET, VUDUDORO_ROW,
/// VUDUDORO_PEER, VUDUDORO_SESSION, VUDUDORO_FILE, VUDUDORO_REASON for those that are set.
QList<QByteArray> AuditJournalFields(const AuditEvent &event);

/// One datagram of the journal's native protocol: each field as "KEY=value\n", or, when the
/// value holds a line break, as KEY, a line break, its length (64 bits, little-endian), the
/// value and a line break.
QByteArray JournalDatagram(const QList<QByteArray> &fields);

/// Sends the datagram to the journal socket at `socketPath` without waiting; false when it
/// could not be sent (no journal there, its queue full). Always false on Windows.
bool SendJournalDatagram(const QByteArray &datagram, const QString &socketPath);

/// Whether the program's standard error goes to the journal (it runs as a systemd service).
bool UnderJournal();

} // namespace protocol
