#include "program.h"

#include "mainwindow.h"
#include "messageboxes.h"
#include "protocol/qtserialport.h"
#include "protocol/qttcpclient.h"
#include "settings/settings.h"

#include <QApplication>
#include <QTimer>

namespace ui {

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
    form.FormCreate();
    if (afterStart)
        QTimer::singleShot(0, &form, [&form, &afterStart] { afterStart(form); });
    return app.exec();
}

} // namespace ui
