// The yardstick of the start-up benchmark: a bare Qt window of the program's size with five tabs,
// a status bar and 160 ordinary controls (labels, buttons, fields, spin boxes, lists, check boxes,
// options, group boxes), nothing behind them. Shown and painted, it prints "shown KIB", KIB being
// the peak resident memory so far, and ends.
//     bench_bare_window          (bench_startup runs it beside the real program)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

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

constexpr int kTabs = 5;
constexpr int kControlsPerTab = 32; // 160 in all
constexpr int kKinds = 8;

QWidget *control(int kind, int n, QWidget *parent) {
    const QString text = QStringLiteral("Control %1").arg(n);
    switch (kind) {
    case 0:
        return new QLabel(text, parent);
    case 1:
        return new QPushButton(text, parent);
    case 2:
        return new QLineEdit(text, parent);
    case 3: {
        auto *spin = new QSpinBox(parent);
        spin->setRange(0, 128);
        return spin;
    }
    case 4: {
        auto *combo = new QComboBox(parent);
        combo->addItems({text, QStringLiteral("One"), QStringLiteral("Two")});
        return combo;
    }
    case 5:
        return new QCheckBox(text, parent);
    case 6:
        return new QRadioButton(text, parent);
    default:
        return new QGroupBox(text, parent);
    }
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(782, 520);
    auto *tabs = new QTabWidget(&window);
    int n = 0;
    for (int t = 0; t < kTabs; ++t) {
        auto *page = new QWidget;
        for (int i = 0; i < kControlsPerTab; ++i, ++n) {
            QWidget *w = control(n % kKinds, n, page);
            w->setGeometry(8 + (i % 4) * 170, 8 + (i / 4) * 50, 160, i % 8 == 7 ? 44 : 24);
        }
        tabs->addTab(page, QStringLiteral("Page %1").arg(t + 1));
    }
    window.setCentralWidget(tabs);
    window.setStatusBar(new QStatusBar(&window));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.repaint();
        std::printf("shown %ld\n", peakResidentKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
