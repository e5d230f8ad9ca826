// Benchmark of the BtnSwitch page on a 128 x 128 matrix with port-name files: the full rebuild
// (geometry, labels, painting the visible view), what hovering and clicking repaint, and the
// resident memory of the process with the panel shown.
//
//   bench_crosspoint [--rounds N] [--png DIR]
//
// --png DIR also renders the page for 4 x 2, 16 x 16 and 32 x 32 (with names) into DIR.
// The memory of the whole program is taken from a child that runs the real program entry with a
// fresh settings folder, the name files in its working directory, the 128 x 128 model applied
// and the BtnSwitch page shown.

#include "protocol/commandsink.h"
#include "protocol/matrixmodel.h"
#include "settings/systemdata.h"
#include "ui/crosspointgrid.h"
#include "ui/crosspointpage.h"
#include "ui/mainwindow.h"
#include "ui/program.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Keeps only the text of the last command sent, so the click report can print the command that the
// click produced.
class NullSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &text, bool) override { last = text; }
    QString last;
};

// Writes a comment line and then count names "prefix0", "prefix1", … with CRLF endings. If the
// file cannot be opened, nothing is written and the caller gets no sign of it.
void writeNames(const QString &path, const char *prefix, int count) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("// port names\r\n");
    for (int i = 0; i < count; ++i)
        file.write(QByteArray(prefix) + QByteArray::number(i) + "\r\n");
}

// Returns the rest of the first /proc/self/status line that starts with key, trimmed; for example,
// "VmRSS:   51234 kB" gives "51234 kB". It returns "?" when the file cannot be opened or no line
// matches.
QString procStatus(const char *key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(qstrlen(key))).trimmed();
    }
    return QStringLiteral("?");
}

// Centre of the 1-based cell (col, row) in panel pixels: column 1 gives x = cellWidth / 2 and
// column 3 gives 2 * pitchX + cellWidth / 2.
QPoint cellPoint(const ui::PanelGeometry &g, int col, int row) {
    return QPoint((col - 1) * g.pitchX() + g.cellWidth / 2,
                  (row - 1) * g.pitchY() + g.cellHeight / 2);
}

struct Figures {
    double medianMs = 0;
    double maxMs = 0;
};

