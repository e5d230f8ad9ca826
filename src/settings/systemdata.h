#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace settings {

/// The 220-byte settings record, field by field. The image is serialised explicitly
/// (little-endian; short strings as a length byte and locale-charset bytes); reserved bytes
/// are kept as they were read.
struct SystemData {
    static constexpr int kSize = 220;

    qint32 InPorts = 4;
    qint32 OutPorts = 2;
    qint32 WinLeft = 100;
    qint32 WinTop = 100;
    bool UseRS232 = false;
    bool UseAsServer = false;
    QString ServerName;     // capacity 64 bytes
    qint32 ComPortIndex = 1; // 0 = COM1 .. 7 = COM8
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
    std::array<quint8, kSize> raw{};

    /// The record in force when nothing was stored.
    static SystemData defaults();
    /// Overlays `image` (at most 220 bytes) on this record's image and re-reads every field.
    void overlay(const QByteArray &image);
    /// The 220-byte image of the current fields.
    QByteArray image() const;
};

/// The language index to use for lookups: the stored one, or English when it is out of range.
int EffectiveLanguage(const SystemData &data);

} // namespace settings
