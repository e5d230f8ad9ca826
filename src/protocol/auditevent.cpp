/*
 * Converts audit events to and from one compact JSON line each, renders them as short texts for
 * people, filters them and reads the --since argument. Each name array is indexed by its enum's
 * value, and enumByName inverts that lookup, so the JSON writer and reader share one spelling.
 * AuditJsonLine leaves out empty fields, and ParseAuditLine turns each missing field back into its
 * empty value, so a written event reads back equal. The filter and ParseAuditSince meet in the
 * millisecond count kept in timeMs.
 */
#include "auditevent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <array>

namespace protocol {

namespace {

// Each name sits at its enumerator's position: six actions, seven origins and three results,
// matching the enums' order. A new enumerator needs its name added at the same position, or the
// name lookups index past the end.
constexpr std::array kActionNames{"switch", "lock", "unlock", "take", "preset", "schedule"};
constexpr std::array kOriginNames{"window", "matrixctl", "web", "router",
                                  "relay",  "schedule",  "mqtt"};
constexpr std::array kResultNames{"sent", "refused", "not-sent"};

// Exact, case-sensitive match; an empty or unknown name, as toString gives for a missing key,
// yields nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> enumByName(const std::array<const char *, N> &names, const QString &name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    return std::nullopt;
}

QJsonArray intArray(const QList<int> &values) {
    QJsonArray array;
    for (int v : values)
        array.append(v);
    return array;
}

// A missing key is an empty list, since AuditJsonLine omits empty lists; a non-array, or any
// element that is not a number, yields nullopt, and ParseAuditLine then rejects the whole line.
std::optional<QList<int>> intList(const QJsonValue &value) {
    QList<int> list;
    if (value.isUndefined())
        return list;
    if (!value.isArray())
        return std::nullopt;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isDouble())
            return std::nullopt;
        list.append(v.toInt());
    }
    return list;
}

} // namespace

QString AuditActionName(AuditAction action) {
    return QLatin1String(kActionNames[static_cast<std::size_t>(action)]);
}

QString AuditOriginName(AuditOrigin origin) {
    return QLatin1String(kOriginNames[static_cast<std::size_t>(origin)]);
}

QString AuditResultName(AuditResult result) {
    return QLatin1String(kResultNames[static_cast<std::size_t>(result)]);
}

