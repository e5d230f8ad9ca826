// Renders every page of the window in each language to PNG files without a display:
//     screenshots [OUTPUT_DIR]     (default docs/screenshots)
// Files: <lang>-<page>.png for the five pages, <lang>-control-kinds.png with the groups of
// command kinds 1 to 6 side by side,
// <lang>-btnswitch-<model>.png for the crosspoint page at 4x2, 16x16, 32x32 and 128x128 with
// port names, <lang>-btnswitch-hover.png with the hover frame on a lit and on an unlit button,
// <lang>-btnswitch-locks-take.png with two locked outputs and two crosspoints armed in take mode,
// <lang>-btnswitch-128x128-locks.png with locked outputs on the smallest cells,
// <lang>-btnswitch-128x128-scroll.png scrolled into a 128 x 128 panel (scroll bars, the map's
// region, markers for sources out of view, an audio breakaway),
// <lang>-btnswitch-128x128-fit.png with that panel zoomed to fit (the whole grid in view),
// <lang>-btnswitch-keyboard-take.png with two crosspoints armed and the keyboard focus on Take,
// <lang>-small-<page>.png for the window smaller than its pages (Control and Preset),
// <lang>-setup-devices.png for the Setup page in serial mode with the serial devices present,
// <lang>-banner-link-lost.png and <lang>-banner-port-denied.png for the banner of a serial port
// that went away and of one this user may not open.
#include "protocol/commandsink.h"
#include "protocol/comportmap.h"
#include "protocol/matrixmodel.h"
#include "protocol/serialdevices.h"
#include "protocol/serialport.h"
#include "protocol/tcpclient.h"
#include "router/outputlocks.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "settings/langtext.h"
#include "settings/settings.h"
#include "ui/controlpage.h"
#include "ui/crosspointpage.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"
#include "ui/messageboxes.h"
#include "ui/setuppage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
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

// A port that opens until told otherwise, for the serial-mode pictures.
class ShotSerialPort : public protocol::SerialPort {
public:
    void StopComm() override { m_open = false; }
    void setCommName(const QString &) override {}
    void setBaudRate(quint32) override {}
    int StartComm() override {
        m_open = error.kind == protocol::SerialFailure::None;
        return m_open ? 1 : -1;
    }
    bool WriteCommData(const QByteArray &bytes) override { return m_open && !bytes.isEmpty(); }
    bool isOpen() const override { return m_open; }
    protocol::SerialOpenError lastOpenError() const override { return error; }
    void lose() {
        m_open = false;
        emit portLost(QStringLiteral("the serial device went away"));
    }

    protocol::SerialOpenError error;

private:
    bool m_open = false;
};

// The devices of a typical desk: an FTDI adapter, a USB modem and a built-in port.
const QString kFtdiById =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

class ShotDevices : public protocol::SerialDeviceLister {
public:
    QList<protocol::SerialDevice> devices() const override {
        return {{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), {}, {}, {}},
                {QStringLiteral("ttyACM0"),
                 QStringLiteral("/dev/ttyACM0"),
                 {},
                 QStringLiteral("USB modem"),
                 {}},
                {QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), kFtdiById,
                 QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI")}};
    }
};

// A matrix control server that takes every command: the window's link stays up, so its panel
// is shown as in use, not dimmed.
class AcceptingTcpClient : public protocol::TcpClient {
public:
    bool Connect(const QString &, quint16) override { return true; }
    qint64 SendBuf(const QByteArray &bytes) override { return bytes.size(); }
    void Disconnect() override {}
};

class NullSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &, bool) override {}
};

