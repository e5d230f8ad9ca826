/*
 * Runs the preset Scheduler on a simulated clock with two fake timers and checks which rows get
 * switched and when. One timer drives the schedule tick, which in these tests fires each simulated
 * second, and the other drives the sequence step. Harness joins a PresetTable, a
 * RecordingCommandSink and the fakes into one Scheduler and records each presetSwitched signal
 * with the simulated time. A test sets rows, starts the schedule, advances the clock and compares
 * a collapsed summary. A time-of-day row switches on every tick of its minute and puts the
 * sequence cursor after itself. The sequence walks the untimed rows at a period taken from the
 * duration of the row switched last, and the final test checks the restart rules of the real
 * Qt-backed timer.
 */
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "support/fakescheduleclock.h"
#include "support/recordingcommandsink.h"

#include <QElapsedTimer>
#include <QTest>

using presets::PresetRow;
using presets::Scheduler;

namespace {

// A scheduler on a simulated clock that logs every switched row.
struct Harness {
    // Members are built in declaration order, not in the order of this list, so the clock exists
    // before the timers that take it and the scheduler gets references to members that are already
    // built; the fields must keep that order.
    explicit Harness(const QList<PresetRow> &rows, QTime start = QTime(0, 0))
        : clock(start), scheduleTimer(clock), sequenceTimer(clock),
          scheduler(table, sink, clock, scheduleTimer, sequenceTimer) {
        // The rows go in after the scheduler is built, so nothing switches until a test starts the
        // schedule or calls a tick itself.
        table.setRows(rows);
        // Every command carries the address from this source, which is why the expected lines in
        // aSimulatedDay use the same character.
        scheduler.setDeviceIdSource([] { return QStringLiteral("*"); });
        // The lambda captures this, so a Harness must stay where it was built; copying or moving
        // it would leave the connection writing into the old object.
        QObject::connect(&scheduler, &Scheduler::presetSwitched,
                         [this](int row, const QString &name, Scheduler::Trigger trigger) {
                             // Each event is stamped with the simulated time at the moment of
                             // emission, not with the time the test later reads.
                             events.append({clock.currentTime(), row, name, trigger});
                         });
    }

    struct Event {
        QTime time;
        int row;
        QString name;
        Scheduler::Trigger trigger;
    };

    // Runs of the same row and trigger collapsed: "08:00:00 1 Morning time x60".
    QStringList summary() const {
        // Only runs next to each other are merged, and the line takes the time and name of the
        // run's first event; the name is not compared, so two differently named events for the
        // same row and trigger still merge.
        QStringList out;
        for (qsizetype i = 0; i < events.size();) {
            qsizetype j = i;
            // For example, Morning matching on every tick from 08:00:00 to 08:00:59 gives 60
            // TimeOfDay events for row 1, which collapse into one line with x60.
            while (j < events.size() && events[j].row == events[i].row &&
                   events[j].trigger == events[i].trigger)
                ++j;
            QString line =
                events[i].time.toString(QStringLiteral("HH:mm:ss")) + ' ' +
                QString::number(events[i].row) + ' ' + events[i].name + ' ' +
                (events[i].trigger == Scheduler::Trigger::TimeOfDay ? "time" : "sequence");
            // A single event gets no count suffix, so a lone step reads "12:00:01 1 A sequence".
            if (j - i > 1)
                line += " x" + QString::number(j - i);
            out << line;
            i = j;
        }
        return out;
    }

    // The scheduler holds references to all five members above it, so they must be declared, and
    // therefore built, before it.
    presets::PresetTable table;
    RecordingCommandSink sink;
    FakeScheduleClock clock;
    FakeScheduleTimer scheduleTimer;
    FakeScheduleTimer sequenceTimer;
    Scheduler scheduler;
    QList<Event> events;
};

// The fields are name, switch text and timing text; UTF-8 decoding keeps the Chinese timing
// keywords intact.
PresetRow row(const char *name, const char *sw, const char *timing) {
    return {QString::fromUtf8(name), QString::fromUtf8(sw), QString::fromUtf8(timing)};
}

// In milliseconds, the unit that the clock's advance takes.
constexpr qint64 kHour = 3600 * 1000;

} // namespace

