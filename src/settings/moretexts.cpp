/*
 * Holds the three-language texts named by MoreText in a table whose rows follow the enum's order
 * and whose length is MoreText::Count. The file returns one of these texts as a QString, leaving
 * %1 and %2 for the caller to fill in. An enum entry added before Count therefore needs a row at
 * the same position in kRows.
 */
#include "moretexts.h"

#include "langtext.h"

namespace settings {

namespace {

// Has the same shape as the main language table: one literal per language number, in the order
// English, Chinese Simplified, Chinese Traditional.
struct Row {
    const char16_t *text[kLanguageCount]; // English, Chinese Simplified, Chinese Traditional
};

// clang-format off
constexpr Row kRows[int(MoreText::Count)] = {
    {u"Read as %1.", u"已按 %1 字符集读取。", u"已按 %1 字元集讀取。"},
    {u"Read as %1; %2 lines as UTF-8.", u"已按 %1 字符集读取，其中 %2 行按 UTF-8 读取。",
     u"已按 %1 字元集讀取，其中 %2 行按 UTF-8 讀取。"},
    {u"%1 bytes could not be read and will be replaced if you save.",
     u"有 %1 个字节无法读取，保存时将被替换。", u"有 %1 個位元組無法讀取，儲存時將被取代。"},
    {u"Saved as %1: the list does not fit in %2.", u"已按 %1 保存：预案列表无法用 %2 保存。",
     u"已按 %1 儲存：預案清單無法用 %2 儲存。"},
    {u"Reopen with character set\u2026", u"按其他字符集重新打开\u2026", u"按其他字元集重新開啟\u2026"},
    {u"Automatic", u"自动", u"自動"},
    {u"Locale's (%1)", u"系统默认 (%1)", u"系統預設 (%1)"},
    {u"The preset list has changes that are not saved. Save them?",
     u"预案列表有尚未保存的修改。是否保存？", u"預案清單有尚未儲存的修改。是否儲存？"},
    {u"Unsaved presets", u"预案未保存", u"預案未儲存"},
    {u"The settings file \"%1\" could not be read. It was kept as \"%2\"; the default settings "
     u"are in use.",
     u"无法读取设置文件“%1”。该文件已另存为“%2”，现使用默认设置。",
     u"無法讀取設定檔「%1」。該檔案已另存為「%2」，現使用預設設定。"},
    {u"output %1 is not on this switcher (its outputs are 1 to %2).",
     u"输出 %1 不在本矩阵上（输出为 1 至 %2）。", u"輸出 %1 不在本矩陣上（輸出為 1 至 %2）。"},
    {u"input %1 is not on this switcher (its inputs are 0 to %2).",
     u"输入 %1 不在本矩阵上（输入为 0 至 %2）。", u"輸入 %1 不在本矩陣上（輸入為 0 至 %2）。"},
    {u"Preset %1 \"%2\" was not switched: %3", u"预案 %1“%2”未切换：%3",
     u"預案 %1「%2」未切換：%3"},
    {u"The switch text does not fit the switcher: %1 Correct it, or choose the right model on "
     u"the Setup page.",
     u"切换内容与矩阵不符：%1请修改，或在“设置”页选择正确的型号。",
     u"切換內容與矩陣不符：%1請修改，或在「設定」頁選擇正確的型號。"},
    {u"Preset outside the switcher", u"预案超出矩阵范围", u"預案超出矩陣範圍"},
    {u"Matrix presets (*.zqm);;All files (*)", u"矩阵切换预案(*.zqm);;所有文件 (*)",
     u"矩陣切換預案(*.zqm);;所有檔案 (*)"},
};
// clang-format on

} // namespace

QString MoreLangText(int language, MoreText id) {
    // The enum is turned into its row index. For example, PresetBadBytes becomes 2, the third row.
    const int row = int(id);
    // Checking the integer range catches a value outside the table; MoreText::Count itself
    // therefore returns an empty string.
    if (row < 0 || row >= int(MoreText::Count))
        return QString();
    // As in LangText, a language outside 0..2 falls back to English instead of failing.
    if (language < 0 || language >= kLanguageCount)
        language = 0;
    return QString::fromUtf16(kRows[row].text[language]);
}

} // namespace settings