class PrintingBoxes : public ui::MessageBoxes {
public:
    void showMessage(QWidget *, const QString &caption, const QString &text) override {
        std::fprintf(stderr, "message box: %s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool askYesNo(QWidget *, const QString &, const QString &, Answer) override { return false; }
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
        // Each language from a first run: what the window of the language before stored (its
        // last size and model, saved while it ran) must not show in this one's pictures.
        qputenv("XDG_CONFIG_HOME",
                home.filePath(QStringLiteral("config-%1").arg(language)).toLocal8Bit());
        settings::Settings settings;
        settings.data().Language = static_cast<qint8>(language);
        NullSerialPort comm;
        AcceptingTcpClient tcp;
        PrintingBoxes boxes;
        ShotDevices devices;
        ui::TForm1 form(settings, comm, tcp, boxes, {});
        form.setSerialDeviceLister(devices);
        form.FormCreate();
        const QString prefix = QDir(outDir).filePath(QString::fromLatin1(kLanguages[language]));

        // The Control page with a composed command, as the operator sees it at work.
        form.controlPage()->ListBox_CmdType->setCurrentRow(0);
        for (int page = 0; page < ui::TForm1::kPageCount; ++page) {
            form.PageControl1->setCurrentIndex(page);
            ok &= save(form, prefix + QLatin1Char('-') + QString::fromLatin1(kPages[page]) +
                                 QStringLiteral(".png"));
        }
        // The lower left of the Control page for each further kind, side by side.
        form.PageControl1->setCurrentIndex(0);
        const QRect groupArea(0, 150, 340, 270);
        QImage sheet(groupArea.width() * 6, groupArea.height(), QImage::Format_RGB32);
        {
            QPainter painter(&sheet);
            for (int kind = 1; kind < ui::ControlPage::kKindCount; ++kind) {
                form.controlPage()->ListBox_CmdType->setCurrentRow(kind);
                QApplication::processEvents();
                painter.drawPixmap((kind - 1) * groupArea.width(), 0,
                                   form.controlPage()->grab(groupArea));
            }
        }
        const QString sheetPath = prefix + QStringLiteral("-control-kinds.png");
        const bool sheetOk = sheet.save(sheetPath);
        std::printf("%s %s\n", sheetOk ? "wrote" : "FAILED", qPrintable(sheetPath));
        ok &= sheetOk;
        form.PageControl1->setCurrentIndex(1);
        for (const char *model : {"VGA-4x2", "AV-16x16", "RGB32x32", "AV-128x128"}) {
            form.setupPage()->ComboBox_MtrxKind->setEditText(QString::fromLatin1(model));
            ok &= save(
                form,
                prefix +
                    QStringLiteral("-btnswitch-%1.png").arg(QString::fromLatin1(model).toLower()));
        }
        // The hover frame on a lit button (output 3 takes input 2), then beside it on unlit ones.
        form.setupPage()->ComboBox_MtrxKind->setEditText(QStringLiteral("AV-8x8"));
        {
            ui::CrosspointPage *panel = form.crosspointPage();
            protocol::MatrixModel &model = form.session().model();
            model.setRoute(3, 2);
            model.setRoute(8 + 3, 2);
            model.notifyRouteStateChanged();
            const ui::PanelGeometry &g = panel->panelState().geometry;
            const auto centre = [&g](int col, int row) {
                return QPoint((col - 1) * g.pitchX() + g.cellWidth / 2,
                              (row - 1) * g.pitchY() + g.cellHeight / 2);
            };
            panel->Image_BSMouseMove(centre(3, 3));
            ok &= save(form, prefix + QStringLiteral("-btnswitch-hover.png"));
            panel->Image_BSMouseMove(centre(4, 3));
            ok &= save(form, prefix + QStringLiteral("-btnswitch-hover-unlit.png"));
            // Locks and take mode: outputs 2 and 5 locked, 1 <- 4 and 6 <- 7 armed.
            router::OutputLocks &locks = form.session().locks();
            locks.lock(2, router::OutputLocks::kStation);
            locks.lock(5, router::OutputLocks::kStation);
            router::TakeMode &take = form.session().takeMode();
            take.setEnabled(true);
            take.arm(4, 1);
            take.arm(7, 6);
            panel->Image_BSMouseMove(centre(5, 5));
            ok &= save(form, prefix + QStringLiteral("-btnswitch-locks-take.png"));
            // The same by keyboard: the focus on Take, which stands out while something is armed.
            form.show();
            form.activateWindow();
            QApplication::setActiveWindow(&form);
            panel->Image_BSMouseLeave();
            panel->Button_BS_Take->setFocus(Qt::TabFocusReason);
            ok &= save(form, prefix + QStringLiteral("-btnswitch-keyboard-take.png"));
            take.setEnabled(false);
            locks.unlock(2, router::OutputLocks::kStation);
            locks.unlock(5, router::OutputLocks::kStation);
        }
        // Deep inside a 128 x 128 panel with port names: scroll bars, the map's region, markers
        // where an output's source lies out of view, and one output's audio gone elsewhere.
        form.setupPage()->ComboBox_MtrxKind->setEditText(QStringLiteral("AV-128x128"));
        {
            ui::CrosspointPage *panel = form.crosspointPage();
            protocol::MatrixModel &model = form.session().model();
            for (int o = 1; o <= 128; ++o) {
                const int input = (o * 37) % 129;
                model.setRoute(o, quint8(input));
                model.setRoute(128 + o, quint8(input));
            }
            model.setRoute(28, 24);
            model.setRoute(128 + 28, 26); // audio breakaway on output 28
            model.notifyRouteStateChanged();
            panel->scrollTo(-20 * panel->panelState().geometry.pitchX(),
                            -24 * panel->panelState().geometry.pitchY());
            const ui::PanelGeometry &g = panel->panelState().geometry;
            const QPoint cell((24 - g.horzOrigin) * g.pitchX() + g.cellWidth / 2,
                              (28 - g.vertOrigin) * g.pitchY() + g.cellHeight / 2);
            panel->Image_BSMouseMove(cell);
            ok &= save(form, prefix + QStringLiteral("-btnswitch-128x128-scroll.png"));
            // Zoomed to fit: the whole 128 x 128 grid in view on tiny cells, labels thinned out.
            panel->Image_BSMouseLeave();
            panel->zoomToFit();
            ok &= save(form, prefix + QStringLiteral("-btnswitch-128x128-fit.png"));
        }
        // Smaller than the pages: the pages scroll, the language box keeps off the tabs.
        form.resize(560, 360);
        for (int page : {0, 2}) {
            form.PageControl1->setCurrentIndex(page);
            ok &= save(form,
                       prefix +
                           QStringLiteral("-small-%1.png").arg(QString::fromLatin1(kPages[page])));
        }
        form.hide();

        // Serial mode: COM3 leads to the FTDI adapter, open at 9600 bit/s.
        {
            settings::Settings serial;
            settings::SystemData &d = serial.data();
            d.Language = static_cast<qint8>(language);
            d.UseRS232 = true;
            d.ComPortIndex = 2;
            d.BaudRateIndex = 1;
            d.ActivePage = 3;
            d.WinLeft = d.WinTop = 100;
            d.WinWidth = 800;
            d.WinHeight = 600;
            protocol::ComPortMap map;
            map.setDevice(3, kFtdiById);
            map.save(serial.store());
            ShotSerialPort port;
            ui::TForm1 window(serial, port, tcp, boxes, {});
            window.setSerialDeviceLister(devices);
            window.FormCreate();
            window.setupPage();
            ok &= save(window, prefix + QStringLiteral("-setup-devices.png"));
            // The adapter pulled out, seen from the Control page.
            window.PageControl1->setCurrentIndex(0);
            port.lose();
            QApplication::processEvents(); // the banner's text takes its height first
            ok &= save(window, prefix + QStringLiteral("-banner-link-lost.png"));
            // Put back, but this user may not open it.
            port.error = {protocol::SerialFailure::PermissionDenied, kFtdiById,
                          QStringLiteral("Permission denied")};
            window.OpenComm();
            QApplication::processEvents();
            ok &= save(window, prefix + QStringLiteral("-banner-port-denied.png"));
            window.hide();
        }

        // A 128 x 128 panel without port names: numbers only, on the smallest cells.
        {
            protocol::MatrixModel model;
            NullSink sink;
            ui::CrosspointPage page(model, sink, settings.data());
            page.resize(ui::CrosspointPage::kDesignSize);
            page.adjustStrips();
            ui::SetFace(&page, settings::LangFont(language));
            model.ApplyMtrxKind(QStringLiteral("128x128"));
            ok &= save(page, prefix + QStringLiteral("-btnswitch-128x128-numbers.png"));
            // Locked outputs side by side and apart, also where only every second label shows.
            router::OutputLocks locks;
            for (int output : {1, 5, 6, 7, 12})
                locks.lock(output, router::OutputLocks::kStation);
            page.attachRouter(&locks, nullptr);
            ok &= save(page, prefix + QStringLiteral("-btnswitch-128x128-locks.png"));
        }
    }
    return ok ? 0 : 1;
}
