#include "scheduletimer.h"

namespace presets {

QtScheduleTimer::QtScheduleTimer(int intervalMs, QObject *parent) : ScheduleTimer(parent) {
    // A coarse timer may stretch a period by 5 %; the schedule's seconds should stay seconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ScheduleTimer::timeout);
}

void QtScheduleTimer::setEnabled(bool on) {
    if (on == m_timer.isActive())
        return;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void QtScheduleTimer::setInterval(int ms) {
    // QTimer restarts its count even for the same period; the schedule re-arms the sequence
    // timer every second and must not delay it.
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
}

} // namespace presets
