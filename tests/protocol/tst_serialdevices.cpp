// The order of the serial devices on the Setup page: adapters named by their identity first,
// then the devices the system describes, then plain ports, each in natural order, once each.
#include "protocol/serialdevices.h"

#include <QtTest>

using protocol::SerialDevice;

namespace {

// "node" or "node|by-id name|description|manufacturer".
SerialDevice device(const QString &line) {
    // Missing fields come back empty from QStringList::value, so a bare node gives a device with
    // no by-id path, description or manufacturer.
    const QStringList f = line.split(QLatin1Char('|'));
    SerialDevice d;
    d.systemLocation = QStringLiteral("/dev/") + f.value(0);
    d.portName = f.value(0);
    // byIdPath is set only when the second field has text.
    if (!f.value(1).isEmpty())
        d.byIdPath = QStringLiteral("/dev/serial/by-id/") + f.value(1);
    d.description = f.value(2);
    d.manufacturer = f.value(3);
    return d;
}

// Reduces each device to the last path part of mapPath; the expected lists show this is the by-id
// name when one is set and the node name otherwise.
QStringList shown(const QList<SerialDevice> &list) {
    QStringList names;
    for (const SerialDevice &d : list)
        names << d.mapPath().section(QLatin1Char('/'), -1);
    return names;
}

} // namespace

class TstSerialDevices : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void aDeviceListedTwiceKeepsItsNames();
};

void TstSerialDevices::order_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    QTest::newRow("by-id before built-in ports, whatever the system's order")
        << QStringList{"ttyS0", "ttyUSB0|usb-FTDI_FT232R-if00-port0|FT232R USB UART|FTDI", "ttyS1"}
        << QStringList{"usb-FTDI_FT232R-if00-port0", "ttyS0", "ttyS1"};
    // ttyACM0 has a description and ttyAMA0 only a manufacturer; either one is enough to place it
    // before the bare ttyS4.
    QTest::newRow("described before plain")
        << QStringList{"ttyS4", "ttyACM0||USB modem|", "ttyAMA0|||ARM"}
        << QStringList{"ttyACM0", "ttyAMA0", "ttyS4"};
    // Natural order compares the numbers by value, so ttyS2 comes before ttyS10.
    QTest::newRow("natural order of numbers")
        << QStringList{"ttyS10", "ttyS2", "ttyS1"} << QStringList{"ttyS1", "ttyS2", "ttyS10"};
    // By-id entries sort on their own names, so the name with 9 comes before the one with 10,
    // whatever their nodes.
    QTest::newRow("by-id names in natural order, not by their nodes")
        << QStringList{"ttyUSB0|usb-Prolific_2303-port0||", "ttyUSB1|usb-FTDI_10-port0||",
                       "ttyUSB2|usb-FTDI_9-port0||"}
        << QStringList{"usb-FTDI_9-port0", "usb-FTDI_10-port0", "usb-Prolific_2303-port0"};
    // The two ttyUSB0 entries merge into one, which is shown by its by-id name and placed first.
    QTest::newRow("a device listed twice shows once")
        << QStringList{"ttyUSB0||FT232R|", "ttyS0", "ttyUSB0|usb-FTDI-port0||"}
        << QStringList{"usb-FTDI-port0", "ttyS0"};
}

void TstSerialDevices::order() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, expected);
    QList<SerialDevice> list;
    for (const QString &line : present)
        list << device(line);
    QCOMPARE(shown(protocol::OrderSerialDevices(list)), expected);
}

void TstSerialDevices::aDeviceListedTwiceKeepsItsNames() {
    // The first entry supplies the description and the second the by-id path and manufacturer; the
    // single merged device is expected to hold all three.
    const QList<SerialDevice> list = protocol::OrderSerialDevices(
        {device("ttyUSB0||FT232R USB UART|"), device("ttyUSB0|usb-FTDI-port0||FTDI")});
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].byIdPath, QStringLiteral("/dev/serial/by-id/usb-FTDI-port0"));
    QCOMPARE(list[0].description, QStringLiteral("FT232R USB UART"));
    QCOMPARE(list[0].manufacturer, QStringLiteral("FTDI"));
    // The merged device answers to both its node and its by-id path, but not to an empty string.
    QVERIFY(list[0].isNamedBy(QStringLiteral("/dev/ttyUSB0")));
    QVERIFY(list[0].isNamedBy(QStringLiteral("/dev/serial/by-id/usb-FTDI-port0")));
    QVERIFY(!list[0].isNamedBy(QString()));
}

QTEST_MAIN(TstSerialDevices)
#include "tst_serialdevices.moc"
