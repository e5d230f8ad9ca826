#pragma once

#include <QList>
#include <QString>

namespace protocol {

/// One serial device present on the machine, as the Setup page lists it.
struct SerialDevice {
    QString portName;       ///< "ttyUSB0", "COM5"
    QString systemLocation; ///< "/dev/ttyUSB0"
    QString byIdPath;       ///< "/dev/serial/by-id/usb-FTDI_..."; empty when the system names none
    QString description;    ///< "FT232R USB UART"
    QString manufacturer;   ///< "FTDI"

    /// The path a COM name is mapped to when this device is chosen: the by-id path when there is
    /// one (it stays the same when the adapter is plugged into another socket), else the system
    /// location.
    QString mapPath() const { return byIdPath.isEmpty() ? systemLocation : byIdPath; }
    /// True when `path` names this device (its by-id path or its system location).
    bool isNamedBy(const QString &path) const {
        return !path.isEmpty() && (path == byIdPath || path == systemLocation);
    }
    bool operator==(const SerialDevice &) const = default;
};

/// Where a device is listed: adapters named by their identity first, then the devices the system
/// describes, then plain built-in ports.
enum class SerialDeviceGroup { ById = 0, Described = 1, Plain = 2 };

SerialDeviceGroup GroupOf(const SerialDevice &device);

/// The list as shown: by group, then by name in natural order ("ttyS2" before "ttyS10"); a device
/// listed twice (same system location) appears once, with its by-id path when either had one.
QList<SerialDevice> OrderSerialDevices(QList<SerialDevice> devices);

/// What serial devices are present now.
class SerialDeviceLister {
public:
    virtual ~SerialDeviceLister() = default;
    virtual QList<SerialDevice> devices() const = 0;
};

/// The devices QSerialPortInfo finds, with their names under `byIdFolder` (symbolic links to the
/// devices, as udev makes them in /dev/serial/by-id).
class QtSerialDeviceLister : public SerialDeviceLister {
public:
    explicit QtSerialDeviceLister(QString byIdFolder = QStringLiteral("/dev/serial/by-id"))
        : m_byIdFolder(std::move(byIdFolder)) {}
    QList<SerialDevice> devices() const override;

private:
    QString m_byIdFolder;
};

} // namespace protocol
