#pragma once

#include <QString>

// Texts of the window that the language table does not hold, in the same three languages
// (0 English, 1 Chinese Simplified, 2 Chinese Traditional).
namespace ui {

enum class UiText {
    /// A typed model designation that cannot be read: %1 the text typed, %2 the model in force.
    InvalidModel,
    /// The serial port works again: %1 the port name.
    PortBack,
    /// The matrix control server answers again: %1 its name.
    ServerBack,
    /// Why nothing reaches the switcher now (status area, refused clicks): the serial port %1
    /// is not open, no port is chosen, the server %1 cannot be reached, no server is set.
    LinkDownSerial,
    LinkDownNoPort,
    LinkDownNetwork,
    LinkDownNoServer,
    /// Marks a sent-list line whose command did not leave (no port open).
    NotSent,
    /// The web remote's group on the Setup page, its check box and its access-code field.
    WebRemote,
    WebRemoteOn,
    /// The web remote's box: pages without the access code may watch, not switch.
    WebReadOnly,
    WebCodePlaceholder,
    WebCodeIsSet,
    /// The web remote cannot start without an access code.
    WebNeedsCode,
    /// The web remote could not start: %1 the reason.
    WebStartFailed,
    /// Setup page: the check box of the router control server for button panels.
    RouterServer,
    /// Setup page: the hint of that check box and its port box.
    RouterServerHint,
    /// Crosspoint page: take mode's check box and hint, the Take button and its hint.
    TakeMode,
    TakeModeHint,
    Take,
    TakeHint,
    /// Menu of an output's label: %1 the output number.
    LockOutput,
    UnlockOutput,
    /// Menu of an output locked by a router panel: %1 the output number.
    LockedByPanel,
    /// Added to the status text of a locked output's label.
    LockedNote,
    /// Hint of the port-label strips.
    LockHint,
    /// A click on a locked output: %1 its number, %2 its name; locked here, or by router panel %3.
    LockedRefusedStation,
    LockedRefusedPanel,
    /// Added to the status text of an output whose audio differs from its video in "All":
    /// %1 the video source, %2 the audio source.
    Breakaway,
    /// Crosspoint page: hints of the zoom buttons.
    ZoomInHint,
    ZoomOutHint,
    /// Setup page: the allow-list of the servers, its hint and its refusal (%1 the bad entry).
    PeerAllowList,
    PeerAllowListHint,
    PeerAllowListBad,
    /// The stored allow-list cannot be read: %1 the entry; the servers let nobody in.
    PeerAllowListStoredBad,
    /// Setup page: the routing read-back period, its box's "off" value and its hint.
    ReadBack,
    ReadBackOff,
    ReadBackHint,
    /// Setup page: the line about the port-name files and its hint (with an example).
    PortNameFiles,
    PortNameFilesHint,
    /// A page signed in with an access code shorter than the minimum (set before it rose).
    WebCodeShort,
    /// Setup page: the building's MQTT broker group, its fields' placeholders and its hint.
    Mqtt,
    MqttUser,
    MqttPassword,
    MqttPasswordIsSet,
    MqttCaFile,
    MqttHint,
    /// The broker connection: off; connecting to %1 (the broker URL); connected to %1 with the
    /// switcher's topics under %2; not connected, %1 the reason.
    MqttOff,
    MqttConnecting,
    MqttConnected,
    MqttNotConnected,
    /// The servers cannot be found on the network through DNS-SD: %1 the reason.
    NotAdvertised,
    /// Setup page: the switcher's name on the network, and its hint.
    FriendlyName,
    FriendlyNameHint,
    // New texts go above, and kLastUiText names the last one.
};

/// The last text of UiText, for walking the whole table.
inline constexpr UiText kLastUiText = UiText::FriendlyNameHint;

/// The text `id` in `language` (English for a language outside 0..2).
QString UiTextOf(int language, UiText id);

/// Why nothing reaches the switcher while the link is down: the serial port `name` is not open
/// (`serial`), or the matrix control server `name` cannot be reached; an empty name says that
/// none is chosen.
QString LinkDownText(int language, bool serial, const QString &name);

} // namespace ui
