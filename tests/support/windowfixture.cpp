/*
 * Wires the main window to fakes and an optional simulated switcher. SwitcherTcpClient passes what
 * the window sends over TCP to the simulator. WindowFixture builds settings over a memory store,
 * moves the working directory into a temporary folder and creates the window over the fakes. The
 * destructor removes the window, clears the simulator hooks and restores the directory.
 */
#include "windowfixture.h"

#include "protocol/relayserver.h"
#include "session/matrixsession.h"
#include "session/readback.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>

namespace testsupport {

qint64 SwitcherTcpClient::SendBuf(const QByteArray &bytes) {
    const qint64 sent = FakeTcpClient::SendBuf(bytes);
    // Only a buffer sent whole reaches the simulator.
    if (sent == bytes.size() && switcher)
        switcher->feed(bytes); // a plain command: the server answers nothing
    return sent;
}

void SwitcherTcpClient::Exchange(const QString &host, quint16 port, const QByteArray &bytes,
                                 int msecs, ExchangeDone done) {
    if (!switcher) {
        FakeTcpClient::Exchange(host, port, bytes, msecs, std::move(done));
        return;
    }
    // Delivered only when the connection opens and the whole buffer goes out; otherwise the answer
    // is empty.
    const bool delivered = Connect(host, port) && FakeTcpClient::SendBuf(bytes) == bytes.size();
    Disconnect();
    const QByteArray answer = delivered ? switcher->feed(bytes) : QByteArray();
    // Queued, so `done` runs on a later turn of the event loop, after Exchange has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done = std::move(done), delivered, answer] { done(delivered, answer); },
        Qt::QueuedConnection);
}

WindowFixture::WindowFixture() : m_previousDir(QDir::currentPath()) {
    auto memory = std::make_unique<MemoryValueStore>();
    // The pointer is taken before Settings takes ownership, so tests can inspect the store.
    store = memory.get();
    settings = std::make_unique<settings::Settings>(std::move(memory),
                                                    dir.filePath(QStringLiteral("vududoro")));
    QDir::setCurrent(dir.path());
}

WindowFixture::~WindowFixture() {
    // The window goes first, while the port and client still point at the simulator.
    form.reset();
    comm.onWrite = nullptr;
    tcp.switcher = nullptr;
    QDir::setCurrent(m_previousDir);
}

ui::TForm1 &WindowFixture::create(const QStringList &arguments) {
    form = std::make_unique<ui::TForm1>(*settings, comm, tcp, boxes, arguments, nullptr,
                                        useFakeTimers ? &timers : nullptr);
    form->setUserDataFolder(dir.filePath(QStringLiteral("userdata")));
    form->setMqttPasswordPath(dir.filePath(QStringLiteral("mqtt-password")));
    form->setSerialDeviceLister(devices);
    // The relay listens on the loopback address only, on a free port.
    form->session().relay().setListenAddress(QHostAddress::LocalHost);
    // Port 0 lets the system choose a free port.
    form->session().relay().setPort(0);
    form->FormCreate();
    return *form;
}

simulator::SwitcherSimulator &WindowFixture::attachSwitcher(const QString &model, QChar address) {
    switcher = std::make_unique<simulator::SwitcherSimulator>(model, address);
    tcp.switcher = switcher.get();
    // The fake port calls this on the writing thread, inside the write: the answer is delivered
    // from the event loop of the port's thread, after the write has returned.
    comm.onWrite = [this](const QByteArray &bytes) {
        const QByteArray answer = switcher->feed(bytes);
        // An empty answer queues nothing.
        if (!answer.isEmpty()) {
            QMetaObject::invokeMethod(
                &comm, [this, answer] { comm.feed(answer); }, Qt::QueuedConnection);
        }
    };
    return *switcher;
}

void WindowFixture::settle() {
    QCoreApplication::processEvents();
    // Advancing by the coalescing wait fires the read-back; the second pass reads the answers it
    // brings.
    if (useFakeTimers)
        timers.advance(session::ReadBack::kCoalesceMs);
    QCoreApplication::processEvents();
}

} // namespace testsupport
