#pragma once

#include <QString>

// Texts of the window that the language table does not hold, in the same three languages
// (0 English, 1 Chinese Simplified, 2 Chinese Traditional).
namespace ui {

enum class UiText {
    /// A typed model designation that cannot be read: %1 the text typed, %2 the model in force.
    InvalidModel,
    /// The serial port stopped answering: %1 the port name.
    PortLost,
    /// The serial port works again: %1 the port name.
    PortBack,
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
    /// Setup page: the allow-list of the servers, its hint and its refusal (%1 the bad entry).
    PeerAllowList,
    PeerAllowListHint,
    PeerAllowListBad,
    /// The stored allow-list cannot be read: %1 the entry; the servers let nobody in.
    PeerAllowListStoredBad,
};

/// The text `id` in `language` (English for a language outside 0..2).
QString UiTextOf(int language, UiText id);

} // namespace ui
