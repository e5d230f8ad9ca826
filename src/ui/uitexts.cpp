#include "uitexts.h"

#include "settings/langtext.h"

namespace ui {

namespace {

struct Row {
    UiText id;
    const char16_t *text[settings::kLanguageCount];
};

// clang-format off
constexpr Row kRows[] = {
    {UiText::InvalidModel,
     {u"\"%1\" is not a valid model designation. The model %2 stays in use.",
      u"“%1”不是有效的矩阵型号，仍使用型号 %2。",
      u"「%1」不是有效的矩陣型號，仍使用型號 %2。"}},
    {UiText::PortLost,
     {u"The serial port %1 has been lost. Commands are not sent until it is back; the program "
      u"tries to reopen it every 2 seconds.",
      u"串口 %1 已断开。在它恢复之前命令不会发出；程序每 2 秒尝试重新打开它。",
      u"串口 %1 已斷開。在它恢復之前命令不會發出；程式每 2 秒嘗試重新開啟它。"}},
    {UiText::PortBack,
     {u"The serial port %1 is back.", u"串口 %1 已恢复。", u"串口 %1 已恢復。"}},
    {UiText::NotSent,
     {u"(not sent)", u"（未发送）", u"（未發送）"}},
};
// clang-format on

} // namespace

QString UiTextOf(int language, UiText id) {
    if (language < 0 || language >= settings::kLanguageCount)
        language = 0;
    for (const Row &row : kRows) {
        if (row.id == id)
            return QString::fromUtf16(row.text[language]);
    }
    return QString();
}

} // namespace ui
