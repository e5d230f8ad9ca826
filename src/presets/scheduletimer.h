#pragma once

#include <QObject>
#include <QTime>
#include <QTimer>

// The clock and timers of the automatic schedule, behind small interfaces so that a test can
// drive a whole day in milliseconds.
namespace presets {

/// The local time of day.
class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    virtual QTime currentTime() const = 0;
};

/// A repeating timer. Setting the enabled state or the period to the value it already has
/// leaves the timer running undisturbed; changing either restarts its count from zero.
class ScheduleTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    /// The period in milliseconds.
    virtual int interval() const = 0;
    virtual void setInterval(int ms) = 0;

signals:
    /// One period has passed.
    void timeout();
};

/// The local clock of the system.
class LocalScheduleClock : public ScheduleClock {
public:
    QTime currentTime() const override { return QTime::currentTime(); }
};

/// ScheduleTimer on a QTimer (which on its own restarts on every setInterval call).
class QtScheduleTimer : public ScheduleTimer {
    Q_OBJECT
public:
    explicit QtScheduleTimer(int intervalMs = 1000, QObject *parent = nullptr);

    bool isEnabled() const override { return m_timer.isActive(); }
    void setEnabled(bool on) override;
    int interval() const override { return m_timer.interval(); }
    void setInterval(int ms) override;

    /// Milliseconds left of the current period; -1 when stopped.
    int remainingTime() const { return m_timer.remainingTime(); }

private:
    QTimer m_timer;
};

} // namespace presets
