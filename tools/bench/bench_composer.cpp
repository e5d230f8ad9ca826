// Times the composer's list parsing and hex text on the largest lists a user can type.
// Usage: bench_composer [iterations]
#include "protocol/composer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

namespace {

// Joins count numbers that cycle through 1..maxPort with single spaces; for example, count 5 with
// maxPort 2 gives "1 2 1 2 1".
QString numbers(int count, int maxPort) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(i % maxPort + 1);
    return parts.join(QLatin1Char(' '));
}

// Returns the mean microseconds per call over iterations calls of f. Each result is added into
// sink, and the sink < 0 test can never pass, so the results are still read.
template <typename F> double microsPerCall(int iterations, F &&f) {
    QElapsedTimer timer;
    timer.start();
    qsizetype sink = 0;
    for (int i = 0; i < iterations; ++i)
        sink += f();
    const double us = double(timer.nsecsElapsed()) / 1000.0 / iterations;
    if (sink < 0)
        std::printf("unreachable\n");
    return us;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    using namespace protocol;

    for (const int count : {1024, 10000, 100000}) {
        const QString text = numbers(count, 128);
        // Larger lists get fewer calls: 1024 numbers give 2000 / 2 + 1 = 1001 calls and 100000
        // give 2000 / 98 + 1 = 21. The + 1 keeps at least one call.
        const double us = microsPerCall(iterations / (count / 1024 + 1) + 1, [&] {
            return ParsePortList(text, true, true, 128).size();
        });
        std::printf("ParsePortList %6d numbers (%7lld chars): %9.1f us/call\n", count,
                    static_cast<long long>(text.size()), us);
    }

    ComposerInputs in;
    in.kind = kCmdKindMultiSwitch;
    in.deviceIdText = QStringLiteral("*");
    in.maxima.applyPortCounts(128, 128, nullptr, nullptr);
    in.multiPorts = numbers(1024, 128);
    // The command is built once, so the hex and field timings work on the same text and its length
    // can be printed.
    const QString cmd = GenMtrxCmd(in);
    std::printf("GenMtrxCmd multi 1024 ports: %9.1f us/call (command %lld chars)\n",
                microsPerCall(iterations, [&] { return GenMtrxCmd(in).size(); }),
                static_cast<long long>(cmd.size()));
    std::printf("CommandHexText of it:        %9.1f us/call\n",
                microsPerCall(iterations, [&] { return CommandHexText(cmd).size(); }));
    std::printf("CommandFieldText of it:      %9.1f us/call\n",
                microsPerCall(iterations, [&] { return CommandFieldText(cmd).size(); }));
    return 0;
}
