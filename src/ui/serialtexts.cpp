/*
 * Gives the serial chooser and banner texts as QStrings from a table with one row per SerialText
 * value and one column per language. Rows must follow the enum order, because SerialTextOf indexes
 * the table directly by the enum's value.
 */
#include "serialtexts.h"

#include "settings/langtext.h"

namespace ui {

namespace {

// clang-format off
constexpr const char16_t *kRows[int(SerialText::Count)][settings::kLanguageCount] = {
    {u"Device:", u"设备：", u"裝置："},
    {u"The serial devices present, USB adapters by name first. Choosing one makes it the device "
     u"of the selected COM port and opens it.",
     u"当前存在的串口设备，按名称标识的 USB 转换器排在前面。选择设备后，所选 COM 口即对应该设备并立即打开。",
     u"目前存在的串口裝置，依名稱識別的 USB 轉換器排在前面。選擇裝置後，所選 COM 埠即對應該裝置並立即開啟。"},
    {u"Choose a COM port or a device", u"请选择 COM 口或设备", u"請選擇 COM 埠或裝置"},
    {u"No serial device found", u"未找到串口设备", u"未找到串口裝置"},
    {u"%1 (not present)", u"%1（不存在）", u"%1（不存在）"},
    {u"%1 = %2", u"%1 = %2", u"%1 = %2"},
    {u"The serial port %1 went away: check the cable and the adapter. It is tried again every 2 "
     u"seconds.",
     u"串口 %1 已断开：请检查线缆和转换器。每 2 秒重试一次。",
     u"串口 %1 已中斷：請檢查線纜和轉換器。每 2 秒重試一次。"},
    {u"Setup\u2026", u"设置\u2026", u"設定\u2026"},
};
// clang-format on

} // namespace

QString SerialTextOf(int language, SerialText id) {
    const int row = int(id);
    // An id outside the enum, including Count itself, gives an empty string rather than reading
    // past the table.
    if (row < 0 || row >= int(SerialText::Count))
        return QString();
    // An unknown language falls back to column 0 instead of failing, so a text is always shown.
    if (language < 0 || language >= settings::kLanguageCount)
        language = 0;
    return QString::fromUtf16(kRows[row][language]);
}

} // namespace ui
