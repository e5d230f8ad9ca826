/*
 * Exercises the audit event model through data-driven Qt Test cases. Each event is written with
 * AuditJsonLine and read back with ParseAuditLine, and malformed lines must give an empty
 * optional. AuditWho, AuditWhat and AuditResultText render the text people read,
 * AuditFilter::matches selects by time and output, and ParseAuditSince reads typed time texts
 * against a given now. Several tests share the event from webSwitch, so changing its fields
 * changes expectations in more than one slot. QTest runs each _data slot first to fill the rows
 * its paired slot fetches.
 */
#include "protocol/auditevent.h"

#include <QTest>
#include <QTimeZone>

using protocol::AuditAction;
using protocol::AuditEvent;
using protocol::AuditOrigin;
using protocol::AuditResult;

// Lets AuditEvent be a QTest data column and be fetched with QFETCH, since the test data is held
// in QVariant.
Q_DECLARE_METATYPE(AuditEvent)

namespace {

// Event time in milliseconds since the epoch. Its non-zero millisecond part lets
// theLineIsOneLineWithTheUtcTime check that the line keeps the .123 fraction, and the filter and
// since rows compare against this exact value.
constexpr qint64 kT = 1797242520123; // 2026-12-14T10:02:00.123Z

// A fully populated web switch whose result is left at its default, which the line and text tests
// expect to be written as sent.
AuditEvent webSwitch() {
    AuditEvent e;
    e.timeMs = kT;
    e.action = AuditAction::Switch;
    // Outputs and inputs pair by position, so AuditWhat renders them as 1→2, 3→4, with the input
    // before the arrow.
    e.outputs = {2, 4};
    e.inputs = {1, 3};
    e.command = QStringLiteral("*1B2!*3B4!");
    e.origin = AuditOrigin::Web;
    e.peer = QStringLiteral("192.0.2.7:51234");
    e.session = QStringLiteral("3f2a");
    return e;
}

} // namespace

class TestAuditEvent : public QObject {
    Q_OBJECT
private slots:
    void everyKindOfEventSurvivesItsJsonLine_data();
    void everyKindOfEventSurvivesItsJsonLine();
    void theLineIsOneLineWithTheUtcTime();
    void brokenOrForeignLinesAreRejected_data();
    void brokenOrForeignLinesAreRejected();
    void peopleReadWhoWhatAndResult_data();
    void peopleReadWhoWhatAndResult();
    void filterKeepsTheTimeAndOutputAsked_data();
    void filterKeepsTheTimeAndOutputAsked();
    void sinceTextsAreReadAgainstNow_data();
    void sinceTextsAreReadAgainstNow();
};

// The rows mix actions, origins and results. They include a zero time, a preset name with quotes,
// a cleared session, an event with only the required fields and a name holding a line break.
void TestAuditEvent::everyKindOfEventSurvivesItsJsonLine_data() {
    QTest::addColumn<AuditEvent>("event");
    QTest::newRow("web switch") << webSwitch();
    AuditEvent lock;
    lock.timeMs = kT;
    lock.action = AuditAction::Lock;
    lock.outputs = {7};
    lock.origin = AuditOrigin::Router;
    lock.peer = QStringLiteral("[::1]:9990");
    QTest::newRow("router lock") << lock;
    AuditEvent schedule;
    // Time 0 must round-trip like any other time and not be treated as missing.
    schedule.timeMs = 0;
    schedule.action = AuditAction::Schedule;
    // The embedded quotes must be escaped in the JSON and restored on reading.
    schedule.preset = QStringLiteral("Lecture \"A\"");
    schedule.row = 12;
    schedule.command = QStringLiteral("*5B6!");
    schedule.origin = AuditOrigin::Schedule;
    schedule.file = QStringLiteral("/srv/hall/day.vdp");
    schedule.result = AuditResult::NotSent;
    schedule.reason = QStringLiteral("link down");
    QTest::newRow("schedule not sent") << schedule;
    AuditEvent refused = webSwitch();
    refused.origin = AuditOrigin::Relay;
    // A cleared session must come back empty, the same as one that was never set.
    refused.session.clear();
    refused.result = AuditResult::Refused;
    refused.reason = QStringLiteral("output 4 is locked");
    QTest::newRow("relay refused") << refused;
    AuditEvent bare;
    bare.timeMs = kT;
    bare.action = AuditAction::Take;
    bare.origin = AuditOrigin::Mqtt;
    QTest::newRow("bare take") << bare;
    AuditEvent unicode = bare;
    unicode.action = AuditAction::Preset;
    // The trailing newline has to be escaped inside the JSON string, or the record would split
    // into two lines.
    unicode.preset = QStringLiteral("Hörsaal 1 — Beamer\n");
    unicode.origin = AuditOrigin::Matrixctl;
    QTest::newRow("unicode and line break in a name") << unicode;
}

