#pragma once

namespace settings {
class ValueStore;
}

namespace ui {

/// How often the window asks the switcher for its routing, stored beside the settings record as
/// the string value "ReadBackSeconds" (whole seconds; 0, the default, asks only when needed).
struct ReadBackSetting {
    static constexpr char kValueName[] = "ReadBackSeconds";
    static constexpr int kMaxSeconds = 3600;

    /// The stored period; 0 for a missing or unreadable value, clamped to 0..kMaxSeconds.
    static int load(settings::ValueStore &store);
    /// Stores `seconds` (clamped); false when the store cannot be written.
    static bool save(settings::ValueStore &store, int seconds);
};

} // namespace ui
