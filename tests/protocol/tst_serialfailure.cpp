// Why a serial port did not open: the classification of the driver's error and the device node,
// and the message that tells the operator what to do, in the three languages.
#include "protocol/serialfailure.h"
#include "settings/langtext.h"

#include <QtTest>

using protocol::SerialFailure;
using protocol::SerialOpenError;
using protocol::SerialOpenFacts;

// Both enums are declared as meta-types so they can serve as QTest data columns.
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)
Q_DECLARE_METATYPE(protocol::SerialFailure)

class TstSerialFailure : public QObject {
    Q_OBJECT
private slots:
    void classification_data();
    void classification();
    void message_data();
    void message();
};

// Each row gives the driver error, whether the node exists, whether the user may use it, and the
// expected kind.
void TstSerialFailure::classification_data() {
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<SerialFailure>("kind");
    QTest::newRow("no error") << QSerialPort::NoError << true << true << SerialFailure::None;
    // A permission error means PermissionDenied only when the user can't use the device; the next
    // row reads the same error on a usable device as Busy.
    QTest::newRow("permission, user not in the group")
        << QSerialPort::PermissionError << true << false << SerialFailure::PermissionDenied;
    QTest::newRow("permission on a usable device: locked or held exclusively")
        << QSerialPort::PermissionError << true << true << SerialFailure::Busy;
    QTest::newRow("already open") << QSerialPort::OpenError << true << true << SerialFailure::Busy;
    QTest::newRow("driver: not found")
        << QSerialPort::DeviceNotFoundError << true << true << SerialFailure::NoSuchDevice;
    // When the node does not exist, the result is NoSuchDevice whatever the driver reports, as
    // these two rows show with a resource error and a permission error.
    QTest::newRow("node missing, whatever the driver says")
        << QSerialPort::ResourceError << false << false << SerialFailure::NoSuchDevice;
    QTest::newRow("node missing, permission error")
        << QSerialPort::PermissionError << false << false << SerialFailure::NoSuchDevice;
    // UnsupportedOperationError gives NotSerial, but the next row shows that an inaccessible
    // device turns it into PermissionDenied, so access decides first.
    QTest::newRow("not a terminal")
        << QSerialPort::UnsupportedOperationError << true << true << SerialFailure::NotSerial;
    QTest::newRow("not a terminal the user may not use either")
        << QSerialPort::UnsupportedOperationError << true << false
        << SerialFailure::PermissionDenied;
    // Errors with no case of their own, here the resource and unknown errors, fall to Other.
    QTest::newRow("input/output error")
        << QSerialPort::ResourceError << true << true << SerialFailure::Other;
    QTest::newRow("unknown error")
        << QSerialPort::UnknownError << true << true << SerialFailure::Other;
}

void TstSerialFailure::classification() {
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, exists);
    QFETCH(bool, accessible);
    QFETCH(SerialFailure, kind);
    // The braces fill the facts in the order error, exists, accessible; both sides are compared as
    // ints.
    QCOMPARE(int(protocol::ClassifySerialFailure({error, exists, accessible})), int(kind));
}

// Rows use language 0 for English, 1 for Chinese Simplified and 2 for Chinese Traditional,
// matching the row names, and the port name is always COM3.
void TstSerialFailure::message_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<SerialFailure>("kind");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<bool>("dialoutHint");
    QTest::addColumn<QString>("expected");
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    // The dialout group advice is appended only when dialoutHint is true; the next row, with the
    // hint off, drops it.
    QTest::newRow("English, permission, on Linux")
        << 0 << SerialFailure::PermissionDenied << usb << "Permission denied" << true
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). Permission denied: this user may not use "
           "the device. Add the user to the \"dialout\" group (sudo usermod -aG dialout $USER), "
           "then log out and log in again.";
    QTest::newRow("English, permission, elsewhere")
        << 0 << SerialFailure::PermissionDenied << usb << "Permission denied" << false
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). Permission denied: this user may not use "
           "the device.";
    QTest::newRow("English, no device")
        << 0 << SerialFailure::NoSuchDevice << usb << "No such file or directory" << true
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). No such device: check the cable and the "
           "adapter, or choose another port or device on the Setup page.";
    QTest::newRow("English, busy")
        << 0 << SerialFailure::Busy << usb << "Device or resource busy" << true
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). The port is in use by another program: "
           "close that program (a terminal, matrixctl or another copy of this program) or choose "
           "another port.";
    // Only the Other kind quotes systemText; the rows with other kinds also pass the system's
    // words, and the message leaves them out.
    QTest::newRow("English, other: the system's words")
        << 0 << SerialFailure::Other << usb << "Input/output error" << true
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). The system reports: Input/output error";
    // An empty systemText with Other gives the fixed sentence saying the reason is not known.
    QTest::newRow("English, other without words")
        << 0 << SerialFailure::Other << usb << "" << true
        << "Can't open Comm Port: COM3 (/dev/ttyUSB0). The reason is not known.";
    // With kind None and no device, only the opening part with the port name is left.
    QTest::newRow("English, reason unknown to the component")
        << 0 << SerialFailure::None << QString() << "" << true << "Can't open Comm Port: COM3";
    // When the device is the same as the port name, it is not repeated in parentheses.
    QTest::newRow("English, device named as the port")
        << 0 << SerialFailure::NotSerial << "COM3"
        << "" << true
        << "Can't open Comm Port: COM3. This is not a serial device: choose another port or "
           "device.";
    // Each language uses its own punctuation after the device, and the Traditional prefix ends in
    // a full-width colon, so the separators come from the language and not from shared code.
    QTest::newRow("Chinese Simplified, permission")
        << 1 << SerialFailure::PermissionDenied << usb << "" << true
        << QStringLiteral("无法打开串口: COM3 (/dev/ttyUSB0)。权限不足：当前用户无权使用该设备。"
                          "请将该用户加入“dialout”组（sudo usermod -aG dialout $USER），"
                          "然后注销并重新登录。");
    QTest::newRow("Chinese Simplified, busy")
        << 1 << SerialFailure::Busy << usb << "" << true
        << QStringLiteral("无法打开串口: COM3 (/dev/ttyUSB0)。串口正被其他程序占用：请关闭该程序"
                          "（终端程序、matrixctl 或本程序的另一个副本），或选择其他串口。");
    QTest::newRow("Chinese Traditional, no device")
        << 2 << SerialFailure::NoSuchDevice << usb << "" << true
        << QStringLiteral("無法打開串口：COM3 (/dev/ttyUSB0)。裝置不存在：請檢查線纜和轉換器，"
                          "或在設定頁選擇其他串口或裝置。");
    QTest::newRow("Chinese Traditional, other")
        << 2 << SerialFailure::Other << usb << "Input/output error" << true
        << QStringLiteral("無法打開串口：COM3 (/dev/ttyUSB0)。系統回報：Input/output error");
}

void TstSerialFailure::message() {
    QFETCH(int, language);
    QFETCH(SerialFailure, kind);
    QFETCH(QString, device);
    QFETCH(QString, systemText);
    QFETCH(bool, dialoutHint);
    QFETCH(QString, expected);
    // The error passed in bundles kind, device and system text in that order, and the port name is
    // given separately.
    const QString message = protocol::CommOpenFailureMessage(
        language, QStringLiteral("COM3"), SerialOpenError{kind, device, systemText}, dialoutHint);
    QCOMPARE(message, expected);
    // The stored text of the language table stays the start of every such message.
    QVERIFY(message.startsWith(settings::LangText(language, 159) + QLatin1String("COM3")));
}

QTEST_MAIN(TstSerialFailure)
#include "tst_serialfailure.moc"
