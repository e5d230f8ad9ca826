// Stopping matrixctl on POSIX systems: SIGINT and SIGTERM quit the loop through a socket pair
// (the handler only writes a byte; the loop reads it).
#include "transport.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {

namespace {
int s_fds[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_fds[0], &c, 1);
}
} // namespace

struct StopSignals::Private {
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    QSocketNotifier *notifier = nullptr;
};

StopSignals::StopSignals(QEventLoop &loop) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0)
        return;
    d = new Private;
    d->notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, &loop);
    QObject::connect(d->notifier, &QSocketNotifier::activated, &loop, [&loop] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(s_fds[1], &c, 1);
        loop.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &d->oldInt);
    ::sigaction(SIGTERM, &sa, &d->oldTerm);
}

StopSignals::~StopSignals() {
    if (!d)
        return;
    ::sigaction(SIGINT, &d->oldInt, nullptr);
    ::sigaction(SIGTERM, &d->oldTerm, nullptr);
    // The notifier goes before the socket it watches.
    delete d->notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
    delete d;
}

} // namespace cli
