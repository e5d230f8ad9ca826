#pragma once

#include "scheduletimer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace protocol {
class CommandSink;
}

namespace presets {

class PresetTable;
struct PresetRow;

/// The automatic schedule: the schedule tick (every second) switches the rows whose time of
/// day is now; the sequence tick steps through the untimed rows, each after the duration of
/// the row switched before it.
class Scheduler : public QObject {
    Q_OBJECT
public:
    /// What switched a row.
    enum class Trigger { TimeOfDay, Sequence };

    /// Uses the given clock and timers (not owned); both timers are stopped and set to 1 s.
    Scheduler(const PresetTable &table, protocol::CommandSink &sink, ScheduleClock &clock,
              ScheduleTimer &scheduleTimer, ScheduleTimer &sequenceTimer,
              QObject *parent = nullptr);
    /// Uses the local clock and two QTimers of its own.
    Scheduler(const PresetTable &table, protocol::CommandSink &sink, QObject *parent = nullptr);
    ~Scheduler() override;

    /// Where the device address text is read before every switch (default: empty, no address).
    void setDeviceIdSource(std::function<QString()> source) { m_deviceId = std::move(source); }

    /// Starts or stops the schedule (the "Start auto schedule" box): both timers take the state
    /// and the sequence restarts at row 1. The sequence timer keeps its last period.
    void SetScheduleRunning(bool on);
    /// True while the schedule timer runs.
    bool isRunning() const;

    /// The row the sequence looks at next (may be past the last row, which means row 1).
    int SequenceCursor() const { return m_cursor; }

    /// One schedule tick (called by the schedule timer).
    void ScheduleTick();
    /// One sequence tick (called by the sequence timer).
    void SequenceTick();

    ScheduleTimer &scheduleTimer() { return *m_scheduleTimer; }
    ScheduleTimer &sequenceTimer() { return *m_sequenceTimer; }

    /// The millisecond period of a sequence step of `seconds` (at least 1 s, and within the
    /// timer's range).
    static int SequencePeriodMs(int seconds);

signals:
    /// A row was switched (after its commands were handed to the sink).
    void presetSwitched(int row, const QString &name, presets::Scheduler::Trigger trigger);
    /// A row was due but names a port the switcher does not have: nothing was sent (the sent
    /// log says why); a sequence goes on with the next row as after a switch.
    void presetRefused(int row, const QString &name, presets::Scheduler::Trigger trigger);

private:
    void armSequence(const QString &timing);
    /// Switches row `row` in the name of the schedule (the audit trail's file and row); true
    /// when it was refused.
    bool switchRow(int row, const PresetRow &preset);

    const PresetTable &m_table;
    protocol::CommandSink &m_sink;
    std::unique_ptr<ScheduleClock> m_ownClock;
    std::unique_ptr<ScheduleTimer> m_ownScheduleTimer;
    std::unique_ptr<ScheduleTimer> m_ownSequenceTimer;
    ScheduleClock *m_clock = nullptr;
    ScheduleTimer *m_scheduleTimer = nullptr;
    ScheduleTimer *m_sequenceTimer = nullptr;
    std::function<QString()> m_deviceId;
    int m_cursor = 1;
};

} // namespace presets