// The round trip checks four things. The line has no raw newline. It parses back with the newline
// a file read would include. It re-serializes to the same bytes. The parsed event equals the
// original.
void TestAuditEvent::everyKindOfEventSurvivesItsJsonLine() {
    QFETCH(AuditEvent, event);
    const QByteArray line = protocol::AuditJsonLine(event);
    QVERIFY(!line.contains('\n'));
    const auto back = protocol::ParseAuditLine(line + '\n');
    QVERIFY(back.has_value());
    QCOMPARE(protocol::AuditJsonLine(*back), line);
    QVERIFY(*back == event);
}

void TestAuditEvent::theLineIsOneLineWithTheUtcTime() {
    const QByteArray line = protocol::AuditJsonLine(webSwitch());
    QVERIFY2(line.contains(R"("time":"2026-12-14T10:02:00.123Z")"), line.constData());
    QVERIFY2(line.contains(R"("outputs":[2,4])"), line.constData());
    QVERIFY2(line.contains(R"("result":"sent")"), line.constData());
    // An unset reason is left out of the line entirely rather than written as an empty string.
    QVERIFY2(!line.contains("reason"), line.constData());
}

void TestAuditEvent::brokenOrForeignLinesAreRejected_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    // Chopping the last three bytes cuts the object's closing, as a write interrupted partway
    // would.
    QTest::newRow("cut short") << protocol::AuditJsonLine(webSwitch()).chopped(3);
    QTest::newRow("array") << QByteArray("[1,2]");
    // The time field is required, even when every other required field is present and valid.
    QTest::newRow("no time") << QByteArray(R"({"action":"switch","origin":"web","result":"sent"})");
    QTest::newRow("bad time") << QByteArray(
        R"({"time":"yesterday","action":"switch","origin":"web","result":"sent"})");
    QTest::newRow("unknown action")
        << QByteArray(R"({"time":"2026-12-14T10:02:00Z","action":"reboot","origin":"web",)"
                      R"("result":"sent"})");
    QTest::newRow("unknown origin")
        << QByteArray(R"({"time":"2026-12-14T10:02:00Z","action":"lock","origin":"ghost",)"
                      R"("result":"sent"})");
    QTest::newRow("unknown result")
        << QByteArray(R"({"time":"2026-12-14T10:02:00Z","action":"lock","origin":"web",)"
                      R"("result":"maybe"})");
    // Outputs given as JSON strings are rejected rather than converted to numbers.
    QTest::newRow("outputs not numbers")
        << QByteArray(R"({"time":"2026-12-14T10:02:00Z","action":"lock","origin":"web",)"
                      R"("result":"sent","outputs":["2"]})");
}

void TestAuditEvent::brokenOrForeignLinesAreRejected() {
    QFETCH(QByteArray, line);
    QVERIFY(!protocol::ParseAuditLine(line).has_value());
}

// Who joins origin, peer and session; a schedule shows file and row instead. What joins the action
// with its routes, a preset name or the raw command. Result appends the reason after a colon when
// there is one.
void TestAuditEvent::peopleReadWhoWhatAndResult_data() {
    QTest::addColumn<AuditEvent>("event");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("result");
    QTest::newRow("web") << webSwitch() << "web 192.0.2.7:51234 session 3f2a"
                         << "switch 1→2, 3→4"
                         << "sent";
    AuditEvent s;
    s.action = AuditAction::Schedule;
    s.origin = AuditOrigin::Schedule;
    s.preset = QStringLiteral("Beamer off");
    s.row = 4;
    s.file = QStringLiteral("day.vdp");
    s.result = AuditResult::NotSent;
    s.reason = QStringLiteral("link down");
    QTest::newRow("schedule") << s << "schedule day.vdp row 4"
                              << "schedule Beamer off (row 4)"
                              << "not-sent: link down";
    AuditEvent l;
    l.action = AuditAction::Unlock;
    l.outputs = {5};
    l.origin = AuditOrigin::Window;
    // A window origin with no peer or session renders as the bare origin word.
    QTest::newRow("window unlock") << l << "window"
                                   << "unlock 5"
                                   << "sent";
    // With no outputs or inputs set, the command text is shown after the action in place of
    // routes.
    AuditEvent raw;
    raw.action = AuditAction::Switch;
    raw.command = QStringLiteral("*B!");
    raw.origin = AuditOrigin::Relay;
    raw.peer = QStringLiteral("127.0.0.1:40000");
    raw.result = AuditResult::Refused;
    raw.reason = QStringLiteral("output 1 is locked");
    QTest::newRow("relay raw") << raw << "relay 127.0.0.1:40000"
                               << "switch *B!"
                               << "refused: output 1 is locked";
}