class TestScheduler : public QObject {
    Q_OBJECT
private slots:
    void aSimulatedDay();
    void rearmingInsideTheMinuteLeavesTheSequenceUndisturbed();
    void shortDurationInsideTheMinuteHoldsTheSequenceBack();
    void timeKeysMatchExactly_data();
    void timeKeysMatchExactly();
    void rowsOfTheSameMinuteRunInOrderAndTheLastDecides();
    void sequencePeriodFromTheDuration_data();
    void sequencePeriodFromTheDuration();
    void everyRowTimedSwitchesNothingUntilItsMinute();
    void sequenceLooksAtOneRowMoreThanItHasWhenAllAreTimed();
    void restartingTheScheduleRestartsTheSequenceWithTheLastPeriod();
    void cursorPastTheEndWrapsToRowOne();
    void qtTimerIsRestartedOnlyByAChange();
};

// The first sequence step comes one second after start; row 1 is timed, so the step takes A.
void TestScheduler::aSimulatedDay() {
    Harness h({row("Morning", "1 1", "Timer:8:00 ContT:300"), row("A", "2 2", "ContT:60"),
               row("B", "3 3", "ContT:600"), row("Noon", "4 4", "Timer:12:00 "),
               row("C", "40 5", ""), row("Night", "6 6", "定时:23:59 ")},
              QTime(7, 59, 30));
    h.scheduler.SetScheduleRunning(true);
    QCOMPARE(h.scheduler.SequenceCursor(), 1);
    // Morning's ContT:300 sets the period, so the step after its minute lands at 08:05:00. A's 60
    // s then gives B at 08:06:00, and B's 600 s gives 08:16:00, where Noon is timed and is passed
    // over for C.
    h.clock.advance(24 * kHour);

    QCOMPARE(h.summary(), (QStringList{"07:59:31 2 A sequence", // first step: first untimed row
                                       "08:00:00 1 Morning time x60", // every tick of its minute
                                       "08:05:00 2 A sequence",       // after Morning's 300 s
                                       "08:06:00 3 B sequence",       // after A's 60 s
                                       "08:16:00 5 C sequence",       // Noon is timed and skipped
                                       "12:00:00 4 Noon time x60", "23:59:00 6 Night time x60"}));
    // C has no duration: the sequence stopped there and nothing else moved it on.
    QCOMPARE(h.events.size(), 1 + 60 + 3 + 60 + 60);
    QVERIFY(h.scheduleTimer.isEnabled());
    QVERIFY(!h.sequenceTimer.isEnabled());
    // Night is row 6 and a time match puts the cursor just after the matched row, so the cursor
    // ends at 7, one past the last row.
    QCOMPARE(h.scheduler.SequenceCursor(), 7);

    // The commands went out through the sink in the same order.
    QCOMPARE(h.sink.lines().first(), QStringLiteral("H $2A$02$02$23"));
    QCOMPARE(h.sink.lines().at(1), QStringLiteral("H $2A$01$01$23"));
    // C's switch text "40 5" has an output above 32, so it goes out in the text form rather than
    // as hex.
    QVERIFY(h.sink.lines().contains(QStringLiteral("T *I5O40!")));
    // Each row here composes to exactly one command, so sent commands and events match one to one.
    QCOMPARE(h.sink.sent.size(), h.events.size());
}

void TestScheduler::rearmingInsideTheMinuteLeavesTheSequenceUndisturbed() {
    Harness h({row("Morning", "1 1", "Timer:8:00 ContT:300"), row("A", "2 2", "")},
              QTime(7, 59, 59));
    h.scheduler.SetScheduleRunning(true);
    // A's step, one second after start, comes before Morning's match within the same 08:00:00; the
    // last summary line confirms Morning is recorded after it.
    h.clock.advanceTo(QTime(8, 0, 0)); // the sequence's first step (row A) and the match
    const int restarts = h.sequenceTimer.restarts();
    const qint64 deadline = h.sequenceTimer.deadline();
    // Morning's ContT:300 in milliseconds.
    QCOMPARE(h.sequenceTimer.interval(), 300000);
    h.clock.advanceTo(QTime(8, 1, 0));
    QCOMPARE(h.summary().last(), QStringLiteral("08:00:00 1 Morning time x60"));
    // Matching Morning again on each later tick of 08:00 sets the same period, and the timer is
    // not restarted, so its deadline stays anchored at 08:00:00.
    QCOMPARE(h.sequenceTimer.restarts(), restarts);
    QCOMPARE(h.sequenceTimer.deadline(), deadline);
    h.clock.advanceTo(QTime(8, 5, 1));
    // 300 s after the one restart at 08:00:00.
    QCOMPARE(h.summary().last(), QStringLiteral("08:05:00 2 A sequence"));
}

