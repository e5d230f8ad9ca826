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
    {UiText::WebRemote,
     {u"Web remote (port)", u"网页遥控（端口）", u"網頁遙控（連接埠）"}},
    {UiText::WebRemoteOn, {u"On", u"开启", u"開啟"}},
    {UiText::WebCodePlaceholder,
     {u"Access code", u"访问密码", u"存取密碼"}},
    {UiText::WebCodeIsSet,
     {u"Code set (type to change)", u"已设密码（输入以更改）", u"已設密碼（輸入以變更）"}},
    {UiText::WebNeedsCode,
     {u"The web remote does not start without an access code. Type a code of at least 4 "
      u"characters in the access code box and press Enter, then turn it on.",
      u"没有访问密码，网页遥控不会启动。请在访问密码框中输入至少 4 个字符并按回车，然后再开启。",
      u"沒有存取密碼，網頁遙控不會啟動。請在存取密碼框中輸入至少 4 個字元並按 Enter，然後再開啟。"}},
    {UiText::WebStartFailed,
     {u"The web remote could not start: %1", u"网页遥控无法启动：%1", u"網頁遙控無法啟動：%1"}},
    {UiText::RouterServer,
     {u"Router panels, port", u"路由面板，端口", u"路由面板，埠"}},
    {UiText::RouterServerHint,
     {u"Lets button panels and router apps (Videohub protocol) see and change the routing on "
      u"this TCP port",
      u"允许按键面板和路由应用（Videohub 协议）通过此 TCP 端口查看和更改路由",
      u"允許按鍵面板和路由應用（Videohub 協定）透過此 TCP 埠查看和變更路由"}},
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