void TestAuditEvent::peopleReadWhoWhatAndResult() {
    QFETCH(AuditEvent, event);
    QFETCH(QString, who);
    QFETCH(QString, what);
    QFETCH(QString, result);
    QCOMPARE(protocol::AuditWho(event), who);
    QCOMPARE(protocol::AuditWhat(event), what);
    QCOMPARE(protocol::AuditResultText(event), result);
}

// An output of 0 applies no output filter. Input 3 of webSwitch is not one of its outputs, so
// asking for output 3 drops the event: only outputs are matched.
void TestAuditEvent::filterKeepsTheTimeAndOutputAsked_data() {
    QTest::addColumn<qint64>("since"); // -1: none
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("kept");
    QTest::newRow("no filter") << qint64(-1) << 0 << true;
    // The since bound is inclusive. An event exactly at sinceMs is kept; one a millisecond earlier
    // than the bound is not.
    QTest::newRow("since exactly then") << kT << 0 << true;
    QTest::newRow("since a millisecond later") << kT + 1 << 0 << false;
    QTest::newRow("output routed") << qint64(-1) << 4 << true;
    QTest::newRow("output not routed") << qint64(-1) << 3 << false;
    QTest::newRow("both hold") << kT - 1000 << 2 << true;
    QTest::newRow("output holds, time not") << kT + 1000 << 2 << false;
}

void TestAuditEvent::filterKeepsTheTimeAndOutputAsked() {
    QFETCH(qint64, since);
    QFETCH(int, output);
    QFETCH(bool, kept);
    protocol::AuditFilter filter;
    // For -1 sinceMs stays unset, so the filter has no time bound.
    if (since >= 0)
        filter.sinceMs = since;
    filter.output = output;
    QCOMPARE(filter.matches(webSwitch()), kept);
}

void TestAuditEvent::sinceTextsAreReadAgainstNow_data() {
    // Local times are built the way the parser reads them, so the test holds in any zone.
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 30, 15));
    // Converts a local wall-clock time to epoch milliseconds with the same QDateTime constructor
    // the parser uses, so expectations follow the test machine's zone.
    const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
    };
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: rejected
    QTest::newRow("iso date") << now << "2026-12-01" << local(2026, 12, 1);
    QTest::newRow("iso date time") << now << "2026-12-14T10:02" << local(2026, 12, 14, 10, 2);
    QTest::newRow("space instead of T")
        << now << "2026-12-14 10:02:30" << local(2026, 12, 14, 10, 2, 30);
    QTest::newRow("utc") << now << "2026-12-14T10:02:00.123Z" << kT;
    // 11:02 at +01:00 is 10:02 UTC, the same instant as kT.
    QTest::newRow("offset") << now << "2026-12-14T11:02:00.123+01:00" << kT;
    // A bare time of day is taken as that time on now's date.
    QTest::newRow("time of today") << now << "10:02" << local(2026, 12, 14, 10, 2);
    QTest::newRow("time with seconds") << now << "9:05:07" << local(2026, 12, 14, 9, 5, 7);
    QTest::newRow("today") << now << "today" << local(2026, 12, 14);
    // Surrounding blanks and capital letters are ignored.
    QTest::newRow("yesterday") << now << " Yesterday " << local(2026, 12, 13);
    // Relative texts subtract from now. For example, 10 min is 10 × 60000 = 600000 ms.
    QTest::newRow("minutes ago") << now << "10 min ago" << now.toMSecsSinceEpoch() - 600000;
    QTest::newRow("hours ago") << now << "2 hours ago" << now.toMSecsSinceEpoch() - 7200000;
    QTest::newRow("seconds ago") << now << "30s ago" << now.toMSecsSinceEpoch() - 30000;
    QTest::newRow("a day ago") << now << "1 day ago" << now.toMSecsSinceEpoch() - 86400000;
    // Fields out of range are rejected rather than rolled over into the next day or year.
    QTest::newRow("no hour 25") << now << "25:00" << qint64(-1);
    QTest::newRow("no month 13") << now << "2026-13-01" << qint64(-1);
    QTest::newRow("unknown unit") << now << "3 fortnights ago" << qint64(-1);
    QTest::newRow("words") << now << "last tuesday" << qint64(-1);
    QTest::newRow("empty") << now << "" << qint64(-1);
}

void TestAuditEvent::sinceTextsAreReadAgainstNow() {
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const auto since = protocol::ParseAuditSince(text, now);
    if (expected < 0) {
        // If a rejected text was accepted, the failure message shows the value it produced.
        QVERIFY2(!since.has_value(), qPrintable(QString::number(since.value_or(0))));
        return;
    }
    QVERIFY(since.has_value());
    QCOMPARE(*since, expected);
}

QTEST_GUILESS_MAIN(TestAuditEvent)
#include "tst_auditevent.moc"
