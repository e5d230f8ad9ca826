#pragma once

#include "presets/scheduletimer.h"

#include <QList>
#include <QTime>

class FakeScheduleTimer;

/// A clock that moves only when told: advance() walks simulated milliseconds forward and fires
/// the timers created on it when their periods end, in time order.
class FakeScheduleClock : public presets::ScheduleClock {
public:
    explicit FakeScheduleClock(QTime start = QTime(0, 0)) : m_now(start.msecsSinceStartOfDay()) {}

    QTime currentTime() const override;
    /// Simulated milliseconds since the clock's start of day 0.
    qint64 now() const { return m_now; }

    /// Moves the clock forward by `ms`, firing every timer whose period ends on the way.
    void advance(qint64 ms);
    /// Moves the clock to the next time `hh:mm:ss` (today or tomorrow) firing timers on the way.
    void advanceTo(QTime time);

private:
    friend class FakeScheduleTimer;
    qint64 m_now;
    QList<FakeScheduleTimer *> m_timers;
};

/// A timer of FakeScheduleClock with the re-arming rules of the real ones: the same state or
/// period changes nothing, a different one restarts the count.
class FakeScheduleTimer : public presets::ScheduleTimer {
    Q_OBJECT
public:
    explicit FakeScheduleTimer(FakeScheduleClock &clock, QObject *parent = nullptr);
    ~FakeScheduleTimer() override;

    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool on) override;
    int interval() const override { return m_interval; }
    void setInterval(int ms) override;

    /// How often the count was started from zero.
    int restarts() const { return m_restarts; }
    /// Simulated time of the next timeout (meaningful while enabled).
    qint64 deadline() const { return m_deadline; }

private:
    friend class FakeScheduleClock;
    void restart();

    FakeScheduleClock &m_clock;
    bool m_enabled = false;
    int m_interval = 1000;
    qint64 m_deadline = 0;
    int m_restarts = 0;
};
