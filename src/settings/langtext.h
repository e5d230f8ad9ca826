#pragma once

#include <QString>

namespace settings {

constexpr int kLanguageCount = 3; // 0 English, 1 Chinese Simplified, 2 Chinese Traditional
constexpr int kLangRows = 171;

/// Interface text `row` in `language`; English for a language outside 0..2, empty for a row
/// outside 0..170.
QString LangText(int language, int row);

/// Font face of the tab pages in `language`, possibly empty (which leaves a font unchanged).
QString LangFont(int language);

} // namespace settings
