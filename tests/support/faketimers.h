#pragma once

#include "protocol/timer.h"

#include <QList>
#include <QPointer>

namespace testsupport {

class FakeTimer;

/// Timers that move only when told: advance() walks simulated milliseconds forward and fires
/// every armed timer whose time comes on the way, in time order.
class FakeTimers : public protocol::TimerFactory {
public:
    protocol::Timer *createTimer(QObject *parent) override;

    /// Simulated milliseconds since the start.
    qint64 now() const { return m_now; }
    void advance(qint64 ms);
    /// Timers armed now.
    int activeCount() const;

private:
    friend class FakeTimer;
    qint64 m_now = 0;
    QList<QPointer<FakeTimer>> m_timers;
};

class FakeTimer : public protocol::Timer {
    Q_OBJECT
public:
    FakeTimer(FakeTimers &clock, QObject *parent) : protocol::Timer(parent), m_clock(clock) {}

    void start(int ms) override {
        m_active = true;
        m_deadline = m_clock.m_now + ms;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    friend class FakeTimers;
    FakeTimers &m_clock;
    bool m_active = false;
    qint64 m_deadline = 0;
};

} // namespace testsupport
