#pragma once

#include "fakeserialdevices.h"
#include "fakeserialport.h"
#include "faketcpclient.h"
#include "faketimers.h"
#include "memoryvaluestore.h"
#include "recordingmessageboxes.h"
#include "settings/settings.h"
#include "simulator/switchersimulator.h"
#include "ui/mainwindow.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

/// The fake TCP client of the window: without a switcher it behaves as FakeTcpClient; with one
/// (WindowFixture::attachSwitcher) every delivered command reaches it, and a query's answer comes
/// back on the next turn of the event loop, as a server's would.
class SwitcherTcpClient : public FakeTcpClient {
public:
    qint64 SendBuf(const QByteArray &bytes) override;
    void Exchange(const QString &host, quint16 port, const QByteArray &bytes, int msecs,
                  ExchangeDone done) override;

    simulator::SwitcherSimulator *switcher = nullptr;
};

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

    /// Puts a simulated switcher behind the fake serial port and the fake server: what the
    /// window writes or delivers reaches it, and its answers are received on the next turn of
    /// the event loop (the write is over before its answer is read, as on a real line).
    simulator::SwitcherSimulator &attachSwitcher(const QString &model, QChar address);
    /// Lets pending work finish: answers on their way are read, the read-back's coalescing wait
    /// passes (with fake timers) and the answers that brings are read too.
    void settle();

    QTemporaryDir dir;
    MemoryValueStore *store = nullptr; // owned by settings
    std::unique_ptr<settings::Settings> settings;
    FakeSerialPort comm;
    /// The serial devices the Setup page lists (none unless a test adds some).
    FakeSerialDeviceLister devices;
    SwitcherTcpClient tcp;
    RecordingMessageBoxes boxes;
    /// The session's timers when `useFakeTimers` is set before create(); Qt's otherwise.
    FakeTimers timers;
    bool useFakeTimers = false;
    std::unique_ptr<simulator::SwitcherSimulator> switcher;
    std::unique_ptr<ui::TForm1> form;

private:
    QString m_previousDir;
};

} // namespace testsupport
