#pragma once

#include <QString>

// Texts of the serial device chooser and of the link banner, in the three languages of the
// language table (0 English, 1 Chinese Simplified, 2 Chinese Traditional).
namespace ui {

enum class SerialText {
    /// Setup page: the caption of the device list and its hint.
    DeviceLabel,
    DeviceHint,
    /// The device list while no COM port is selected.
    ChooseDevice,
    /// The device list when no serial device is present.
    NoDevices,
    /// The device a COM port leads to is not present: %1 its path.
    DeviceAbsent,
    /// Where a COM port leads: %1 the COM name, %2 the device path.
    ComMapping,
    /// Banner: the open serial port went away; %1 its name.
    PortLost,
    /// Banner: the button that opens the Setup page.
    GoToSetup,
    Count
};

/// The text `id` in `language` (English for a language outside 0..2).
QString SerialTextOf(int language, SerialText id);

} // namespace ui