void TestScheduler::shortDurationInsideTheMinuteHoldsTheSequenceBack() {
    Harness h(
        {row("T", "1 1", "Timer:8:00 ContT:20"), row("X", "2 2", "ContT:45"), row("Y", "3 3", "")},
        QTime(7, 59, 59));
    h.scheduler.SetScheduleRunning(true);
    h.clock.advanceTo(QTime(8, 0, 0));
    // Only what happens after the first matching tick is checked.
    h.events.clear();
    h.clock.advanceTo(QTime(8, 1, 0));
    // Inside the minute the schedule tick puts the cursor back after T every second, so the
    // sequence can only ever reach X.
    int steps = 0;
    for (const Harness::Event &e : h.events) {
        QVERIFY2(e.row != 3, qPrintable(e.time.toString()));
        if (e.trigger == Scheduler::Trigger::Sequence)
            ++steps;
    }
    QVERIFY(steps >= 1);
    // Each tick of the minute moves the cursor back to just after T, which is row 2.
    QCOMPARE(h.scheduler.SequenceCursor(), 2);
    // After the minute the sequence moves on: X (after T's 20 s), then Y after X's 45 s.
    h.events.clear();
    h.clock.advanceTo(QTime(8, 3, 0));
    // The steps are 45 s apart, X's duration, so X's switch set the period for Y.
    QCOMPARE(h.summary(), (QStringList{"08:01:02 2 X sequence", "08:01:47 3 Y sequence"}));
}

void TestScheduler::timeKeysMatchExactly_data() {
    QTest::addColumn<QString>("timing");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("runs");
    // The hour is written without a leading zero and the minute with two digits; only that
    // spelling matches, the seconds of the current time are ignored, and the keyword is
    // case-sensitive but may stand anywhere in the text.
    QTest::newRow("8:00") << "Timer:8:00 " << QTime(8, 0, 30) << true;
    QTest::newRow("minute with seconds ignored") << "Timer:8:00 " << QTime(8, 0, 59) << true;
    QTest::newRow("next minute") << "Timer:8:00 " << QTime(8, 1) << false;
    QTest::newRow("leading zero never runs") << "Timer:08:00 " << QTime(8, 0) << false;
    QTest::newRow("one-digit minute never runs") << "Timer:8:0" << QTime(8, 0) << false;
    // A key for 1:05 must not match at 11:05, so the hour is compared as a whole number and not
    // found as a substring.
    QTest::newRow("1:05 is not 11:05") << "Timer:1:05 " << QTime(11, 5) << false;
    QTest::newRow("11:05") << "Timer:11:05 " << QTime(11, 5) << true;
    QTest::newRow("0:00") << "Timer:0:00 ContT:5" << QTime(0, 0) << true;
    QTest::newRow("23:59") << "Timer:23:59 " << QTime(23, 59, 59) << true;
    QTest::newRow("simplified") << "定时:14:05 持续时间:300" << QTime(14, 5) << true;
    QTest::newRow("traditional") << "定時:14:05 持續時間:300" << QTime(14, 5) << true;
    QTest::newRow("lower case keyword") << "timer:8:00 " << QTime(8, 0) << false;
    QTest::newRow("anywhere in the text") << "xx Timer:8:00yy" << QTime(8, 0) << true;
    QTest::newRow("duration only") << "ContT:300" << QTime(8, 0) << false;
}

void TestScheduler::timeKeysMatchExactly() {
    QFETCH(QString, timing);
    QFETCH(QTime, now);
    QFETCH(bool, runs);
    // A single row and a single direct tick, without starting the schedule, so a match sends
    // exactly one command and no match sends none.
    Harness h({PresetRow{"R", "1 2", timing}}, now);
    h.scheduler.ScheduleTick();
    QCOMPARE(h.sink.sent.size(), runs ? 1 : 0);
}

