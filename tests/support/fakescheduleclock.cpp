/*
 * Simulated schedule clock and its timers. Each FakeScheduleTimer adds itself to its clock's list
 * when built and removes itself when destroyed. advance() repeatedly picks the enabled timer with
 * the earliest deadline inside the step, moves the clock there, re-arms it one interval later and
 * emits timeout. A periodic timer can therefore fire several times in one large step.
 */
#include "fakescheduleclock.h"

namespace {
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
}

QTime FakeScheduleClock::currentTime() const {
    // For example, 90000000 ms folds to 3600000, which is 01:00 of the next day.
    return QTime::fromMSecsSinceStartOfDay(int(m_now % kDayMs));
}

void FakeScheduleClock::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        FakeScheduleTimer *next = nullptr;
        for (FakeScheduleTimer *t : m_timers) {
            // The strict comparison keeps the earliest-registered timer when deadlines tie.
            if (t->m_enabled && t->m_deadline <= target &&
                (!next || t->m_deadline < next->m_deadline))
                next = t;
        }
        if (!next)
            break;
        m_now = next->m_deadline;
        // The timer is re-armed before emitting, so a slot that restarts or disables it has the
        // last word.
        next->m_deadline += next->m_interval;
        emit next->timeout();
    }
    m_now = target;
}

void FakeScheduleClock::advanceTo(QTime time) {
    // For example, from 23:00 to 01:00 the difference is -22 h, and adding a day gives 2 h; the
    // same time gives 0 and fires nothing.
    qint64 delta = time.msecsSinceStartOfDay() - m_now % kDayMs;
    if (delta < 0)
        delta += kDayMs;
    advance(delta);
}

FakeScheduleTimer::FakeScheduleTimer(FakeScheduleClock &clock, QObject *parent)
    : presets::ScheduleTimer(parent), m_clock(clock) {
    m_clock.m_timers.append(this);
}

FakeScheduleTimer::~FakeScheduleTimer() {
    m_clock.m_timers.removeOne(this);
}

void FakeScheduleTimer::restart() {
    // The count starts from the current simulated time, not from the old deadline.
    m_deadline = m_clock.m_now + m_interval;
    ++m_restarts;
}

void FakeScheduleTimer::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        restart();
}

void FakeScheduleTimer::setInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        restart();
}
