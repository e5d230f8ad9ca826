#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace protocol {

/// What was asked of the switcher.
enum class AuditAction { Switch, Lock, Unlock, Take, Preset, Schedule };
/// Who asked.
enum class AuditOrigin { Window, Matrixctl, Web, Router, Relay, Schedule, Mqtt };
/// Whether it reached the line.
enum class AuditResult {
    Sent,    ///< written to the serial port or delivered to the server
    Refused, ///< turned down before sending (a lock, a bad port); `reason` says why
    NotSent, ///< the link was down
};

/// One entry of the audit trail: when, what, who and whether it reached the line.
struct AuditEvent {
    qint64 timeMs = 0; ///< milliseconds since the epoch, UTC
    AuditAction action = AuditAction::Switch;
    /// The outputs concerned (1..OutPorts); for a switch or take inputs[i] is routed to
    /// outputs[i], for a lock there are no inputs.
    QList<int> outputs;
    QList<int> inputs;
    QString command; ///< the command text as sent, when there is one
    QString preset;  ///< the preset's name (preset and schedule rows)
    int row = 0;     ///< the preset's row in its file, 0 when none
    AuditOrigin origin = AuditOrigin::Window;
    QString peer;    ///< the client's address "host:port" (web, router, relay, MQTT broker)
    QString session; ///< the web session's id (never its token)
    QString file;    ///< the schedule's preset file
    AuditResult result = AuditResult::Sent;
    QString reason; ///< why it was refused or not sent
    bool operator==(const AuditEvent &other) const = default;
};

QString AuditActionName(AuditAction action);
QString AuditOriginName(AuditOrigin origin);
QString AuditResultName(AuditResult result);

/// The event as one line of compact JSON, without the line break. Empty fields are left out;
/// the time is written as ISO 8601 UTC with milliseconds ("2026-12-14T10:02:00.123Z").
QByteArray AuditJsonLine(const AuditEvent &event);
/// Reads a line AuditJsonLine wrote (a line break at the end is allowed); nothing when it is no
/// JSON object, has no valid time or names an unknown action, origin or result.
std::optional<AuditEvent> ParseAuditLine(QByteArrayView line);

/// Who did it, for people: "web 192.0.2.7:51234 session 3f2a", "schedule day.vdp row 4".
QString AuditWho(const AuditEvent &event);
/// What was done, for people: "switch 1→2, 3→4", "lock 5", "preset Lecture (row 3)".
QString AuditWhat(const AuditEvent &event);
/// The result, for people: "sent", "refused: output 2 is locked", "not sent: link down".
QString AuditResultText(const AuditEvent &event);

/// Which entries `matrixctl log` shows.
struct AuditFilter {
    std::optional<qint64> sinceMs; ///< entries at or after this time
    int output = 0;                ///< entries concerning this output; 0: all
    bool matches(const AuditEvent &event) const;
};

/// Reads the --since argument relative to `now` (local time for texts without a zone):
/// ISO 8601 dates and times ("2026-12-14", "2026-12-14T10:00", "2026-12-14 10:00:00",
/// "...Z"/"...+01:00"), a time of today ("10:02", "10:02:30"), "today", "yesterday", and
/// "N s|sec|min|h|hour|day|week ago" (plurals allowed). Nothing when the text is none of those.
std::optional<qint64> ParseAuditSince(const QString &text, const QDateTime &now);

} // namespace protocol
