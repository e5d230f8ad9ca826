#pragma once

#include <QString>
#include <QStringList>

namespace settings {
class ValueStore;
}

namespace protocol {

/// Where the port names "COM1".."COM8" lead. On Windows they are used as they are; elsewhere each
/// maps to a device path (default /dev/ttyS0../dev/ttyS7), kept per user beside the settings.
class ComPortMap {
public:
    static constexpr int kPorts = 8;

    ComPortMap();

    /// The device path of "COMn" (n 1..8, case-insensitive); any other name is used as it is.
    QString devicePath(const QString &commName) const;
    /// The mapping of port n (1..8); empty for another n.
    QString device(int n) const;
    /// Sets the mapping of port n (1..8) to `path` without its surrounding blanks; false for
    /// another n, an empty path or one that holds a control character (a line break would split
    /// the stored line and map a port the user never mapped).
    bool setDevice(int n, const QString &path);
    /// True when `path` holds a control character (codes 0..31, 127..159).
    static bool hasControlCharacter(const QString &path);

    /// The port number n of "COMn" (1..8), or 0 when `name` is not such a name.
    static int comNumber(const QString &name);

    /// One line "COMn=path" per port, for the store.
    QString toText() const;
    /// Reads lines "COMn=path"; unknown or malformed lines are skipped, missing ports keep their
    /// defaults.
    static ComPortMap fromText(const QString &text);

    /// The mapping kept in `store` (defaults when nothing readable is stored).
    static ComPortMap load(settings::ValueStore &store);
    /// Stores the mapping; false when the store cannot be written.
    bool save(settings::ValueStore &store) const;
    /// load() and save() with the current user's store.
    static ComPortMap loadUser();
    bool saveUser() const;

private:
    QStringList m_devices;
};

} // namespace protocol
