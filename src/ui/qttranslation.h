#pragma once

namespace ui {

/// Puts Qt's own texts (message-box buttons, file dialogs, context menus) into the program's
/// language: 0 English, 1 Chinese Simplified, 2 Chinese Traditional. A missing translation file
/// leaves Qt's texts in English. Returns true when a translation is in force for a Chinese
/// language.
bool UseQtTranslation(int language);

} // namespace ui
