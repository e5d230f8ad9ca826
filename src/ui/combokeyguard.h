#pragma once

class QComboBox;

namespace ui {

/// Keeps `box` from changing its choice by a stray key or wheel turn while it merely has the
/// focus: arrows, Page Up/Down, Home, End, typed letters and the wheel do nothing on the closed
/// box. Space, F4 and Alt+Up/Down still open its list, where the keys choose as usual.
void GuardAgainstStrayChanges(QComboBox *box);

} // namespace ui
