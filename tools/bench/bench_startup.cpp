// Start-up of the window against a bare Qt window, in paired runs: time from process start to
// the window shown and painted, and peak resident memory at that moment, for the first run (no
// stored settings, no files around).
//     bench_startup [RUNS]      (default 15; offscreen unless QT_QPA_PLATFORM is set)
// Each run starts this program again as a child with a fresh settings folder and working
// directory (the child runs the real program entry and reports once its window is painted), and
// right after it bench_bare_window, a window with five tabs and 160 ordinary controls (built
// beside this program). The two take turns, so a drift of the machine's speed touches both; the
// ratios are taken pair by pair.
#include "ui/mainwindow.h"
#include "ui/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char kChildVariable[] = "VUDUDORO_BENCH_STARTUP_CHILD";

long peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int runChild(int argc, char **argv) {
    return ui::RunProgram(argc, argv, [](ui::TForm1 &form) {
        form.repaint();
        std::printf("shown %ld\n", peakResidentKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

struct Run {
    double ms = 0;
    long kib = 0;
};

// Starts `program` in a fresh home and working directory; false when it did not report.
bool runOnce(const QString &program, bool child, Run *run) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (child)
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray line;
    while (!line.contains('\n') && process.waitForReadyRead(10000))
        line += process.readAllStandardOutput();
    run->ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    if (!line.startsWith("shown ")) {
        std::fprintf(stderr, "%s did not report (%s)\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    run->kib = line.mid(6).trimmed().toLong();
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"));
    // One warm-up pair: the first start of a binary pays for the disk cache.
    Run warm;
    if (!runOnce(self, true, &warm) || !runOnce(bare, false, &warm))
        return 1;
    std::vector<double> ms, bareMs, kib, bareKib, timeRatio, memoryRatio;
    for (int i = 0; i < runs; ++i) {
        Run program;
        Run yardstick;
        if (!runOnce(self, true, &program) || !runOnce(bare, false, &yardstick))
            return 1;
        ms.push_back(program.ms);
        bareMs.push_back(yardstick.ms);
        kib.push_back(program.kib);
        bareKib.push_back(yardstick.kib);
        timeRatio.push_back(program.ms / yardstick.ms);
        memoryRatio.push_back(double(program.kib) / double(yardstick.kib));
        std::printf("pair %2d: window %7.1f ms %6.1f MiB | bare %7.1f ms %6.1f MiB\n", i + 1,
                    program.ms, program.kib / 1024.0, yardstick.ms, yardstick.kib / 1024.0);
    }
    std::printf("start to window shown (first run), medians over %d pairs:\n", runs);
    std::printf("  window: %.1f ms, peak %.1f MiB\n", median(ms), median(kib) / 1024.0);
    std::printf("  bare window (5 tabs, 160 controls): %.1f ms, peak %.1f MiB\n", median(bareMs),
                median(bareKib) / 1024.0);
    std::printf("  ratio pair by pair: time %.2fx (min %.2f, max %.2f), memory %.2fx\n",
                median(timeRatio), *std::min_element(timeRatio.begin(), timeRatio.end()),
                *std::max_element(timeRatio.begin(), timeRatio.end()), median(memoryRatio));
    return 0;
}
