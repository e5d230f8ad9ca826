/*
 * Turns the facts of a failed serial opening into a failure kind, and the kind into a sentence the
 * operator can act on, in one of three languages. ClassifySerialFailure is the first step: a
 * serial component fills a SerialOpenError from it. SerialFailureReason then picks the sentence,
 * and CommOpenFailureMessage puts it behind the port name. All texts come from one table indexed
 * by text and language.
 */
#include "serialfailure.h"

#include "settings/langtext.h"

namespace protocol {

SerialFailure ClassifySerialFailure(const SerialOpenFacts &facts) {
    // The driver's own error decides first, whatever the facts say: for example OpenError gives
    // Busy even when `accessible` is false.
    switch (facts.error) {
    case QSerialPort::NoError:
        return SerialFailure::None;
    case QSerialPort::DeviceNotFoundError:
        return SerialFailure::NoSuchDevice;
    case QSerialPort::OpenError:
        return SerialFailure::Busy; // already open
    default:
        break;
    }
    // Only errors the switch left open reach here; existence is checked before access, so a
    // missing node never reads as a permission problem.
    if (!facts.exists)
        return SerialFailure::NoSuchDevice;
    if (!facts.accessible)
        return SerialFailure::PermissionDenied;
    if (facts.error == QSerialPort::PermissionError)
        return SerialFailure::Busy; // the user may use it: someone else does (lock, TIOCEXCL)
    if (facts.error == QSerialPort::UnsupportedOperationError)
        return SerialFailure::NotSerial;
    return SerialFailure::Other;
}

namespace {

// Row order of kTexts must follow this enum, since text() indexes the table by it.
enum Text {
    kSeparator,
    kPermission,
    kDialout,
    kNoDevice,
    kBusy,
    kNotSerial,
    kOther,
    kUnknown,
    kTextCount
};

// clang-format off
constexpr const char16_t *kTexts[kTextCount][settings::kLanguageCount] = {
    {u". ", u"。", u"。"},
    {u"Permission denied: this user may not use the device.",
     u"权限不足：当前用户无权使用该设备。",
     u"權限不足：目前使用者無權使用該裝置。"},
    {u" Add the user to the \"dialout\" group (sudo usermod -aG dialout $USER), then log out and "
     u"log in again.",
     u"请将该用户加入“dialout”组（sudo usermod -aG dialout $USER），然后注销并重新登录。",
     u"請將該使用者加入「dialout」群組（sudo usermod -aG dialout $USER），然後登出並重新登入。"},
    {u"No such device: check the cable and the adapter, or choose another port or device on the "
     u"Setup page.",
     u"设备不存在：请检查线缆和转换器，或在设置页选择其他串口或设备。",
     u"裝置不存在：請檢查線纜和轉換器，或在設定頁選擇其他串口或裝置。"},
    {u"The port is in use by another program: close that program (a terminal, matrixctl or another "
     u"copy of this program) or choose another port.",
     u"串口正被其他程序占用：请关闭该程序（终端程序、matrixctl 或本程序的另一个副本），或选择其他串口。",
     u"串口正被其他程式佔用：請關閉該程式（終端機程式、matrixctl 或本程式的另一個副本），或選擇其他串口。"},
    {u"This is not a serial device: choose another port or device.",
     u"这不是串口设备：请选择其他串口或设备。",
     u"這不是串口裝置：請選擇其他串口或裝置。"},
    {u"The system reports: %1", u"系统报告：%1", u"系統回報：%1"},
    {u"The reason is not known.", u"原因不明。", u"原因不明。"},
};
// clang-format on

QString text(int language, Text id) {
    // Any language outside the table falls back to column 0 instead of reading past the row.
    if (language < 0 || language >= settings::kLanguageCount)
        language = 0;
    return QString::fromUtf16(kTexts[id][language]);
}

} // namespace

QString SerialFailureReason(int language, const SerialOpenError &error, bool dialoutHint) {
    switch (error.kind) {
    case SerialFailure::None:
        return QString();
    case SerialFailure::PermissionDenied:
        // The group hint is appended to the permission sentence with no separator of its own, so
        // the table's hint text carries its own leading space where the language needs one.
        return text(language, kPermission) + (dialoutHint ? text(language, kDialout) : QString());
    case SerialFailure::NoSuchDevice:
        return text(language, kNoDevice);
    case SerialFailure::Busy:
        return text(language, kBusy);
    case SerialFailure::NotSerial:
        return text(language, kNotSerial);
    case SerialFailure::Other:
        break;
    }
    // Other, and any value the switch does not return for, ends here: "  I/O error\n" becomes "The
    // system reports: I/O error", while blank system text gives the "not known" sentence.
    const QString system = error.systemText.trimmed();
    return system.isEmpty() ? text(language, kUnknown) : text(language, kOther).arg(system);
}

QString CommOpenFailureMessage(int language, const QString &portName, const SerialOpenError &error,
                               bool dialoutHint) {
    QString message = settings::LangText(language, 159) + portName;
    // The path is shown only when it adds something: "COM3" mapped to "/dev/ttyUSB0" reads "… COM3
    // (/dev/ttyUSB0)", while a port opened by its own path shows it once.
    if (!error.devicePath.isEmpty() && error.devicePath != portName)
        message += QStringLiteral(" (%1)").arg(error.devicePath);
    const QString reason = SerialFailureReason(language, error, dialoutHint);
    // Kind None gives an empty reason, and then no separator is added, so the message ends with
    // the port.
    if (!reason.isEmpty())
        message += text(language, kSeparator) + reason;
    return message;
}

} // namespace protocol
