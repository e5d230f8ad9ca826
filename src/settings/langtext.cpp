/*
 * Holds every interface text as a fixed table of rows, each row giving one UTF-16 literal per
 * language, plus one font face per language, and returns them as QStrings by row and language
 * number. Both lookups treat a language outside 0..2 as English, while LangText answers a row
 * outside the table with an empty string. The tables are constexpr arrays of pointers to string
 * literals, so nothing is built at startup and each call converts only the one text it returns.
 * Rows are found purely by their index, so inserting or removing a row moves every later text to a
 * new number.
 */
#include "langtext.h"

namespace settings {

namespace {

// One line of the table: the same text in each language, stored in the order of the language
// numbers 0, 1 and 2, so text[language] picks the translation with no further mapping.
struct Row {
    // Every row in the table gives all three literals, and an unused slot holds empty literals
    // rather than null pointers, so the conversion in LangText always receives a terminated
    // string.
    const char16_t *text[kLanguageCount]; // English, Chinese Simplified, Chinese Traditional
};

// Every interface text of the window, the preset-file keywords and the messages. Texts stand
// exactly as the program has always shown and written them, misspellings included: preset files
// and other copies of the program depend on some of them. Empty rows are unused slots (and the
// six empty lines that close the About text).
// clang-format off
constexpr Row kRows[kLangRows] = {
    {u"Control", u"控制", u"控制"}, // 0
    {u"BtnSwitch", u"按钮切换", u"按鈕切換"}, // 1
    {u"Preset", u"预案", u"預案"}, // 2
    {u"Setup", u"设置", u"設定"}, // 3
    {u"About", u"关于", u"關於"}, // 4
    {u"Matrix Switch", u"矩阵切换", u"矩陣切換"}, // 5
    {u"Output port:", u"输出端口:", u"輸出端口:"}, // 6
    {u"Select Output port number", u"选择输出端口号", u"選擇輸出端口號"}, // 7
    {u"Input port:", u"输入端口:", u"輸入端口:"}, // 8
    {u"Select Input port number", u"选择输入端口号", u"選擇輸入端口號"}, // 9
    {u"Command Kind", u"命令类型", u"命令類型"}, // 10
    {u"Select matrix command kind", u"选择矩阵命令类型", u"選擇矩陣命令類型"}, // 11
    {u"Matrix Switch", u"矩阵切换", u"矩陣切換"}, // 12
    {u"Spec Input/Output port", u"指定输入/输出端口", u"指定輸入/輸出端口"}, // 13
    {u"Save/Load Preset", u"保存/调用预案", u"保存/調用預案"}, // 14
    {u"Time Poll", u"定时轮询", u"定時輪詢"}, // 15
    {u"Multi Switch", u"多路切换", u"多路切換"}, // 16
    {u"Port locate", u"端口定位", u"端口定位"}, // 17
    {u"Other", u"其他", u"其他"}, // 18
    {u"", u"", u""}, // 19
    {u"", u"", u""}, // 20
    {u"Spec Input/Output port", u"指定输入/输出端口", u"指定輸入/輸出端口"}, // 21
    {u"Spec Input port", u"指定输入端口", u"指定輸入端口"}, // 22
    {u"Spec Output port", u"指定输出端口", u"指定輸出端口"}, // 23
    {u"Output to all ports", u"输出到所有端口", u"輸出到所有端口"}, // 24
    {u"", u"", u""}, // 25
    {u"", u"", u""}, // 26
    {u"", u"", u""}, // 27
    {u"Preset", u"预案", u"預案"}, // 28
    {u"Save matrix state to preset", u"保存矩阵状态到预案", u"保存矩陣狀態到預案"}, // 29
    {u"Load preset", u"调用预案", u"調用預案"}, // 30
    {u"", u"", u""}, // 31
    {u"", u"", u""}, // 32
    {u"", u"", u""}, // 33
    {u"Time Poll", u"定时轮询", u"定時輪詢"}, // 34
    {u"Stop Time Poll", u"停止定时轮询", u"停止定時輪詢"}, // 35
    {u"Set time and start Poll", u"设定时间并开始轮询", u"設定時間並開始輪詢"}, // 36
    {u"Min", u"分", u"分"}, // 37
    {u"Sec", u"秒", u"秒"}, // 38
    {u"Poll port", u"轮询端口", u"輪詢端口"}, // 39
    {u"Poll output port", u"轮询输出端口", u"輪詢輸出端口"}, // 40
    {u"Poll Input ports", u"轮询输入端口", u"輪詢輸入端口"}, // 41
    {u"", u"", u""}, // 42
    {u"", u"", u""}, // 43
    {u"", u"", u""}, // 44
    {u"Switch by binary number", u"按二进制码切换", u"按二進位碼切換"}, // 45
    {u"Enter pair(s) of input and output ports", u"填写成对的输入端口和输出端口", u"填寫成對的輸入端口和輸出端口"}, // 46
    {u"Separate ports with space", u"端口之间用空格分隔", u"端口之間用空格分隔"}, // 47
    {u"", u"", u""}, // 48
    {u"", u"", u""}, // 49
    {u"Send Command", u"发送命令", u"發送命令"}, // 50
    {u"Command:", u"命令:", u"命令:"}, // 51
    {u"Enter the command string. Refer matrix manual for detail", u"填写命令字符串，详见矩阵说明书", u"填寫命令字串，詳見矩陣說明書"}, // 52
    {u"", u"", u""}, // 53
    {u"Switch mode:", u"切换模式:", u"切換模式:"}, // 54
    {u"Command", u"命令", u"命令"}, // 55
    {u"String:", u"字符串:", u"字串:"}, // 56
    {u"Matrix Command strings", u"矩阵命令字符串", u"矩陣命令字串"}, // 57
    {u"HEX code:", u"十六进制码:", u"十六進位碼:"}, // 58
    {u"Maxtrx Command HEX codes", u"矩阵命令的十六进制码", u"矩陣命令的十六進位碼"}, // 59
    {u"Send", u"发送", u"發送"}, // 60
    {u"Send command to Matrix Switcher", u"向矩阵切换器发送命令", u"向矩陣切換器發送命令"}, // 61
    {u"Commands sent:", u"已发送命令:", u"已發送命令:"}, // 62
    {u"Command strings sent", u"已发送的命令字符串", u"已發送的命令字串"}, // 63
    {u"Clear", u"清除", u"清除"}, // 64
    {u"Clear all sent command strings", u"清除所有已发送的命令", u"清除所有已發送的命令"}, // 65
    {u"Data received:", u"已接收数据:", u"已接收資料:"}, // 66
    {u"Data received", u"已接收的数据", u"已接收的資料"}, // 67
    {u"Clear", u"清除", u"清除"}, // 68
    {u"Clear all received data", u"清除所有已接收的数据", u"清除所有已接收的資料"}, // 69
    {u"", u"", u""}, // 70
    {u"Locate port", u"端口定位", u"端口定位"}, // 71
    {u"Type:", u"类型:", u"類型:"}, // 72
    {u"Inport", u"输入", u"輸入"}, // 73
    {u"Outport", u"输出", u"輸出"}, // 74
    {u"Port:", u"端口:", u"端口:"}, // 75
    {u"Locate to:", u"定位到:", u"定位到:"}, // 76
    {u"", u"", u""}, // 77
    {u"Switch Mode:", u"切换模式:", u"切換模式:"}, // 78
    {u"All", u"全部", u"全部"}, // 79
    {u"Video Only", u"仅视频", u"僅視頻"}, // 80
    {u"VGA Only", u"仅VGA", u"僅VGA"}, // 81
    {u"Audio Only", u"仅音频", u"僅音頻"}, // 82
    {u"Select switch mode, it may ALL, Video only , VGA only, Audio only", u"选择切换模式：全部、仅视频、仅VGA或仅音频", u"選擇切換模式：全部、僅視頻、僅VGA或僅音頻"}, // 83
    {u"Refresh", u"刷新", u"刷新"}, // 84
    {u"Get and update switch state from online matrix", u"从在线矩阵读取并更新切换状态", u"從線上矩陣讀取並更新切換狀態"}, // 85
    {u"Input  port  No. ", u"输　入　端　口　号", u"輸　入　端　口　號"}, // 86
    {u"Output  port  No.", u"输　出　端　口　号", u"輸　出　端　口　號"}, // 87
    {u"Input port No.", u"输入端口号", u"輸入端口號"}, // 88
    {u"Output port No.", u"输出端口号", u"輸出端口號"}, // 89
    {u"Hold Right button to drag", u"按住右键拖动", u"按住右鍵拖動"}, // 90
    {u"Click the map to locate button panel directly", u"在地图上点击，可以把矩阵切换按钮快速定位到对应位置", u"在地圖上點擊，可以把矩陣切換按鈕快捷定位到對應位置"}, // 91
    {u"Preset Filename:", u"预案文件名:", u"預案文檔名:"}, // 92
    {u"Preset file name include directory path", u"预案文件名，含目录路径", u"預案文檔名，含目錄路徑"}, // 93
    {u"Preset name", u"预案名称", u"預案名稱"}, // 94
    {u"Matrix switch", u"矩阵切换", u"矩陣切換"}, // 95
    {u"Auto schedule", u"自动调度", u"自動排程"}, // 96
    {u"Preset lists", u"预案列表", u"預案列表"}, // 97
    {u"Open preset file", u"打开预案文件", u"打開預案文檔"}, // 98
    {u"Open an exist preset file", u"打开已有的预案文件", u"打開已有的預案文檔"}, // 99
    {u"Save preset file", u"保存预案文件", u"保存預案文檔"}, // 100
    {u"Save preset lists to disk", u"把预案列表保存到磁盘", u"把預案列表保存到磁碟"}, // 101
    {u"Up", u"↑", u"↑"}, // 102
    {u"Move current line up", u"当前行上移", u"目前行上移"}, // 103
    {u"Down", u"↓", u"↓"}, // 104
    {u"Move current line down", u"当前行下移", u"目前行下移"}, // 105
    {u"Edit", u"编辑", u"編輯"}, // 106
    {u"Edit current preset, and then click \"Update\" when OK", u"编辑当前预案，完成后点击“更新”", u"編輯目前預案，完成後點擊「更新」"}, // 107
    {u"Update", u"更新", u"更新"}, // 108
    {u"Complete the edition, update the preset list", u"完成编辑，更新预案列表", u"完成編輯，更新預案列表"}, // 109
    {u"Append", u"添加", u"新增"}, // 110
    {u"Append a dummy item in the end of preset list, then edit it", u"在预案列表末尾添加一个空项，然后编辑它", u"在預案列表末尾新增一個空項，然後編輯它"}, // 111
    {u"Delete", u"删除", u"刪除"}, // 112
    {u"Delete the current item fom preset list", u"从预案列表中删除当前项", u"從預案列表中刪除目前項"}, // 113
    {u"Switch Preset", u"执行预案", u"執行預案"}, // 114
    {u"Switch matrix with current preset", u"按当前预案切换矩阵", u"按目前預案切換矩陣"}, // 115
    {u"Start auto schedule", u"启动自动调度", u"啟動自動排程"}, // 116
    {u"Start or Stop the schedule", u"启动或停止自动调度", u"啟動或停止自動排程"}, // 117
    {u"Preset name:", u"预案名称:", u"預案名稱:"}, // 118
    {u"Current preset name", u"当前预案的名称", u"目前預案的名稱"}, // 119
    {u"Matrix switch:", u"矩阵切换:", u"矩陣切換:"}, // 120
    {u"The switch ports(Outport Inport) for current preset", u"当前预案的切换端口（输出端口 输入端口）", u"目前預案的切換端口（輸出端口 輸入端口）"}, // 121
    {u"Auto schedule:", u"自动调度:", u"自動排程:"}, // 122
    {u"Timer switch:", u"定时切换:", u"定時切換:"}, // 123
    {u"Only switch when timer occured", u"仅在定时到达时切换", u"僅在定時到達時切換"}, // 124
    {u"Hour", u"时", u"時"}, // 125
    {u"Min", u"分", u"分"}, // 126
    {u"Cont. Time(Sec)", u"持续时间(秒)", u"持續時間(秒)"}, // 127
    {u"The continue time for current preset, when time up the next preset will be switched", u"当前预案的持续时间，时间到后切换到下一个预案", u"目前預案的持續時間，時間到後切換到下一個預案"}, // 128
    {u"Sec", u"秒", u"秒"}, // 129
    {u"Preset:", u"预案:", u"預案:"}, // 130
    {u"ContT:", u"持续时间:", u"持續時間:"}, // 131
    {u"Timer:", u"定时:", u"定時:"}, // 132
    {u"//This is Matrix preset file, DON'T modify this file!", u"//这是矩阵的切换模式预案文件，请不要随意修改。", u"//這是矩陣的切換模式預案文檔，請不要隨意修改。"}, // 133
    {u"//Save time: ", u"//保存时间: ", u"//保存時間: "}, // 134
    {u"File exists, Overwrite?", u"文件已存在，是否覆盖？", u"文檔已存在，是否覆蓋？"}, // 135
    {u"Warnning", u"警告", u"警告"}, // 136
    {u"Control Mode", u"控制方式", u"控制方式"}, // 137
    {u"Directly by RS232", u"串口直接控制", u"串口直接控制"}, // 138
    {u"Comm Port", u"串口", u"串口"}, // 139
    {u"Select comm port connected to matrix switcher", u"选择连接矩阵切换器的串口", u"選擇連接矩陣切換器的串口"}, // 140
    {u"Baud Rate", u"波特率", u"鮑率"}, // 141
    {u"Select Baud rate", u"选择波特率", u"選擇鮑率"}, // 142
    {u"Server", u"服务器", u"伺服器"}, // 143
    {u"Server for Matrix Control", u"作为矩阵控制服务器", u"作為矩陣控制伺服器"}, // 144
    {u"by LAN", u"通过局域网", u"透過區域網路"}, // 145
    {u"Matrix Control Server", u"矩阵控制服务器", u"矩陣控制伺服器"}, // 146
    {u"Name or IP Address", u"名称或IP地址", u"名稱或IP位址"}, // 147
    {u"Matrix Switcher setup", u"矩阵切换器设置", u"矩陣切換器設定"}, // 148
    {u"ID:", u"编号:", u"編號:"}, // 149
    {u"ID is an 'A'~'Z' char, indicate the control matrix, '*' is wild char", u"编号为'A'~'Z'中的一个字符，表示所控制的矩阵，'*'为通配符", u"編號為'A'~'Z'中的一個字元，表示所控制的矩陣，'*'為萬用字元"}, // 150
    {u"Get", u"读取", u"讀取"}, // 151
    {u"Send query command to get matrix ID", u"发送查询命令读取矩阵编号", u"發送查詢命令讀取矩陣編號"}, // 152
    {u"Set", u"设置", u"設定"}, // 153
    {u"Send set ID command to switcher", u"向切换器发送设置编号命令", u"向切換器發送設定編號命令"}, // 154
    {u"Model:", u"型号:", u"型號:"}, // 155
    {u"Select matrix model, such as:VGA-4x2", u"选择矩阵型号，例如：VGA-4x2", u"選擇矩陣型號，例如：VGA-4x2"}, // 156
    {u"Get", u"读取", u"讀取"}, // 157
    {u"Send query command to get matrix model", u"发送查询命令读取矩阵型号", u"發送查詢命令讀取矩陣型號"}, // 158
    {u"Can't open Comm Port: ", u"无法打开串口: ", u"無法打開串口："}, // 159
    {u"Error", u"错误", u"錯誤"}, // 160
    {u"Matrix Controller", u"矩阵控制程序", u"矩陣控制程式"}, // 161
    {u"Ver 4.1.2", u"版本：4.1.2", u"版本：4.1.2"}, // 162
    {u"About infomation", u"软件说明及公司信息", u"軟體說明及公司信息"}, // 163
    {u"This Program is used to control matrix switcher.", u"本程序是用于控制音视频矩阵、VGA/RGB/DVI/HDMI矩阵的程序。", u"本軟體是用於控制音視頻矩陣、VGA/RGB/DVI/HDMI矩陣的軟體。"}, // 164
    {u"", u"", u""}, // 165
    {u"", u"", u""}, // 166
    {u"", u"", u""}, // 167
    {u"", u"", u""}, // 168
    {u"", u"", u""}, // 169
    {u"", u"", u""}, // 170
};
// clang-format on

constexpr const char16_t *kFonts[kLanguageCount] = {u"MS Sans Serif", u"宋体", u""};

} // namespace

// Looks up one text by row and language. For example, LangText(2, 3) gives the Traditional Chinese
// entry of row 3, and LangText(7, 3) gives its English entry "Setup" because 7 lies outside 0..2.
QString LangText(int language, int row) {
    // The row is checked first and has no fallback: a row such as -1 or 171 has no meaningful
    // substitute, so the caller gets an empty string instead of an access outside kRows.
    if (row < 0 || row >= kLangRows)
        return QString();
    // Unlike a bad row, a bad language number is corrected rather than rejected. Any value below 0
    // or above 2 becomes 0, so the caller still receives readable English text.
    if (language < 0 || language >= kLanguageCount)
        language = 0;
    // With no length given, fromUtf16 reads up to the literal's terminating zero. An unused row
    // therefore returns an empty string, which a caller cannot tell apart from the result for an
    // out-of-range row.
    return QString::fromUtf16(kRows[row].text[language]);
}

// Returns the tab-page font face for a language, applying the same rule to an out-of-range
// language as LangText does. For example, LangFont(1) gives the Simplified Chinese face, while
// LangFont(2) gives an empty string because the third entry of kFonts is empty.
QString LangFont(int language) {
    // This is the same clamp as in LangText, so for any language number the text and the font are
    // taken from the same language.
    if (language < 0 || language >= kLanguageCount)
        language = 0;
    return QString::fromUtf16(kFonts[language]);
}

} // namespace settings
