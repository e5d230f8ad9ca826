/*
 * On Unix, quits the given event loop on SIGINT or SIGTERM. The signal handler only writes one
 * byte into one end of a socket pair, and a QSocketNotifier on the other end reads it on the
 * loop's thread and calls quit(). The destructor restores the earlier handlers before closing both
 * sockets; on other systems nothing is installed.
 */
#include "transport.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace cli {

#ifdef Q_OS_UNIX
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
#else
struct StopSignals::Private {};
#endif

StopSignals::StopSignals(QEventLoop &loop) {
#ifdef Q_OS_UNIX
    // On failure d stays null, so no handler is installed and the destructor only deletes null.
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
#else
    Q_UNUSED(loop);
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    if (!d)
        return;
    ::sigaction(SIGINT, &d->oldInt, nullptr);
    ::sigaction(SIGTERM, &d->oldTerm, nullptr);
    // The notifier goes before the socket it watches.
    delete d->notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
#endif
    delete d;
}

} // namespace cli
