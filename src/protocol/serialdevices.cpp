/*
 * Lists the serial ports Qt reports and gives each the path of the entry in the by-id folder that
 * resolves to its device node. OrderSerialDevices then merges entries that share a system location
 * and sorts the result. Entries are ordered first by the numeric value of the group GroupOf picks,
 * then by naturalCompare on the shown name (the by-id path, else the system location).
 */
#include "serialdevices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <algorithm>

namespace protocol {

namespace {

// Natural order: runs of digits compare by their value ("ttyS2" before "ttyS10"), the rest
// without regard to case.
int naturalCompare(const QString &a, const QString &b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Both sides start a digit run: the runs are compared as numbers. For "ttyS2" against
        // "ttyS10" the runs are "2" and "10", so the result is -1.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const qsizetype si = i;
            const qsizetype sj = j;
            while (i < a.size() && a.at(i).isDigit())
                ++i;
            while (j < b.size() && b.at(j).isDigit())
                ++j;
            // Compare the values digit by digit, leading zeros aside, so any length works.
            QStringView da = QStringView(a).sliced(si, i - si);
            QStringView db = QStringView(b).sliced(sj, j - sj);
            // At least one digit is kept, so "007" and "7" reduce to "7" and compare equal, and
            // the loop goes on past them.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.sliced(1);
            // Without leading zeros, the longer run holds the larger value; runs of equal length
            // compare digit by digit.
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so a string that is a prefix of the other sorts first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

SerialDeviceGroup GroupOf(const SerialDevice &device) {
    if (!device.byIdPath.isEmpty())
        return SerialDeviceGroup::ById;
    if (!device.description.isEmpty() || !device.manufacturer.isEmpty())
        return SerialDeviceGroup::Described;
    return SerialDeviceGroup::Plain;
}

QList<SerialDevice> OrderSerialDevices(QList<SerialDevice> devices) {
    // One entry per system location; the by-id path and texts of a duplicate fill the gaps.
    QList<SerialDevice> unique;
    QHash<QString, qsizetype> seen;
    for (const SerialDevice &device : std::as_const(devices)) {
        // An entry with no system location is keyed by its by-id path. Two entries with neither
        // share the empty key and merge.
        const QString key =
            device.systemLocation.isEmpty() ? device.byIdPath : device.systemLocation;
        const auto it = seen.constFind(key);
        if (it == seen.constEnd()) {
            seen.insert(key, unique.size());
            unique.append(device);
            continue;
        }
        SerialDevice &kept = unique[*it];
        // Only empty fields are filled, so the first non-empty value seen wins. The system
        // location is the key and is never changed.
        for (auto field : {&SerialDevice::portName, &SerialDevice::byIdPath,
                           &SerialDevice::description, &SerialDevice::manufacturer}) {
            if ((kept.*field).isEmpty())
                kept.*field = device.*field;
        }
    }
    const auto shownName = [](const SerialDevice &d) {
        return d.byIdPath.isEmpty() ? d.systemLocation : d.byIdPath;
    };
    // The stable sort keeps the input order for names that compare equal, such as names that
    // differ only in case or leading zeros.
    std::stable_sort(unique.begin(), unique.end(),
                     [&](const SerialDevice &a, const SerialDevice &b) {
                         const int ga = int(GroupOf(a));
                         const int gb = int(GroupOf(b));
                         if (ga != gb)
                             return ga < gb;
                         return naturalCompare(shownName(a), shownName(b)) < 0;
                     });
    return unique;
}

QList<SerialDevice> QtSerialDeviceLister::devices() const {
    // The by-id names are links to the device nodes: index them by the node they lead to.
    QHash<QString, QString> byId;
    const QDir folder(m_byIdFolder);
    // Entries come sorted by name, so when several links lead to one node, the check below keeps
    // the first name.
    for (const QFileInfo &link : folder.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !byId.contains(target))
            byId.insert(target, link.absoluteFilePath());
    }
    QList<SerialDevice> list;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.portName = info.portName();
        device.systemLocation = info.systemLocation();
        const QString canonical = QFileInfo(device.systemLocation).canonicalFilePath();
        // When the location cannot be resolved, it is looked up as it stands.
        device.byIdPath = byId.value(canonical.isEmpty() ? device.systemLocation : canonical);
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        list.append(device);
    }
    return OrderSerialDevices(list);
}

} // namespace protocol
