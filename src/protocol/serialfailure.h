#pragma once

#include <QSerialPort>
#include <QString>

namespace protocol {

/// Why a serial port did not open, as far as the operator can act on it.
enum class SerialFailure {
    None,             ///< nothing failed
    PermissionDenied, ///< the user may not read and write the device
    NoSuchDevice,     ///< nothing is there (adapter unplugged, wrong name, no hardware behind it)
    Busy,             ///< another program holds the port
    NotSerial,        ///< the path is not a serial device
    Other,            ///< anything else: the system's own words tell
};

/// What is known of a failed opening: the driver's error and what the device node allows.
struct SerialOpenFacts {
    QSerialPort::SerialPortError error = QSerialPort::UnknownError;
    bool exists = true;     ///< the device path exists
    bool accessible = true; ///< this user may read and write it
};

/// The reason of a failed opening. A permission error on a device the user may read and write
/// means another program holds it (its lock or its exclusive open); on one the user may not, the
/// permission is missing.
SerialFailure ClassifySerialFailure(const SerialOpenFacts &facts);

/// A failed opening as the serial component reports it.
struct SerialOpenError {
    SerialFailure kind = SerialFailure::None;
    QString devicePath; ///< what was opened: the COM name's device, or the name itself
    QString systemText; ///< the system's own words
};

/// Whether the reason of a permission error tells how to join the group of serial devices
/// ("dialout", as Linux distributions name it).
#ifdef Q_OS_LINUX
inline constexpr bool kDialoutHint = true;
#else
inline constexpr bool kDialoutHint = false;
#endif

/// The reason and what to do about it, in `language` (English outside 0..2).
QString SerialFailureReason(int language, const SerialOpenError &error,
                            bool dialoutHint = kDialoutHint);

/// The message of a port that did not open: the language table's "Can't open Comm Port: " and
/// the port name, the device path when it is not the name itself, then the reason.
QString CommOpenFailureMessage(int language, const QString &portName, const SerialOpenError &error,
                               bool dialoutHint = kDialoutHint);

} // namespace protocol