// Times each round on its own, sorts the times and returns the element at size / 2 as the median
// along with the largest. With 200 rounds that is the 101st fastest.
Figures timeRounds(int rounds, const std::function<void()> &work) {
    std::vector<double> ms;
    ms.reserve(rounds);
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Builds a fresh page on its own model for one PNG. Names are loaded before ApplyMtrxKind, the
// same order main uses. Output o is routed to input (o * 3) mod (inPorts + 1); with 16 inputs,
// output 1 gets 3 and output 6 gets 18 mod 17 = 1. The events are processed before hovering cell
// (3, 2) and grabbing. nameDir lives until the end of the function, so the name files exist while
// they are read.
void renderPage(const QString &dir, const QString &kind, bool names, const QString &file) {
    QTemporaryDir nameDir;
    protocol::MatrixModel model;
    model.setDeviceId(QStringLiteral("A"));
    NullSink sink;
    settings::SystemData data;
    data.Language = 0;
    ui::CrosspointPage page(model, sink, data);
    page.resize(ui::CrosspointPage::kDesignSize);
    if (names) {
        writeNames(nameDir.filePath(QStringLiteral("in.txt")), "Source ", 33);
        writeNames(nameDir.filePath(QStringLiteral("out.txt")), "Display ", 32);
        page.LoadPortNames(nameDir.filePath(QStringLiteral("in.txt")),
                           nameDir.filePath(QStringLiteral("out.txt")));
    }
    page.adjustStrips();
    model.ApplyMtrxKind(kind);
    for (int o = 1; o <= model.outPorts(); ++o)
        model.setRoute(o, quint8((o * 3) % (model.inPorts() + 1)));
    model.notifyRouteStateChanged();
    page.show();
    QApplication::processEvents();
    page.Image_BSMouseMove(cellPoint(page.panelState().geometry, 3, 2));
    page.grab().save(QDir(dir).filePath(file));
}

// main checks for this variable before any QApplication exists, so a process started with it set
// runs only the child path.
constexpr char kChildVariable[] = "VUDUDORO_BENCH_CROSSPOINT_CHILD";

// The child: the real program; once started it applies the 128 x 128 model through the Setup
// page's model box, shows the BtnSwitch page and reports its resident memory.
int runChild(int argc, char **argv) {
    // If no box with that object name exists, the model stays unchanged. Tab index 1 of
    // PageControl1 is taken as the BtnSwitch page. Exiting after the single flushed line ends the
    // child, and the parent reads only up to the first newline.
    return ui::RunProgram(argc, argv, [](ui::TForm1 &form) {
        if (auto *kind = form.findChild<QComboBox *>(QStringLiteral("ComboBox_MtrxKind")))
            kind->setEditText(QStringLiteral("128x128"));
        form.PageControl1->setCurrentIndex(1);
        QApplication::processEvents();
        form.repaint();
        const ui::PanelGeometry g = form.crosspointPage()->panelState().geometry;
        std::printf("shown %dx%d cells of %dx%d, VmRSS %s\n", g.columns, g.rows, g.cellWidth,
                    g.cellHeight, qPrintable(procStatus("VmRSS:").simplified()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

// Runs the child and returns its report line, or an error text.
QString wholeProgramMemory() {
    // The name files go in the child's working directory, and both XDG folders point into the
    // temporary directory, so the child starts with empty settings. The parent reads stdout until
    // a newline arrives or 10 s pass without data, then waits up to 10 s more for the child to
    // exit. Any line that does not start with "shown " returns the child's stderr instead.
    QTemporaryDir home;
    writeNames(home.filePath(QStringLiteral("PortName-In.txt")), "Input ", 129);
    writeNames(home.filePath(QStringLiteral("PortName-Out.txt")), "Output ", 128);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    child.start(QCoreApplication::applicationFilePath(), {});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(10000))
        line += child.readAllStandardOutput();
    child.waitForFinished(10000);
    if (!line.startsWith("shown "))
        return QStringLiteral("the program did not report (%1)")
            .arg(QString::fromLocal8Bit(child.readAllStandardError()));
    return QString::fromLatin1(line.trimmed());
}

} // namespace

int main(int argc, char *argv[]) {
    // Set before either QApplication is created. The child's environment is copied from
    // systemEnvironment after this, so it inherits the platform too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int rounds = 200;
    QString pngDir;
    const QStringList args = app.arguments();
    // Stopping at i + 1 < size ignores a flag given as the last argument. A non-numeric --rounds
    // value becomes max(1, 0) = 1, so timeRounds always gets at least one time.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--png"))
            pngDir = args.at(i + 1);
    }

    // The temporary directory and its two name files last until main returns.
    QTemporaryDir nameDir;
    const QString inFile = nameDir.filePath(QStringLiteral("PortName-In.txt"));
    const QString outFile = nameDir.filePath(QStringLiteral("PortName-Out.txt"));
    writeNames(inFile, "Input ", 129);
    writeNames(outFile, "Output ", 128);

    protocol::MatrixModel model;
    model.setDeviceId(QStringLiteral("A"));
    NullSink sink;
    settings::SystemData data;
    data.Language = 0;
    ui::CrosspointPage page(model, sink, data);
    page.resize(ui::CrosspointPage::kDesignSize);
    page.LoadPortNames(inFile, outFile);
    page.adjustStrips();
    // The routes are set before the model is applied, so the cold rebuild already draws them.
    // Output o takes input 129 - o: output 1 gets 128 and output 128 gets 1.
    for (int o = 1; o <= 128; ++o)
        model.setRoute(o, quint8(129 - o));
    // The first rebuild (run by the model's announcement) and paint also make the button
    // pictures and fill the glyph and backing-store caches.
    QElapsedTimer coldTimer;
    coldTimer.start();
    model.ApplyMtrxKind(QStringLiteral("128x128"));
    page.show();
    page.repaint();
    const double coldMs = coldTimer.nsecsElapsed() / 1e6;
    // Runs after the timer is read, so pending events from show() are not counted in coldMs.
    QApplication::processEvents();

    // Copied once. The later cellPoint calls rely on the page keeping this size.
    const ui::PanelGeometry g = page.panelState().geometry;
    out << "panel 128x128 with name files: cells " << g.cellWidth << "x" << g.cellHeight
        << ", grid " << g.gridWidth() << "x" << g.gridHeight() << ", labels "
        << page.portLabels().size() << ", surface " << page.Image_BS->width() << "x"
        << page.Image_BS->height() << "\n";

    out << QString::asprintf("first rebuild, show and paint (cold caches): %.3f ms\n", coldMs);
    const Figures build = timeRounds(rounds, [&] { page.BuildButtonPanel(); });
    out << QString::asprintf("BuildButtonPanel alone:              median %.3f ms, max %.3f ms\n",
                             build.medianMs, build.maxMs);
    // Repaints only the cell surface and the two label strips, so this figure can be compared with
    // the whole-page repaint below.
    const Figures full = timeRounds(rounds, [&] {
        page.BuildButtonPanel();
        page.Image_BS->repaint();
        page.Panel_Horz_PortLbl->repaint();
        page.Panel_Vert_PortLbl->repaint();
    });
    out << QString::asprintf("rebuild + painting the visible view: median %.3f ms, max %.3f ms\n",
                             full.medianMs, full.maxMs);
    const Figures whole = timeRounds(rounds, [&] {
        page.BuildButtonPanel();
        page.repaint();
    });
    out << QString::asprintf("rebuild + repainting the whole page: median %.3f ms, max %.3f ms\n",
                             whole.medianMs, whole.maxMs);
    // The counters are cleared so that exactly one rebuild and paint are counted. The result is
    // printed beside columns * rows, the total number of cells.
    page.Image_BS->resetPaintStats();
    page.BuildButtonPanel();
    page.Image_BS->repaint();
    out << "cells painted by a rebuild: " << page.Image_BS->paintStats().cellsPainted << " of "
        << g.columns * g.rows << "\n";

    // Hover: entering a cell, then moving within it.
    QApplication::processEvents();
    // Entering cell (5, 5) and flushing its events happens before the counters are reset. Only the
    // 21 later moves are counted; they shift up to 10 px across and 5 px down from the centre.
    page.Image_BSMouseMove(cellPoint(g, 5, 5));
    QApplication::processEvents();
    page.Image_BS->resetPaintStats();
    for (int dx = -10; dx <= 10; ++dx)
        page.Image_BSMouseMove(cellPoint(g, 5, 5) + QPoint(dx, dx / 2));
    QApplication::processEvents();
    const auto within = page.Image_BS->paintStats();
    out << "hover within one cell (21 moves): " << within.paintEvents << " paint events, "
        << within.cellsPainted << " cells, " << within.pixelsPainted << " pixels\n";

    page.Image_BS->resetPaintStats();
    // Moves one column right on the same row, so the counted repaint is the one for leaving one
    // cell and entering the next.
    page.Image_BSMouseMove(cellPoint(g, 6, 5));
    QApplication::processEvents();
    const auto enter = page.Image_BS->paintStats();
    out << "hover into the next cell: " << enter.paintEvents << " paint events, "
        << enter.cellsPainted << " cells, " << enter.pixelsPainted << " pixels\n";

    // Click: output 5 goes from input 5 (lit by a first click) to input 7, both in view.
    page.Image_BSMouseDown(Qt::LeftButton, cellPoint(g, 6, 5));
    // The move and its repaint are flushed before the reset, so only the second click's repaint is
    // counted. sink.last then holds the command from that click.
    page.Image_BSMouseMove(cellPoint(g, 8, 5));
    QApplication::processEvents();
    page.Image_BS->resetPaintStats();
    page.Image_BSMouseDown(Qt::LeftButton, cellPoint(g, 8, 5));
    QApplication::processEvents();
    const auto click = page.Image_BS->paintStats();
    // The pixel size printed for one cell is (cellWidth - 1) * (cellHeight - 1); for example, a 30
    // x 20 cell gives 29 * 19 = 551.
    out << "click (" << sink.last << "): " << click.paintEvents << " paint events, "
        << click.cellsPainted << " cells, " << click.pixelsPainted << " pixels (a cell is "
        << (g.cellWidth - 1) * (g.cellHeight - 1) << ")\n";

    // Pan to the far corner and paint there, so the memory figure covers a scrolled view.
    page.Image_OutlineMouseDown(Qt::LeftButton, QPoint(39, 19));
    // Repaints after the pan, so the memory figure includes painting the scrolled view.
    page.repaint();
    QApplication::processEvents();
    // VmRSS is this process's current resident memory and VmHWM its peak so far, both read before
    // the resize test below.
    out << "resident memory with the panel shown: VmRSS " << procStatus("VmRSS:") << ", peak VmHWM "
        << procStatus("VmHWM:") << "\n";
    // Blocks while the child runs, for up to about 20 s when the child does not report.
    out << "whole program, 128x128 with name files, BtnSwitch shown: " << wholeProgramMemory()
        << "\n";

    {
        // The window's resize rule on a panel whose cells change size with the window: each
        // rebuild also draws the button pictures at the new size.
        protocol::MatrixModel small;
        // Uses its own model, settings and page but shares sink, so the 128 x 128 page above is
        // not resized.
        settings::SystemData smallData;
        smallData.Language = 0;
        ui::CrosspointPage resized(small, sink, smallData);
        resized.resize(ui::CrosspointPage::kDesignSize);
        resized.adjustStrips();
        small.ApplyMtrxKind(QStringLiteral("AV-16x16"));
        resized.show();
        QApplication::processEvents();
        int step = 0;
        const Figures resize = timeRounds(rounds, [&] {
            ++step;
            // Grows the page by step % 40 and step % 30 pixels. Step 1 adds (1, 1) and step 41
            // adds (1, 11), so the same size comes back only after 120 rounds.
            resized.resize(ui::CrosspointPage::kDesignSize + QSize(step % 40, step % 30));
            resized.adjustStrips();
            resized.BuildButtonPanel();
            resized.repaint();
        });
        out << QString::asprintf(
            "16x16 resize + rebuild + repaint (new cell size each time): median %.3f ms, max "
            "%.3f ms\n",
            resize.medianMs, resize.maxMs);
    }

    // The PNGs are rendered only when --png is given. mkpath also creates any missing parent
    // folders.
    if (!pngDir.isEmpty()) {
        QDir().mkpath(pngDir);
        renderPage(pngDir, QStringLiteral("VGA-4x2"), false, QStringLiteral("crosspoint_4x2.png"));
        renderPage(pngDir, QStringLiteral("AV-16x16"), false,
                   QStringLiteral("crosspoint_16x16.png"));
        renderPage(pngDir, QStringLiteral("AV-32x32"), true,
                   QStringLiteral("crosspoint_32x32_names.png"));
        out << "pages rendered into " << pngDir << "\n";
    }
    return 0;
}