void TestScheduler::rowsOfTheSameMinuteRunInOrderAndTheLastDecides() {
    Harness h({row("First", "1 1", "Timer:9:30 ContT:300"), row("Free", "2 2", ""),
               row("Second", "3 3", "Timer:9:30 ")},
              QTime(9, 30));
    h.scheduler.SetScheduleRunning(true);
    h.scheduler.ScheduleTick();
    QCOMPARE(h.summary(), (QStringList{"09:30:00 1 First time", "09:30:00 3 Second time"}));
    QVERIFY(!h.sequenceTimer.isEnabled()); // Second has no duration
    QCOMPARE(h.scheduler.SequenceCursor(), 4);
}

void TestScheduler::sequencePeriodFromTheDuration_data() {
    QTest::addColumn<QString>("timing");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("300 s") << "Timer:6:00 ContT:300" << true << 300000;
    // Text that cannot be read as a number falls back to 30 s.
    QTest::newRow("unreadable: 30 s") << "Timer:6:00 ContT:abc" << true << 30000;
    QTest::newRow("simplified") << "定时:6:00 持续时间:45" << true << 45000;
    QTest::newRow("traditional") << "定時:6:00 持續時間:45" << true << 45000;
    // The row has no duration, so the timer is switched off and its interval stays at the 1000 ms
    // that a fresh harness starts with.
    QTest::newRow("no duration: off") << "Timer:6:00 " << false << 1000;
    QTest::newRow("zero: held to 1 s") << "Timer:6:00 ContT:0" << true << 1000;
    QTest::newRow("negative: held to 1 s") << "Timer:6:00 ContT:-5" << true << 1000;
    QTest::newRow("above the editor's range") << "Timer:6:00 ContT:65535" << true << 65535000;
    // The period is capped at 2147483 whole seconds, the most whose milliseconds, 2147483000,
    // still fit in an int (at most 2147483647).
    QTest::newRow("beyond the timer's range") << "Timer:6:00 ContT:99999999" << true << 2147483000;
}

void TestScheduler::sequencePeriodFromTheDuration() {
    QFETCH(QString, timing);
    QFETCH(bool, enabled);
    QFETCH(int, periodMs);
    Harness h({PresetRow{"R", "1 2", timing}}, QTime(6, 0));
    // One tick at 06:00 matches the row and sets the sequence period from its duration.
    h.scheduler.ScheduleTick();
    QCOMPARE(h.sequenceTimer.isEnabled(), enabled);
    QCOMPARE(h.sequenceTimer.interval(), periodMs);
}

void TestScheduler::everyRowTimedSwitchesNothingUntilItsMinute() {
    Harness h({row("A", "1 1", "Timer:10:00 "), row("B", "2 2", "定時:10:01 ")}, QTime(9, 0));
    h.scheduler.SetScheduleRunning(true);
    h.clock.advanceTo(QTime(9, 59, 59));
    QVERIFY(h.events.isEmpty());
    // The timer keeps stepping even when every row is timed and each search finds nothing to
    // switch.
    QVERIFY(h.sequenceTimer.isEnabled()); // keeps firing at its period
    h.clock.advanceTo(QTime(10, 2));
    QCOMPARE(h.summary(), (QStringList{"10:00:00 1 A time x60", "10:01:00 2 B time x60"}));
}

void TestScheduler::sequenceLooksAtOneRowMoreThanItHasWhenAllAreTimed() {
    // Three timed rows: the search looks at rows 1, 2, 3, 1 and 2 (it stops only when its try
    // count exceeds the row count plus one), then the cursor moves on past row 3.
    Harness h({row("A", "1 1", "Timer:10:00 "), row("B", "2 2", "Timer:10:01 "),
               row("C", "3 3", "Timer:10:02 ")},
              QTime(9, 0));
    // The cursor starts at 1; after its tries the search leaves the cursor at 4, past the last
    // row.
    h.scheduler.SequenceTick();
    QVERIFY(h.events.isEmpty());
    QCOMPARE(h.scheduler.SequenceCursor(), 4);
    // Rows 1 and 3 lose their time: the next step wraps to row 1 rather than taking row 3.
    h.table.setRow(1, row("A", "1 1", ""));
    h.table.setRow(3, row("C", "3 3", ""));
    h.scheduler.SequenceTick();
    // The step starts from cursor 4, past the end, and wraps to row 1 before it reaches row 3.
    QCOMPARE(h.summary(), QStringList{"09:00:00 1 A sequence"});
}

