// Stopping matrixctl on Windows: the console's control events (Ctrl+C, Ctrl+Break, the console
// window closed, logoff, shutdown) quit the loop. The system calls the handler on a thread of its
// own; the handler posts the quit to the loop's thread.
#include "transport.h"

#include <QMetaObject>
#include <mutex>

#include <windows.h>

namespace cli {

namespace {

std::mutex s_lock;
QEventLoop *s_loop = nullptr; // guarded by s_lock
HANDLE s_ended = nullptr;     // set when the loop has been left (guarded by s_lock)

BOOL WINAPI onConsoleControl(DWORD event) {
    HANDLE ended = nullptr;
    {
        std::lock_guard lock(s_lock);
        if (!s_loop)
            return FALSE; // the system's default: the process ends
        QMetaObject::invokeMethod(s_loop, &QEventLoop::quit, Qt::QueuedConnection);
        ended = s_ended;
    }
    // For a closed console, logoff and shutdown the system ends the process once the handler
    // returns: wait (briefly) until the loop is left, so that what follows it still runs.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(ended, 4000);
    return TRUE;
}

} // namespace

struct StopSignals::Private {};

StopSignals::StopSignals(QEventLoop &loop) {
    std::lock_guard lock(s_lock);
    s_loop = &loop;
    if (!s_ended)
        s_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); // kept for the process
    else
        ::ResetEvent(s_ended);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    std::lock_guard lock(s_lock);
    s_loop = nullptr;
    if (s_ended)
        ::SetEvent(s_ended); // a handler that waits may return now
}

} // namespace cli
