#pragma once

#include "fakeserialport.h"
#include "faketcpclient.h"
#include "memoryvaluestore.h"
#include "recordingmessageboxes.h"
#include "settings/settings.h"
#include "ui/mainwindow.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

/// The main window over fakes: an in-memory settings store (first run unless a test sets
/// fields of `data()` before create()), a fake serial port and TCP client, recording message
/// boxes, and a private folder that is the program's folder and the working directory.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    settings::SystemData &data() { return settings->data(); }
    /// Builds the window and runs its start sequence with `arguments`.
    ui::TForm1 &create(const QStringList &arguments = {});
    /// The path of `name` in the private folder.
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    MemoryValueStore *store = nullptr; // owned by settings
    std::unique_ptr<settings::Settings> settings;
    FakeSerialPort comm;
    FakeTcpClient tcp;
    RecordingMessageBoxes boxes;
    std::unique_ptr<ui::TForm1> form;

private:
    QString m_previousDir;
};

} // namespace testsupport
