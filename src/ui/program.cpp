#include "program.h"

#include "mainwindow.h"
#include "messageboxes.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "settings/settings.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ui {

#if defined(Q_OS_UNIX)

// The signals that end the program from outside: the service manager or a shutdown (SIGTERM),
// Ctrl+C (SIGINT), a closed terminal or ended session (SIGHUP). The handler only writes to a
// pipe; the event loop reads it and runs the close sequence.
static int g_endPipe[2] = {-1, -1};

static void onEndSignal(int) {
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_endPipe[1], &byte, 1);
    errno = saved;
}

// Calls `end` on the event loop when one of the signals comes; false when it cannot be set up.
static bool HandleEndSignals(QObject *context, const std::function<void()> &end) {
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, end] {
        char bytes[16];
        while (::read(g_endPipe[0], bytes, sizeof bytes) > 0) {
        }
        notifier->setEnabled(false); // once is enough
        end();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

#endif

int RunProgram(int argc, char **argv, const std::function<void(TForm1 &)> &afterStart) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VuduDoro"));
    app.setOrganizationName(QStringLiteral("Harnoke"));
    // The installed desktop entry's name, so that a Wayland desktop shows its icon for the window.
    app.setDesktopFileName(QStringLiteral("com.harnoke.VuduDoro"));

    settings::Settings settings; // loads the stored record over the defaults
    protocol::QtSerialPort comm;
    protocol::QtTcpClient tcp;
    QtMessageBoxes boxes;

    TForm1 form(settings, comm, tcp, boxes, app.arguments().mid(1));
    // Told to end from outside (shutdown, logout, the service manager, Ctrl+C): the settings and
    // traffic logs are written as at a normal close, then the program ends.
#if defined(Q_OS_UNIX)
    HandleEndSignals(&form, [&form] {
        form.SaveOnEnd();
        QCoreApplication::quit();
    });
#endif
#if !defined(QT_NO_SESSIONMANAGER)
    // The desktop session ends: written now, since the session may end the program by force.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager &) { form.SaveOnEnd(); });
#endif
    // However the event loop ends, what the operator changed last is stored.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.SaveSettings(); });
    form.FormCreate();
    if (afterStart)
        QTimer::singleShot(0, &form, [&form, &afterStart] { afterStart(form); });
    return app.exec();
}

} // namespace ui
