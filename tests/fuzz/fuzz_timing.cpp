// Timing texts (typed in the editor or read from preset files) and the schedule that reads them:
// composing the editor's values and parsing them back gives the same values; any text parses
// without harm; a day of schedule ticks over rows of any timing texts switches only rows that
// exist, timed rows by the clock and untimed rows in sequence.
#include "fuzzinput.h"
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "presets/switchbypreset.h"
#include "presets/timing.h"
#include "support/fakescheduleclock.h"
#include "support/recordingcommandsink.h"

using presets::PresetRow;
using presets::Scheduler;
using presets::TimingValues;

namespace {

// Draws a clock time, a duration from 1 to 7200 seconds and a language from 0 to 2, composes the
// editor's text from them, and checks that the parsers give back exactly the fields whose flag was
// set.
void composeThenParse(FuzzInput &in) {
    const bool timeFlag = in.flag();
    const int hour = int(in.range(0, 23));
    const int minute = int(in.range(0, 59));
    const bool durationFlag = in.flag();
    const int seconds = int(in.range(1, 7200));
    const int language = int(in.range(0, 2));
    const QString text =
        presets::ComposeTiming(timeFlag, hour, minute, durationFlag, seconds, language);
    // Hour, minute and seconds stay at their defaults when their flag is off, so a parse that
    // fills them in from text without that flag fails the comparison.
    TimingValues expected;
    expected.timeFlag = timeFlag;
    if (timeFlag) {
        expected.hour = hour;
        expected.minute = minute;
    }
    expected.durationFlag = durationFlag;
    if (durationFlag)
        expected.seconds = seconds;
    FUZZ_CHECK(presets::ParseTiming(text) == expected);
    FUZZ_EQUAL(presets::IsTimedRow(text), timeFlag);
    FUZZ_CHECK(presets::SequenceSeconds(text) ==
               (durationFlag ? std::optional<int>(seconds) : std::nullopt));
    // TimeKeys can give more than one form of a time, and the text only has to hold one of them.
    if (timeFlag) {
        bool keyFound = false;
        for (const QString &key : presets::TimeKeys(hour, minute))
            keyFound = keyFound || text.contains(key);
        FUZZ_CHECK(keyFound);
    }
}

// Builds up to 12 rows whose first field is their number from 1, starts the schedule and runs up
// to 8 random steps of toggling, row replacing or clock advancing.
void schedule(FuzzInput &in) {
    QList<PresetRow> rows;
    for (int n = int(in.range(0, 12)); n > 0; --n)
        rows.append(PresetRow{QString::number(rows.size() + 1), in.text(), in.text()});
    presets::PresetTable table;
    table.setRows(rows);
    // The clock starts on a whole second of one day, from 0 to 86399.
    FakeScheduleClock clock(QTime::fromMSecsSinceStartOfDay(int(in.range(0, 86399)) * 1000));
    FakeScheduleTimer scheduleTimer(clock);
    FakeScheduleTimer sequenceTimer(clock);
    RecordingCommandSink sink;
    Scheduler scheduler(table, sink, clock, scheduleTimer, sequenceTimer);
    scheduler.setDeviceIdSource([] { return QStringLiteral("A"); });
    int switched = 0;
    // Each switch must name a row of the table as it is now; a time-of-day switch needs the row's
    // timing to hold a key for the current hour and minute, and any other trigger needs an untimed
    // row.
    QObject::connect(&scheduler, &Scheduler::presetSwitched, &scheduler,
                     [&](int row, const QString &name, Scheduler::Trigger trigger) {
                         ++switched;
                         FUZZ_CHECK(row >= 1 && row <= table.count());
                         FUZZ_EQUAL(name, table.row(row).Name);
                         const QString timing = table.row(row).Timing;
                         if (trigger == Scheduler::Trigger::TimeOfDay) {
                             const QTime now = clock.currentTime();
                             bool due = false;
                             for (const QString &key : presets::TimeKeys(now.hour(), now.minute()))
                                 due = due || timing.contains(key);
                             FUZZ_CHECK(due);
                         } else {
                             FUZZ_CHECK(!presets::IsTimedRow(timing));
                         }
                     });
    scheduler.SetScheduleRunning(true);
    for (int step = int(in.range(1, 8)); step > 0; --step) {
        switch (in.byte() % 4) {
        case 0:
            scheduler.SetScheduleRunning(!scheduler.isRunning());
            break;
        case 1:
            // Replaces a row without changing the count; the name "x" no longer matches the row
            // number.
            table.setRow(int(in.range(1, table.count())),
                         PresetRow{QStringLiteral("x"), in.text(), in.text()});
            break;
        default:
            // Up to 180000 ms, three minutes, so one step can cross several minute boundaries.
            clock.advance(in.range(0, 180000));
            break;
        }
        // Whatever durations the texts give, the sequence timer never runs faster than once a
        // second.
        FUZZ_CHECK(sequenceTimer.interval() >= 1000);
    }
    Q_UNUSED(switched);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    // The first byte chooses free text, a composed round trip or a scheduled day.
    switch (in.byte() % 3) {
    case 0: {
        // Any text: whatever it says is read without harm and agrees with the other readers.
        const QString text = in.restText();
        const TimingValues v = presets::ParseTiming(text);
        FUZZ_EQUAL(v.durationFlag, presets::SequenceSeconds(text).has_value());
        // A parsed minute never comes without an hour.
        if (v.minute)
            FUZZ_CHECK(v.hour.has_value());
        break;
    }
    case 1:
        composeThenParse(in);
        break;
    default:
        schedule(in);
        break;
    }
    return 0;
}
