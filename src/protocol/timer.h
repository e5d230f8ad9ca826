#pragma once

#include <QObject>
#include <QTimer>

// The protocol's own timers (silence and linger limits of served connections, reopening a lost
// serial port), behind a small interface so that a test can fire them without waiting.
namespace protocol {

/// A single-shot timer: start() (re)arms it for `ms` milliseconds, stop() disarms it.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    /// The time set by start() has passed.
    void timeout();
};

/// Makes timers; the owner of each new timer is `parent`.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual Timer *createTimer(QObject *parent) = 0;
};

/// Timer on a QTimer.
class QtTimer : public Timer {
    Q_OBJECT
public:
    explicit QtTimer(QObject *parent = nullptr);

    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

/// Makes QtTimers.
class QtTimerFactory : public TimerFactory {
public:
    Timer *createTimer(QObject *parent) override { return new QtTimer(parent); }
    /// One factory for everyone who was given none.
    static QtTimerFactory &instance();
};

} // namespace protocol