// The time is always written in UTC with milliseconds, so timeMs 0 becomes
// "1970-01-01T00:00:00.000Z". Row 0 is omitted because 0 means no row.
QByteArray AuditJsonLine(const AuditEvent &event) {
    QJsonObject o;
    o.insert(QStringLiteral("time"),
             QDateTime::fromMSecsSinceEpoch(event.timeMs, Qt::UTC).toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("action"), AuditActionName(event.action));
    if (!event.outputs.isEmpty())
        o.insert(QStringLiteral("outputs"), intArray(event.outputs));
    if (!event.inputs.isEmpty())
        o.insert(QStringLiteral("inputs"), intArray(event.inputs));
    if (!event.command.isEmpty())
        o.insert(QStringLiteral("command"), event.command);
    if (!event.preset.isEmpty())
        o.insert(QStringLiteral("preset"), event.preset);
    if (event.row != 0)
        o.insert(QStringLiteral("row"), event.row);
    o.insert(QStringLiteral("origin"), AuditOriginName(event.origin));
    if (!event.peer.isEmpty())
        o.insert(QStringLiteral("peer"), event.peer);
    if (!event.session.isEmpty())
        o.insert(QStringLiteral("session"), event.session);
    if (!event.file.isEmpty())
        o.insert(QStringLiteral("file"), event.file);
    o.insert(QStringLiteral("result"), AuditResultName(event.result));
    if (!event.reason.isEmpty())
        o.insert(QStringLiteral("reason"), event.reason);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Trimming drops the line break that readLine leaves. A missing time reads as an empty string,
// which gives an invalid QDateTime and rejects the line. Missing text fields become empty strings
// and a missing row becomes 0.
std::optional<AuditEvent> ParseAuditLine(QByteArrayView line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray().trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AuditEvent event;
    const QDateTime time =
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    event.timeMs = time.toMSecsSinceEpoch();
    const auto action =
        enumByName<AuditAction>(kActionNames, o.value(QStringLiteral("action")).toString());
    const auto origin =
        enumByName<AuditOrigin>(kOriginNames, o.value(QStringLiteral("origin")).toString());
    const auto result =
        enumByName<AuditResult>(kResultNames, o.value(QStringLiteral("result")).toString());
    const auto outputs = intList(o.value(QStringLiteral("outputs")));
    const auto inputs = intList(o.value(QStringLiteral("inputs")));
    if (!action || !origin || !result || !outputs || !inputs)
        return std::nullopt;
    event.action = *action;
    event.origin = *origin;
    event.result = *result;
    event.outputs = *outputs;
    event.inputs = *inputs;
    event.command = o.value(QStringLiteral("command")).toString();
    event.preset = o.value(QStringLiteral("preset")).toString();
    event.row = o.value(QStringLiteral("row")).toInt();
    event.peer = o.value(QStringLiteral("peer")).toString();
    event.session = o.value(QStringLiteral("session")).toString();
    event.file = o.value(QStringLiteral("file")).toString();
    event.reason = o.value(QStringLiteral("reason")).toString();
    return event;
}

// Parts are joined with spaces in a fixed order, and file and row are shown only for schedule
// events. A window event with no peer or session is just "window".
QString AuditWho(const AuditEvent &event) {
    QStringList parts{AuditOriginName(event.origin)};
    if (!event.peer.isEmpty())
        parts << event.peer;
    if (!event.session.isEmpty())
        parts << QStringLiteral("session %1").arg(event.session);
    if (event.origin == AuditOrigin::Schedule) {
        if (!event.file.isEmpty())
            parts << event.file;
        if (event.row != 0)
            parts << QStringLiteral("row %1").arg(event.row);
    }
    return parts.join(QLatin1Char(' '));
}

QString AuditWhat(const AuditEvent &event) {
    QString what = AuditActionName(event.action);
    QStringList routes;
    // inputs[i] pairs with outputs[i]; outputs without a matching input are shown bare. Outputs
    // {5, 6} with inputs {2} give "switch 2→5, 6".
    for (qsizetype i = 0; i < event.outputs.size(); ++i) {
        if (i < event.inputs.size())
            routes << QStringLiteral("%1→%2").arg(event.inputs.at(i)).arg(event.outputs.at(i));
        else
            routes << QString::number(event.outputs.at(i));
    }
    if (!routes.isEmpty())
        what += QLatin1Char(' ') + routes.join(QStringLiteral(", "));
    if (!event.preset.isEmpty()) {
        what += QLatin1Char(' ') + event.preset;
        if (event.row != 0)
            what += QStringLiteral(" (row %1)").arg(event.row);
    }
    // The raw command is shown only when neither routes nor a preset name describe the event.
    if (routes.isEmpty() && event.preset.isEmpty() && !event.command.isEmpty())
        what += QLatin1Char(' ') + event.command;
    return what;
}

QString AuditResultText(const AuditEvent &event) {
    QString text = AuditResultName(event.result);
    if (!event.reason.isEmpty())
        text += QStringLiteral(": ") + event.reason;
    return text;
}

// sinceMs is inclusive. With a nonzero output, events listing no outputs never match.
bool AuditFilter::matches(const AuditEvent &event) const {
    if (sinceMs && event.timeMs < *sinceMs)
        return false;
    return output == 0 || event.outputs.contains(output);
}

// Readings are tried in order: "today" or "yesterday" as local midnight, "N unit ago", a time of
// today, a bare date at local midnight, then a date-time containing 'T'. Only the keyword, "ago"
// and time-of-day readings use the lower-cased text.
std::optional<qint64> ParseAuditSince(const QString &text, const QDateTime &now) {
    const QString t = text.trimmed().toLower();
    const QDateTime local = now.toLocalTime();
    if (t == QLatin1String("today"))
        return QDateTime(local.date(), QTime(0, 0)).toMSecsSinceEpoch();
    if (t == QLatin1String("yesterday"))
        return QDateTime(local.date().addDays(-1), QTime(0, 0)).toMSecsSinceEpoch();
    // The count is limited to nine digits, so even 999999999 weeks (about 6.05e17 ms) stays inside
    // qint64.
    static const QRegularExpression ago(
        QStringLiteral(R"(^(\d{1,9})\s*(s|secs?|seconds?|m|mins?|minutes?|h|hours?|d|days?|)"
                       R"(w|weeks?)\s+ago$)"));
    if (const auto m = ago.match(t); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        // Only the unit's first letter decides its size: "min" and "minutes" are both 'm'. Every
        // 's' form falls through as seconds, so "90 s ago" is now minus 90000 ms.
        const QChar unit = m.captured(2).at(0);
        qint64 seconds = n;
        if (unit == QLatin1Char('m'))
            seconds = n * 60;
        else if (unit == QLatin1Char('h'))
            seconds = n * 3600;
        else if (unit == QLatin1Char('d'))
            seconds = n * 86400;
        else if (unit == QLatin1Char('w'))
            seconds = n * 7 * 86400;
        return now.toMSecsSinceEpoch() - seconds * 1000;
    }
    static const QRegularExpression timeOfDay(QStringLiteral(R"(^\d{1,2}:\d{2}(:\d{2})?$)"));
    // The pattern admits values such as "25:00", which QTime::fromString rejects, and the text is
    // then refused instead of read some other way.
    if (timeOfDay.match(t).hasMatch()) {
        const QTime time = QTime::fromString(
            t, t.count(QLatin1Char(':')) == 2 ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"));
        if (!time.isValid())
            return std::nullopt;
        return QDateTime(local.date(), time).toMSecsSinceEpoch();
    }
    QString iso = text.trimmed();
    // A space at position 10 becomes 'T', so "YYYY-MM-DD hh:mm" reads like the ISO form with 'T'.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    // QDate reads the date at the start of a longer text: only a bare date is a date.
    const QDate date = iso.size() == 10 ? QDate::fromString(iso, Qt::ISODate) : QDate();
    if (date.isValid())
        return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Requiring a 'T' refuses any other text that QDateTime::fromString might still accept. A zone
    // suffix is used when present; otherwise the time counts as local.
    if (dt.isValid() && iso.contains(QLatin1Char('T')))
        return dt.toMSecsSinceEpoch();
    return std::nullopt;
}

} // namespace protocol
