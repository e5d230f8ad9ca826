#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testsupport {

/// Runs the event loop until `done` holds or `ms` milliseconds pass; false on the time-out.
template <typename F> bool spinUntil(F done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace testsupport
