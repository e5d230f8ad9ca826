#include "program.h"

#include "discovery/serviceadvertiser.h"
#include "mainwindow.h"
#include "messageboxes.h"
#include "protocol/qttcpclient.h"
#include "protocol/systemserialport.h"
#include "settings/settings.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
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

// A window program on Windows has no console of its own: an answer on the command line (--help,
// --version) goes to the console of the command prompt it was started from, unless the output
// was redirected (to a file or a pipe, which the program then has already).
static void useParentConsole() {
#if defined(Q_OS_WIN)
    if (!::GetStdHandle(STD_OUTPUT_HANDLE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE *ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
#endif
}

std::optional<int> AnswerInfoOption(const QStringList &arguments, QString *out) {
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            *out = QStringLiteral(
                "Usage: vududoro [OPTION] [PRESETFILE]\n"
                "The window of VuduDoro: control audio/video and VGA/RGB matrix switchers.\n"
                "\n"
                "  PRESETFILE     the preset file to load at start (default: VuduDoro.ZQM in the\n"
                "                 working directory); put -- before a name that starts with -\n"
                "  -h, --help     show this help and exit\n"
                "  -v, --version  show the version and exit\n"
                "\n"
                "Qt's own options (-platform, -style, ...) are accepted as well.\n"
                "The command line, the servers and the port mapping: matrixctl --help.\n"
                "The manual: man vududoro.\n");
            return 0;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            *out = QStringLiteral("vududoro " VUDUDORO_VERSION "\n");
            return 0;
        }
        if (!argument.startsWith(QLatin1Char('-')))
            break; // the preset file: what follows is the program's, not ours
    }
    return std::nullopt;
}

std::optional<QStringList> WindowArguments(const QStringList &arguments, QString *error) {
    if (arguments.isEmpty())
        return arguments;
    if (arguments.first() == QLatin1String("--"))
        return arguments.mid(1);
    if (arguments.first().startsWith(QLatin1Char('-'))) {
        *error = QStringLiteral("vududoro: unknown option %1\nTry 'vududoro --help'.\n")
                     .arg(arguments.first());
        return std::nullopt;
    }
    return arguments;
}

std::optional<QString> NoDisplayReason(const QStringList &arguments,
                                       const std::function<QString(const char *)> &environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (arguments.contains(QLatin1String("-platform")) ||
        !environment("QT_QPA_PLATFORM").isEmpty() || !environment("DISPLAY").isEmpty() ||
        !environment("WAYLAND_DISPLAY").isEmpty())
        return std::nullopt;
    return QStringLiteral(
        "vududoro: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set).\nStart it from a desktop session, or use matrixctl for the command line and the "
        "servers.\n");
#else
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return std::nullopt;
#endif
}

namespace {

// While the application connects to the display, Qt ends a process that cannot connect with
// an abort (a core dump for the user to find); a clear message and exit code 1 instead.
QtMessageHandler g_previousHandler = nullptr;

void startMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "vududoro: the window cannot be shown on this display: %s\n",
                 qUtf8Printable(text));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int RunProgram(int argc, char **argv, const std::function<void(TForm1 &)> &afterStart) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString answer;
    if (const std::optional<int> code = AnswerInfoOption(arguments, &answer)) {
        useParentConsole();
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return *code;
    }
    if (const std::optional<QString> reason = NoDisplayReason(
            arguments, [](const char *name) { return qEnvironmentVariable(name); })) {
        std::fputs(reason->toLocal8Bit().constData(), stderr);
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(startMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    app.setApplicationName(QStringLiteral("VuduDoro"));
    app.setOrganizationName(QStringLiteral("Harnoke"));
    // The installed desktop entry's name, so that a Wayland desktop shows its icon for the window.
    app.setDesktopFileName(QStringLiteral("com.harnoke.VuduDoro"));

    // What Qt left of the arguments: a preset file, or an option nobody knows.
    QString error;
    const std::optional<QStringList> windowArguments =
        WindowArguments(app.arguments().mid(1), &error);
    if (!windowArguments) {
        std::fputs(error.toLocal8Bit().constData(), stderr);
        return 2;
    }
    settings::Settings settings; // loads the stored record over the defaults
    settings.applyFirstStartLanguage(settings::SystemUiLocale());
    protocol::SystemSerialPort comm;
    protocol::QtTcpClient tcp;
    QtMessageBoxes boxes;

    TForm1 form(settings, comm, tcp, boxes, *windowArguments);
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
    // The servers are findable on the network while they listen (the tests' windows are not).
    form.startAdvertising(discovery::CreateSystemAdvertiser());
    form.FormCreate();
    if (afterStart)
        QTimer::singleShot(0, &form, [&form, &afterStart] { afterStart(form); });
    return app.exec();
}

} // namespace ui
