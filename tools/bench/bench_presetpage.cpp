// Times the Preset page's share of the window's start (creation, a language switch, loading a
// preset file) and the editing commands on a long list, offscreen.
// Usage: QT_QPA_PLATFORM=offscreen bench_presetpage [rows]
#include "presets/preseteditor.h"
#include "presets/presettable.h"
#include "protocol/commandsink.h"
#include "settings/systemdata.h"
#include "ui/presetpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Discards every command, so the timings include no sending.
class NullSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &, bool) override {}
};

// Returns the milliseconds since the last start or restart and restarts the timer, so each printed
// figure covers only the steps since the previous print.
double msSince(QElapsedTimer &timer) {
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Defaults to 1000 rows.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.zqm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Two header lines come first. Each row then adds a blank line, a name line, a fixed
        // switch line and a timer line whose minute is 10 + r % 50; row 7 gives "Timer:8:17".
        QByteArray bytes = "//header\r\n//Save time: x\r\n";
        for (int r = 1; r <= rows; ++r)
            bytes += "\r\nPreset: Preset number " + QByteArray::number(r) +
                     "\r\n1 1 2 2 3 3 40 4<\r\nTimer:8:" + QByteArray::number(10 + r % 50) +
                     " ContT:300\r\n";
        file.write(bytes);
    }

    NullSink sink;
    settings::SystemData data;
    QElapsedTimer timer;
    timer.start();
    // The device id callback always returns "*".
    ui::PresetPage page(
        sink, [] { return QStringLiteral("*"); }, data);
    page.resize(690, 420);
    page.show();
    QApplication::processEvents();
    std::printf("create and show:            %8.2f ms\n", msSince(timer));
    // Switches through languages 0, 2 and 1, three retranslations timed together.
    for (int language : {0, 2, 1})
        page.retranslate(language);
    std::printf("three language switches:    %8.2f ms\n", msSince(timer));
    page.LoadPresetFile(path);
    QApplication::processEvents();
    std::printf("load %5d rows and paint:   %8.2f ms\n", rows, msSince(timer));
    for (int i = 0; i < 100; ++i)
        page.editor().Append();
    std::printf("100 appends:                %8.2f ms\n", msSince(timer));
    // Moves the current row to about the middle of the loaded rows (500 for the default 1000), so
    // the 100 deletes start there.
    page.table().setCurrentRow(rows / 2);
    for (int i = 0; i < 100; ++i)
        page.editor().Delete();
    std::printf("100 deletes in the middle:  %8.2f ms\n", msSince(timer));
    for (int i = 0; i < 100; ++i)
        page.editor().MoveDown();
    // Processes events after the moves, so the timed figure includes the repaint.
    QApplication::processEvents();
    std::printf("100 moves down and paint:   %8.2f ms\n", msSince(timer));
    return 0;
}
