#pragma once

#include <QString>

namespace settings {

/// Texts of the window and matrixctl that came after the language table, in its three
/// languages; `%1`, `%2` are filled in by the caller.
enum class MoreText {
    PresetReadAs,          // the character set a preset file was read in
    PresetReadMixed,       // ... and how many of its lines were UTF-8
    PresetBadBytes,        // bytes that could not be decoded
    PresetSavedInOtherSet, // a save changed the file's character set
    ReopenWithCharset,     // the Preset page's reopen command
    CharsetAutomatic,      // its first entry
    CharsetLocale,         // its locale's entry
    UnsavedPresetsText,    // the question before unsaved presets are dropped
    UnsavedPresetsTitle,
    SettingsSetAside,    // the settings file could not be read and was set aside
    PresetOutputOutside, // a preset names an output the switcher does not have
    PresetInputOutside,  // ... an input
    PresetNotSwitched,   // a preset was refused: its row, name and the reason
    PresetEditOutside,   // the edited switch text was refused: the reason
    PresetOutsideTitle,  // the title of both messages
    PresetFileFilter,    // the file dialogs' filter of preset files
    Count
};

/// Text `id` in `language` (English for a language outside 0..2).
QString MoreLangText(int language, MoreText id);

} // namespace settings