void TestScheduler::restartingTheScheduleRestartsTheSequenceWithTheLastPeriod() {
    Harness h({row("A", "1 1", "ContT:60"), row("B", "2 2", "ContT:60"), row("C", "3 3", "")},
              QTime(12, 0));
    h.scheduler.SetScheduleRunning(true);
    // A comes 1 s after start, the first period of a fresh harness, and B comes after A's 60 s.
    h.clock.advance(1000 + 60000); // A at 12:00:01, B at 12:01:01
    QCOMPARE(h.summary(), (QStringList{"12:00:01 1 A sequence", "12:01:01 2 B sequence"}));

    // Stopping turns off both timers and puts the cursor back to row 1.
    h.scheduler.SetScheduleRunning(false);
    QVERIFY(!h.scheduleTimer.isEnabled());
    QVERIFY(!h.sequenceTimer.isEnabled());
    QCOMPARE(h.scheduler.SequenceCursor(), 1);
    h.clock.advance(kHour);
    QCOMPARE(h.events.size(), 2);

    h.events.clear();
    h.scheduler.SetScheduleRunning(true);
    // On restart the sequence timer keeps the period set by B, the last row switched, and does not
    // go back to 1 s.
    QCOMPARE(h.sequenceTimer.interval(), 60000);
    h.clock.advance(60000);
    // One full period after the restart at 12:01:01 plus one hour, starting again from row 1.
    QCOMPARE(h.summary(), (QStringList{"13:02:01 1 A sequence"}));
}

void TestScheduler::cursorPastTheEndWrapsToRowOne() {
    Harness h({row("A", "1 1", "ContT:5"), row("B", "2 2", "ContT:5"), row("C", "3 3", "ContT:5"),
               row("D", "4 4", "ContT:5")},
              QTime(12, 0));
    h.scheduler.SetScheduleRunning(true);
    // A at 12:00:01, then B, C and D at 5 s intervals, ending at 12:00:16 with the cursor at 5.
    h.clock.advance(1000 + 3 * 5000); // A, B, C, D
    QCOMPARE(h.scheduler.SequenceCursor(), 5);
    h.table.setRows({row("A", "1 1", "ContT:5"), row("B", "2 2", "ContT:5")});
    h.events.clear();
    // The next step is due 5 s after D, at 12:00:21; the cursor, 5, now lies past the two
    // remaining rows and wraps to row 1.
    h.clock.advance(5000);
    QCOMPARE(h.summary(), (QStringList{"12:00:21 1 A sequence"}));
}

void TestScheduler::qtTimerIsRestartedOnlyByAChange() {
    // Let some of the period pass (no event loop runs, so the timer cannot fire), then see
    // whether a call reset the time left.
    auto letTimePass = [] {
        QElapsedTimer t;
        t.start();
        // A busy wait is used because no event loop runs, so the timer cannot fire while time
        // passes.
        while (t.elapsed() < 100) {
        }
    };
    // A real timer with a 1000 ms period, starting stopped.
    presets::QtScheduleTimer timer(1000);
    QVERIFY(!timer.isEnabled());
    timer.setEnabled(true);
    QVERIFY(timer.isEnabled());
    letTimePass();
    timer.setEnabled(true);
    timer.setInterval(1000);
    // Enabling a running timer again and setting the same interval must both leave the countdown
    // alone, so at least 50 ms of the 100 ms that passed stays gone.
    QVERIFY2(timer.remainingTime() <= 950, "same state and period restarted the count");
    timer.setInterval(2000);
    // A new interval restarts the countdown from the full 2000 ms.
    QVERIFY(timer.remainingTime() > 1500);
    QCOMPARE(timer.interval(), 2000);
    letTimePass();
    timer.setEnabled(false);
    QVERIFY(!timer.isEnabled());
    timer.setEnabled(true);
    // Turning the timer back on after a stop restarts the full period.
    QVERIFY(timer.remainingTime() > 1950);
    timer.setEnabled(false);
    // Changing the interval while stopped stores it without starting the timer.
    timer.setInterval(3000); // a stopped timer stays stopped
    QVERIFY(!timer.isEnabled());
}

QTEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
