/*
 * Timer factory whose FakeTimers are one-shot and tracked through QPointer. advance() fires the
 * earliest armed timer due within the step, disarming it before emitting so a slot can start it
 * again.
 */
#include "faketimers.h"

namespace testsupport {

protocol::Timer *FakeTimers::createTimer(QObject *parent) {
    auto *timer = new FakeTimer(*this, parent);
    m_timers.append(timer);
    return timer;
}

int FakeTimers::activeCount() const {
    int n = 0;
    for (const auto &t : m_timers)
        n += t && t->m_active ? 1 : 0;
    return n;
}

void FakeTimers::advance(qint64 ms) {
    const qint64 end = m_now + ms;
    for (;;) {
        // Deleted timers are pruned on every pass, since a timeout slot may destroy timers.
        m_timers.removeIf([](const QPointer<FakeTimer> &t) { return t.isNull(); });
        FakeTimer *next = nullptr;
        for (const auto &t : m_timers)
            if (t->m_active && t->m_deadline <= end && (!next || t->m_deadline < next->m_deadline))
                next = t;
        if (!next)
            break;
        m_now = next->m_deadline;
        // Disarmed because these timers fire once per start().
        next->m_active = false;
        emit next->timeout();
    }
    m_now = end;
}

} // namespace testsupport
