// Start-up of the window: time from process start to the window shown and painted, and resident
// memory at that moment, for the first run (no stored settings, no files around).
//     bench_startup [RUNS]      (default 10; offscreen unless QT_QPA_PLATFORM is set)
// Each run starts this program again as a child with a fresh settings folder and working
// directory; the child runs the real program entry and reports once its window is painted.
#include "ui/mainwindow.h"
#include "ui/program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char kChildVariable[] = "VUDUDORO_BENCH_STARTUP_CHILD";

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int runChild(int argc, char **argv) {
    return ui::RunProgram(argc, argv, [](ui::TForm1 &form) {
        form.repaint();
        std::printf("shown %ld\n", residentKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    std::vector<double> times;
    long maxRss = 0;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(home.path());
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {});
        QByteArray line;
        while (!line.contains('\n') && child.waitForReadyRead(10000))
            line += child.readAllStandardOutput();
        const double ms = clock.nsecsElapsed() / 1e6;
        child.waitForFinished(10000);
        if (!line.startsWith("shown ")) {
            std::fprintf(stderr, "run %d: the window did not report (%s)\n", i + 1,
                         child.readAllStandardError().constData());
            return 1;
        }
        const long rss = line.mid(6).trimmed().toLong();
        times.push_back(ms);
        maxRss = std::max(maxRss, rss);
        std::printf("run %2d: %7.1f ms to the window shown, %6.1f MB resident\n", i + 1, ms,
                    rss / 1024.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to window shown (first run): median %.1f ms, min %.1f ms, max %.1f ms over "
                "%d runs; resident memory after start at most %.1f MB\n",
                times[times.size() / 2], times.front(), times.back(), runs, maxRss / 1024.0);
    return 0;
}
