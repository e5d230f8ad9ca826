#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace settings {

class ValueStore;

/// The 220-byte settings record, field by field. The image is serialised explicitly
/// (little-endian; short strings as a length byte and locale-charset bytes); reserved bytes
/// are kept as they were read.
struct SystemData {
    static constexpr int kSize = 220;

    // Offsets of the fields in the image.
    static constexpr int kOffInPorts = 0;
    static constexpr int kOffOutPorts = 4;
    static constexpr int kOffWinLeft = 8;
    static constexpr int kOffWinTop = 12;
    static constexpr int kOffUseRS232 = 16;
    static constexpr int kOffUseAsServer = 17;
    static constexpr int kOffServerName = 18; // length byte + 64 bytes
    static constexpr int kOffComPortIndex = 84;
    static constexpr int kOffBaudRateIndex = 88;
    static constexpr int kOffDeviceID = 92;
    static constexpr int kOffSwitchOutput = 96;
    static constexpr int kOffSwitchInput = 100;
    static constexpr int kOffMtrxKind = 104; // length byte + 32 bytes
    static constexpr int kOffOtherCmd = 137; // length byte + 64 bytes
    static constexpr int kOffActivePage = 203;
    static constexpr int kOffLanguage = 206;
    static constexpr int kOffWinWidth = 208;
    static constexpr int kOffWinHeight = 212;
    static constexpr int kOffCmdKindIndex = 216;
    static constexpr int kServerNameCapacity = 64;
    static constexpr int kMtrxKindCapacity = 32;
    static constexpr int kOtherCmdCapacity = 64;

    /// `DefaultSystemData`: the image in force when nothing was stored (note the 3 at offset 204).
    static std::array<quint8, kSize> DefaultImage();

    qint32 InPorts = 4;
    qint32 OutPorts = 2;
    qint32 WinLeft = 100;
    qint32 WinTop = 100;
    bool UseRS232 = false;
    bool UseAsServer = false;
    QString ServerName;       // capacity 64 bytes
    qint32 ComPortIndex = 1;  // 0 = COM1 .. 7 = COM8
    qint32 BaudRateIndex = 0; // 0 = 4800, 1 = 9600, 2 = 19200
    char16_t DeviceID = u'C';
    qint32 SwitchOutput = 1;
    qint32 SwitchInput = 1;
    QString MtrxKind = QStringLiteral("VGA-4x2"); // capacity 32 bytes
    QString OtherCmd;                             // capacity 64 bytes
    qint8 ActivePage = 0;
    qint8 Language = 1; // 0 English, 1 Chinese Simplified, 2 Chinese Traditional
    qint32 WinWidth = 800;
    qint32 WinHeight = 600;
    qint32 CmdKindIndex = 0;

    /// The whole image as last read or defaulted; reserved bytes come from here.
    std::array<quint8, kSize> raw = DefaultImage();

    /// The record in force when nothing was stored.
    static SystemData defaults();
    /// Overlays `image` (its first 220 bytes at most) on this record's image and re-reads every
    /// field; bytes beyond the end of `image` keep their current values.
    void overlay(const QByteArray &image);
    /// The 220-byte image of the current fields. Short strings are cut to their capacity in
    /// bytes without splitting a character; the bytes after a text are zero.
    QByteArray image() const;
};

/// The language index to use for lookups: the stored one, or English when it is out of range.
int EffectiveLanguage(const SystemData &data);

/// A window narrower or lower than 200 pixels (a negative size too) becomes 720 wide or 500 high.
void ApplyWindowSizeRule(SystemData &data);

/// Overlays the stored "SystemData" value on `data` (a value longer than 220 bytes or of text or
/// integer type is ignored), then applies the window-size rule whatever happened. Reading
/// creates the store's key. True when a stored value was read.
bool LoadSystemData(ValueStore &store, SystemData &data);

/// Writes ".Memo" and then the 220-byte "SystemData"; errors are ignored.
void SaveSystemData(ValueStore &store, const SystemData &data);

/// The fixed text written as ".Memo" (kept scrambled in the program).
QString MemoText();

} // namespace settings
