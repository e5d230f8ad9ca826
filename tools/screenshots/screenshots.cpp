// Renders every page of the window in each language to PNG files without a display:
//     screenshots [OUTPUT_DIR]     (default docs/screenshots)
// Files: <lang>-<page>.png for the five pages, <lang>-control-kind<k>.png for each command kind,
// <lang>-btnswitch-<model>.png for the crosspoint page at 4x2, 16x16 and 32x32 with port names.
#include "protocol/serialport.h"
#include "protocol/tcpclient.h"
#include "settings/settings.h"
#include "ui/controlpage.h"
#include "ui/mainwindow.h"
#include "ui/messageboxes.h"
#include "ui/setuppage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class NullSerialPort : public protocol::SerialPort {
public:
    void StopComm() override {}
    void setCommName(const QString &) override {}
    void setBaudRate(quint32) override {}
    int StartComm() override { return -1; }
    bool WriteCommData(const QByteArray &) override { return false; }
    bool isOpen() const override { return false; }
};

class NullTcpClient : public protocol::TcpClient {
public:
    bool Connect(const QString &, quint16) override { return false; }
    qint64 SendBuf(const QByteArray &) override { return -1; }
    void Disconnect() override {}
};

class PrintingBoxes : public ui::MessageBoxes {
public:
    void showMessage(QWidget *, const QString &caption, const QString &text) override {
        std::fprintf(stderr, "message box: %s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
};

const char *const kLanguages[] = {"en", "zh-hans", "zh-hant"};
const char *const kPages[] = {"control", "btnswitch", "preset", "setup", "about"};

/// Port-name files as an operator writes them: UTF-8 with a byte-order mark, a comment line,
/// English and Chinese names; the last ports stay unnamed and show their numbers.
void writePortNames() {
    QByteArray in = "\xEF\xBB\xBF// inputs from 0\n";
    in += QStringLiteral("无信号\nCamera 1\n会议室 2\nDVD 3\n").toUtf8();
    for (int i = 4; i <= 24; ++i)
        in += "In " + QByteArray::number(i) + "\n";
    QByteArray out = "\xEF\xBB\xBF";
    out += QStringLiteral("Projector\n大屏幕\n").toUtf8();
    for (int i = 3; i <= 24; ++i)
        out += "Out " + QByteArray::number(i) + "\n";
    QFile inFile(QStringLiteral("PortName-In.txt"));
    QFile outFile(QStringLiteral("PortName-Out.txt"));
    if (inFile.open(QIODevice::WriteOnly))
        inFile.write(in);
    if (outFile.open(QIODevice::WriteOnly))
        outFile.write(out);
}

bool save(QWidget &window, const QString &path) {
    QApplication::processEvents();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private settings store: the shots show the first-run state, whatever this user stored.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());

    QApplication app(argc, argv);
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(outDir);
    // No preset file of the caller's folder in the pictures; port names of our own.
    QDir::setCurrent(home.path());
    writePortNames();

    bool ok = true;
    for (int language = 0; language < 3; ++language) {
        settings::Settings settings;
        settings.data().Language = static_cast<qint8>(language);
        NullSerialPort comm;
        NullTcpClient tcp;
        PrintingBoxes boxes;
        ui::TForm1 form(settings, comm, tcp, boxes, {});
        form.FormCreate();
        const QString prefix = QDir(outDir).filePath(QString::fromLatin1(kLanguages[language]));

        // The Control page with a composed command, as the operator sees it at work.
        form.controlPage()->ListBox_CmdType->setCurrentRow(0);
        for (int page = 0; page < ui::TForm1::kPageCount; ++page) {
            form.PageControl1->setCurrentIndex(page);
            ok &= save(form, prefix + QLatin1Char('-') + QString::fromLatin1(kPages[page]) +
                                 QStringLiteral(".png"));
        }
        form.PageControl1->setCurrentIndex(0);
        for (int kind = 1; kind < ui::ControlPage::kKindCount; ++kind) {
            form.controlPage()->ListBox_CmdType->setCurrentRow(kind);
            ok &= save(form, prefix + QStringLiteral("-control-kind%1.png").arg(kind));
        }
        form.PageControl1->setCurrentIndex(1);
        for (const char *model : {"VGA-4x2", "AV-16x16", "RGB32x32"}) {
            form.setupPage()->ComboBox_MtrxKind->setEditText(QString::fromLatin1(model));
            ok &= save(
                form,
                prefix +
                    QStringLiteral("-btnswitch-%1.png").arg(QString::fromLatin1(model).toLower()));
        }
        form.hide();
    }
    return ok ? 0 : 1;
}
