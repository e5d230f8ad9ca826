// Times the preset file's load and save and one schedule tick over a long list.
// Usage: bench_presets [ROWS] [RUNS]   (defaults 10000 rows, 20 runs)

#include "presets/presetfile.h"
#include "presets/presettable.h"
#include "presets/scheduler.h"
#include "protocol/commandsink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// Counts the commands sent. main resets the count before each minute it scans.
class CountingSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &, bool) override { ++count; }
    long count = 0;
};

// The scheduler reads the time from this clock, so the benchmark sets any minute directly instead
// of waiting for it.
class FixedClock : public presets::ScheduleClock {
public:
    QTime currentTime() const override { return time; }
    QTime time;
};

struct Figures {
    double median = 0;
    double worst = 0;
};

// Same median rule as elsewhere: the element at size / 2 of the sorted times, with the last one as
// the worst.
Figures measure(int runs, const std::function<void()> &work) {
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

// A list like a busy lecture hall's: names in both scripts, pairs of both kinds, timings in
// every form (one row in twelve timed).
QList<presets::PresetRow> makeRows(int n) {
    QList<presets::PresetRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        presets::PresetRow r;
        r.Name = (i % 2 ? QStringLiteral("报告厅 预案 %1") : QStringLiteral("Lecture hall %1"))
                     .arg(i + 1);
        r.Switch = QStringLiteral("1 %1 2 %2 3 %3 40 %4 5 6<")
                       .arg(i % 32 + 1)
                       .arg(i % 16 + 1)
                       .arg(i % 8 + 1)
                       .arg(i % 100 + 1);
        // Twelve rows form a cycle: remainder 0 gets a clock timer, 1 a duration of 1..7200, 2
        // "ContT:60", and the rest no timing.
        switch (i % 12) {
        case 0: // a quarter of the timed rows share 8:00, the rest spread over the day
            // Row 0 and row 48 get 8:00. Row 12 has i / 12 = 1, giving hour 1 and minute 12 / 7 =
            // 1, so "Timer:1:01".
            r.Timing = (i / 12) % 4 == 0 ? QStringLiteral("Timer:8:00 ContT:300")
                                         : QStringLiteral("Timer:%1:%2 ContT:300")
                                               .arg((i / 12) % 24)
                                               .arg((i / 7) % 60, 2, 10, QLatin1Char('0'));
            break;
        case 1:
            r.Timing = QStringLiteral("持续时间:%1").arg(i % 7200 + 1);
            break;
        case 2:
            r.Timing = QStringLiteral("ContT:60");
            break;
        default:
            break;
        }
        rows.append(r);
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int n = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 20;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.zqm"));
    presets::PresetTable table;
    table.setLanguage(1);
    table.setRows(makeRows(n));

    // Saves the table runs times, then loads the file runs times into a second table. The row
    // comparison after loading checks the round trip and exits with 1 when it fails.
    const Figures save = measure(runs, [&] { table.SavePresetFile(path); });
    presets::PresetTable loaded;
    const Figures load = measure(runs, [&] { loaded.LoadPresetFile(path); });
    if (loaded.rows() != table.rows()) {
        out << "load did not give back the saved rows\n";
        return 1;
    }

    CountingSink sink;
    FixedClock clock;
    presets::QtScheduleTimer scheduleTimer, sequenceTimer;
    presets::Scheduler scheduler(table, sink, clock, scheduleTimer, sequenceTimer);
    scheduler.setDeviceIdSource([] { return QStringLiteral("*"); });
    // Fixed time for the first tick figure. sink.count at that point totals the commands over all
    // runs * 10 ticks.
    clock.time = QTime(3, 17, 42);
    const Figures tick = measure(runs * 10, [&] { scheduler.ScheduleTick(); });
    // The count is kept before the minute scan resets the sink.
    const long busySends = sink.count;
    int matching = 0;
    QTime busiest(0, 0);
    // One tick for each of the 1440 minutes. Only a strictly higher count replaces the busiest
    // minute, so a tie keeps the earlier minute.
    for (int m = 0; m < 24 * 60; ++m) { // the minute with the most timed rows
        sink.count = 0;
        clock.time = QTime(m / 60, m % 60);
        scheduler.ScheduleTick();
        if (sink.count > matching) {
            matching = int(sink.count);
            busiest = clock.time;
        }
    }
    clock.time = busiest;
    // Repeats the timing at the busiest minute found by the scan.
    const Figures busyTick = measure(runs * 10, [&] { scheduler.ScheduleTick(); });

    out << "rows: " << n << ", file: " << QFileInfo(path).size() << " bytes, runs: " << runs
        << "\n";
    out << QStringLiteral("save           median %1 ms, worst %2 ms (target < 30 ms)\n")
               .arg(save.median, 0, 'f', 2)
               .arg(save.worst, 0, 'f', 2);
    out << QStringLiteral("load           median %1 ms, worst %2 ms (target < 30 ms)\n")
               .arg(load.median, 0, 'f', 2)
               .arg(load.worst, 0, 'f', 2);
    out << QStringLiteral(
               "schedule tick  median %1 ms, worst %2 ms (target < 2 ms; %3 commands per tick)\n")
               .arg(tick.median, 0, 'f', 3)
               .arg(tick.worst, 0, 'f', 3)
               .arg(busySends / (runs * 10));
    out << QStringLiteral("busiest minute %1: median %2 ms, worst %3 ms (%4 commands per tick)\n")
               .arg(busiest.toString(QStringLiteral("H:mm")))
               .arg(busyTick.median, 0, 'f', 3)
               .arg(busyTick.worst, 0, 'f', 3)
               .arg(matching);
    return 0;
}
