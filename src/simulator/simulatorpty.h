#pragma once

#include "switchersimulator.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace simulator {

/// The switcher simulator behind a new pseudo-terminal: a program opens devicePath() as its
/// serial port and talks to the simulator. Unix only; start() fails elsewhere.
class SimulatorPty : public QObject {
    Q_OBJECT
public:
    explicit SimulatorPty(const QString &model = QStringLiteral("VGA-8x4"),
                          QChar address = QLatin1Char('A'), QObject *parent = nullptr);
    ~SimulatorPty() override;

    /// Creates the pseudo-terminal (raw line settings); false with errorString() on failure.
    bool start();
    /// The device path of the port side ("/dev/pts/N"); empty before start().
    QString devicePath() const { return m_devicePath; }
    QString errorString() const { return m_error; }
    bool isRunning() const { return m_master >= 0; }

    /// Sends bytes to the port side as if the switcher spoke them.
    void inject(const QByteArray &bytes);
    /// Pulls the plug: closes the pseudo-terminal, as when a USB adapter is removed.
    void unplug();

    SwitcherSimulator &simulator() { return m_sim; }

signals:
    /// Bytes that arrived from the port side.
    void bytesReceived(const QByteArray &bytes);
    /// Bytes the simulator answered.
    void bytesSent(const QByteArray &bytes);

private:
    void onReadable();
    void onWritable();
    void writeOut(const QByteArray &bytes);

    SwitcherSimulator m_sim;
    int m_master = -1;
    int m_slave = -1;
    QString m_devicePath;
    QString m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_outQueue;
};

} // namespace simulator
