/*
 * Drives the automatic schedule from two repeating timers over a read-only view of the preset
 * table. The schedule tick compares the clock's hour and minute keys with every row's timing text
 * and switches each match. The sequence tick moves the cursor over rows whose timing IsTimedRow
 * rejects and switches the next one. Both ticks send through switchRow, which audits the switch
 * and reports refusals. Both also re-arm the sequence timer from the switched row's timing, so
 * that row's duration sets the wait before the next step.
 */
#include "scheduler.h"

#include "presettable.h"
#include "protocol/commandsink.h"
#include "switchbypreset.h"
#include "timing.h"

#include <QList>

namespace presets {

namespace {
constexpr int kTickMs = 1000;
constexpr int kMaxPeriodSeconds = 2147483; // the longest period a millisecond timer can hold
} // namespace

Scheduler::Scheduler(const PresetTable &table, protocol::CommandSink &sink, ScheduleClock &clock,
                     ScheduleTimer &scheduleTimer, ScheduleTimer &sequenceTimer, QObject *parent)
    : QObject(parent), m_table(table), m_sink(sink), m_clock(&clock),
      m_scheduleTimer(&scheduleTimer), m_sequenceTimer(&sequenceTimer) {
    // Injected timers may arrive running or with another period; they are stopped and set to the
    // tick so the schedule starts only through SetScheduleRunning.
    m_scheduleTimer->setEnabled(false);
    m_scheduleTimer->setInterval(kTickMs);
    m_sequenceTimer->setEnabled(false);
    m_sequenceTimer->setInterval(kTickMs);
    connect(m_scheduleTimer, &ScheduleTimer::timeout, this, &Scheduler::ScheduleTick);
    connect(m_sequenceTimer, &ScheduleTimer::timeout, this, &Scheduler::SequenceTick);
}

Scheduler::Scheduler(const PresetTable &table, protocol::CommandSink &sink, QObject *parent)
    : QObject(parent), m_table(table), m_sink(sink),
      m_ownClock(std::make_unique<LocalScheduleClock>()),
      m_ownScheduleTimer(std::make_unique<QtScheduleTimer>(kTickMs)),
      m_ownSequenceTimer(std::make_unique<QtScheduleTimer>(kTickMs)), m_clock(m_ownClock.get()),
      m_scheduleTimer(m_ownScheduleTimer.get()), m_sequenceTimer(m_ownSequenceTimer.get()) {
    // The owned timers were built with the tick period and are not started yet, so only the
    // connections are needed here.
    connect(m_scheduleTimer, &ScheduleTimer::timeout, this, &Scheduler::ScheduleTick);
    connect(m_sequenceTimer, &ScheduleTimer::timeout, this, &Scheduler::SequenceTick);
}

Scheduler::~Scheduler() = default;

void Scheduler::SetScheduleRunning(bool on) {
    m_scheduleTimer->setEnabled(on);
    m_sequenceTimer->setEnabled(on);
    // The cursor is reset on both start and stop, so the next sequence tick always begins at row
    // 1.
    m_cursor = 1;
}

bool Scheduler::isRunning() const {
    return m_scheduleTimer->isEnabled();
}

int Scheduler::SequencePeriodMs(int seconds) {
    // A hand-edited file may say 0 or less: a zero period would switch without pause.
    return qBound(1, seconds, kMaxPeriodSeconds) * 1000;
}

void Scheduler::armSequence(const QString &timing) {
    const std::optional<int> seconds = SequenceSeconds(timing);
    // A timing without a sequence duration stops the sequence timer; setting an unchanged period
    // leaves a running count undisturbed.
    m_sequenceTimer->setEnabled(seconds.has_value());
    if (seconds)
        m_sequenceTimer->setInterval(SequencePeriodMs(*seconds));
}

bool Scheduler::switchRow(int row, const PresetRow &preset) {
    protocol::AuditEvent source;
    source.action = protocol::AuditAction::Schedule;
    source.origin = protocol::AuditOrigin::Schedule;
    source.file = m_table.PresetFileName();
    source.row = row;
    source.preset = preset.Name;
    const protocol::AuditScope scope(m_sink, source);
    // Without a device id source the address text is empty. A value from SwitchByPreset means a
    // pair lay outside the switcher's ports and nothing was sent.
    const bool refused =
        SwitchByPreset(preset.Switch, m_deviceId ? m_deviceId() : QString(), m_sink).has_value();
    if (refused) {
        source.result = protocol::AuditResult::Refused;
        source.reason = QStringLiteral("outside the model");
        // The refusal is recorded as a further audit event carrying the same file, row and preset
        // as the scope's.
        m_sink.audit(source);
    }
    return refused;
}

void Scheduler::ScheduleTick() {
    const QTime now = m_clock->currentTime();
    const QStringList keys = TimeKeys(now.hour(), now.minute());
    // A shared copy: the rows stay as they were when the tick began.
    const QList<PresetRow> rows = m_table.rows();
    // Every matching row is switched in table order; the last match decides the sequence period
    // and sets the cursor, so the sequence continues after it.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &timing = rows.at(i).Timing;
        bool match = false;
        for (const QString &key : keys) {
            if (timing.contains(key)) {
                match = true;
                break;
            }
        }
        if (!match)
            continue;
        const int r = int(i) + 1;
        if (switchRow(r, rows.at(i)))
            emit presetRefused(r, rows.at(i).Name, Trigger::TimeOfDay);
        else
            emit presetSwitched(r, rows.at(i).Name, Trigger::TimeOfDay);
        armSequence(timing);
        m_cursor = r + 1;
    }
}

void Scheduler::SequenceTick() {
    const QList<PresetRow> rows = m_table.rows();
    // The end value is one past the last row number; a cursor at or beyond it, or below 1, wraps
    // to row 1.
    const int end = int(rows.size()) + 1;
    int tries = 0;
    bool timed = false;
    do {
        if (m_cursor >= end || m_cursor < 1)
            m_cursor = 1;
        timed = IsTimedRow(rows.at(m_cursor - 1).Timing);
        if (timed)
            ++m_cursor;
        ++tries;
    } while (timed && tries <= end);

    if (!timed) {
        const PresetRow &row = rows.at(m_cursor - 1);
        if (switchRow(m_cursor, row))
            emit presetRefused(m_cursor, row.Name, Trigger::Sequence);
        else
            emit presetSwitched(m_cursor, row.Name, Trigger::Sequence);
        armSequence(row.Timing);
    }
    // The cursor then points past the row just switched, or one further on the all-timed path, and
    // the next tick starts from there.
    ++m_cursor;
}

} // namespace presets
