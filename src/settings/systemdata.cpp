/*
 * Converts the SystemData record to and from its fixed-size byte image, and loads and saves that
 * image as the binary store value "SystemData". Integers take four little-endian bytes, and short
 * strings take a length byte followed by a fixed field of bytes in the locale's charset. The whole
 * image is kept in raw, so bytes outside the named fields are written back unchanged. Loading
 * starts from the current image, lets the stored bytes replace it, and then applies the minimum
 * window size; saving writes ".Memo" before the image.
 */
#include "systemdata.h"

#include "util/encoding.h"
#include "util/textutil.h"
#include "valuestore.h"

#include <algorithm>

namespace settings {

namespace {

using Image = std::array<quint8, SystemData::kSize>;

// Writes the value in little-endian order. For example, 800 (0x320) is written as 20 03 00 00, and
// a negative value is written as its two's-complement bits.
void putInt32(Image &image, int offset, qint32 value) {
    const quint32 u = quint32(value);
    for (int i = 0; i < 4; ++i)
        image[size_t(offset + i)] = quint8((u >> (8 * i)) & 0xFF);
}

// Reverses putInt32: the bytes 20 03 00 00 give 800, and FF FF FF FF gives -1.
qint32 getInt32(const Image &image, int offset) {
    quint32 u = 0;
    for (int i = 0; i < 4; ++i)
        u |= quint32(image[size_t(offset + i)]) << (8 * i);
    return qint32(u);
}

// The text is converted and cut to at most capacity bytes. Its length goes in the first byte, and
// the rest of the field is zero-filled, so a shorter string leaves none of the previous text
// behind.
void putShortString(Image &image, int offset, int capacity, const QString &text) {
    const QByteArray bytes = util::ToAnsiCut(text, capacity);
    image[size_t(offset)] = quint8(bytes.size());
    for (int i = 0; i < capacity; ++i)
        image[size_t(offset + 1 + i)] = i < bytes.size() ? quint8(bytes.at(i)) : 0;
}

QString getShortString(const Image &image, int offset, int capacity) {
    // A length byte beyond the capacity can only come from a damaged value; read no further
    // than the field.
    const int n = std::min<int>(image[size_t(offset)], capacity);
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(image[size_t(offset + 1 + i)]);
    // The bytes are decoded with the same locale charset that putShortString uses to encode them.
    return util::FromAnsi(bytes);
}

// Fills every named field from the image and keeps the whole image in raw, so image() can start
// from it and preserve the bytes that no field covers.
void parse(SystemData &d, const Image &image) {
    using S = SystemData;
    d.InPorts = getInt32(image, S::kOffInPorts);
    d.OutPorts = getInt32(image, S::kOffOutPorts);
    d.WinLeft = getInt32(image, S::kOffWinLeft);
    d.WinTop = getInt32(image, S::kOffWinTop);
    d.UseRS232 = image[S::kOffUseRS232] != 0;
    d.UseAsServer = image[S::kOffUseAsServer] != 0;
    d.ServerName = getShortString(image, S::kOffServerName, S::kServerNameCapacity);
    d.ComPortIndex = getInt32(image, S::kOffComPortIndex);
    d.BaudRateIndex = getInt32(image, S::kOffBaudRateIndex);
    // DeviceID is two little-endian bytes forming one UTF-16 unit. The default has 'C' in the low
    // byte and 0 in the high byte, which gives u'C'.
    d.DeviceID = char16_t(image[S::kOffDeviceID] | (char16_t(image[S::kOffDeviceID + 1]) << 8));
    d.SwitchOutput = getInt32(image, S::kOffSwitchOutput);
    d.SwitchInput = getInt32(image, S::kOffSwitchInput);
    d.MtrxKind = getShortString(image, S::kOffMtrxKind, S::kMtrxKindCapacity);
    d.OtherCmd = getShortString(image, S::kOffOtherCmd, S::kOtherCmdCapacity);
    // Both values are signed single bytes, so a stored 0xFF reads as -1, which EffectiveLanguage
    // then treats as English.
    d.ActivePage = qint8(image[S::kOffActivePage]);
    d.Language = qint8(image[S::kOffLanguage]);
    d.WinWidth = getInt32(image, S::kOffWinWidth);
    d.WinHeight = getInt32(image, S::kOffWinHeight);
    d.CmdKindIndex = getInt32(image, S::kOffCmdKindIndex);
    d.raw = image;
}

// ".Memo", XORed with kMemoKey so the text does not stand in the program file as it is.
constexpr quint8 kMemoKey = 0xA5;
constexpr char16_t kMemoScrambled[] = {
    0xFF, 0xD4, 0xF3, 0xD0, 0xC1, 0xD0, 0xE1, 0xCA, 0xD7, 0xCA, 0x85, 0xC8, 0xC4, 0xD1,
    0xD7, 0xCC, 0xDD, 0x85, 0xC6, 0xCA, 0xCB, 0xD1, 0xD7, 0xCA, 0xC9, 0x85, 0xD5, 0xD7,
    0xCA, 0xC2, 0xD7, 0xC4, 0xC8, 0x85, 0xC3, 0xCA, 0xD7, 0x85, 0xED, 0xC4, 0xD7, 0xCB,
    0xCA, 0xCE, 0xC0, 0x85, 0xD6, 0xD2, 0xCC, 0xD1, 0xC6, 0xCD, 0xC0, 0xD7, 0xD6, 0x89,
    0x85, 0xD3, 0xC0, 0xD7, 0xD6, 0xCC, 0xCA, 0xCB, 0x85, 0x91, 0x8B, 0x94, 0x8B};

} // namespace

// Every byte not set below stays zero. In the default this means UseRS232 and UseAsServer are
// false, ServerName and OtherCmd are empty, and ActivePage and CmdKindIndex are 0.
std::array<quint8, SystemData::kSize> SystemData::DefaultImage() {
    Image image{};
    putInt32(image, kOffInPorts, 4);
    putInt32(image, kOffOutPorts, 2);
    putInt32(image, kOffWinLeft, 100);
    putInt32(image, kOffWinTop, 100);
    putInt32(image, kOffComPortIndex, 1);
    putInt32(image, kOffBaudRateIndex, 0);
    image[kOffDeviceID] = 'C';
    putInt32(image, kOffSwitchOutput, 1);
    putInt32(image, kOffSwitchInput, 1);
    const char model[] = "VGA-4x2";
    // The length byte is 7: the seven characters of the model name, without the terminating zero
    // that sizeof also counts.
    image[kOffMtrxKind] = quint8(sizeof model - 1);
    for (size_t i = 0; i + 1 < sizeof model; ++i)
        image[kOffMtrxKind + 1 + i] = quint8(model[i]);
    image[204] = 3; // reserved, but part of the default image since the first release
    // The default language is 1; at a first start, applyFirstStartLanguage replaces it with the
    // language that fits the system locale.
    image[kOffLanguage] = 1;
    putInt32(image, kOffWinWidth, 800);
    putInt32(image, kOffWinHeight, 600);
    return image;
}

SystemData SystemData::defaults() {
    SystemData d;
    parse(d, DefaultImage());
    return d;
}

// Each byte is taken from `bytes` where it is long enough, and from the current image beyond its
// end. For example, 100 stored bytes replace offsets 0..99 and keep every later byte as it is now.
void SystemData::overlay(const QByteArray &bytes) {
    const QByteArray current = image();
    Image merged;
    for (int i = 0; i < kSize; ++i)
        merged[size_t(i)] = quint8(i < bytes.size() ? bytes.at(i) : current.at(i));
    parse(*this, merged);
}

QByteArray SystemData::image() const {
    // Starting from raw and writing each field over it keeps unnamed bytes, such as offset 204,
    // exactly as they were read.
    Image out = raw;
    putInt32(out, kOffInPorts, InPorts);
    putInt32(out, kOffOutPorts, OutPorts);
    putInt32(out, kOffWinLeft, WinLeft);
    putInt32(out, kOffWinTop, WinTop);
    out[kOffUseRS232] = UseRS232 ? 1 : 0;
    out[kOffUseAsServer] = UseAsServer ? 1 : 0;
    putShortString(out, kOffServerName, kServerNameCapacity, ServerName);
    putInt32(out, kOffComPortIndex, ComPortIndex);
    putInt32(out, kOffBaudRateIndex, BaudRateIndex);
    out[kOffDeviceID] = quint8(DeviceID & 0xFF);
    out[kOffDeviceID + 1] = quint8(DeviceID >> 8);
    putInt32(out, kOffSwitchOutput, SwitchOutput);
    putInt32(out, kOffSwitchInput, SwitchInput);
    putShortString(out, kOffMtrxKind, kMtrxKindCapacity, MtrxKind);
    putShortString(out, kOffOtherCmd, kOtherCmdCapacity, OtherCmd);
    out[kOffActivePage] = quint8(ActivePage);
    out[kOffLanguage] = quint8(Language);
    putInt32(out, kOffWinWidth, WinWidth);
    putInt32(out, kOffWinHeight, WinHeight);
    putInt32(out, kOffCmdKindIndex, CmdKindIndex);
    return QByteArray(reinterpret_cast<const char *>(out.data()), kSize);
}

int EffectiveLanguage(const SystemData &data) {
    // Any value outside 0..2, including a negative value from the signed byte, means English (0).
    return data.Language >= 0 && data.Language <= 2 ? data.Language : 0;
}

void ApplyWindowSizeRule(SystemData &data) {
    // A width or height below 200 is replaced. For example, a stored width of 0 becomes 720, while
    // a width of exactly 200 is kept.
    if (data.WinWidth < 200)
        data.WinWidth = 720;
    if (data.WinHeight < 200)
        data.WinHeight = 500;
}

bool LoadSystemData(ValueStore &store, SystemData &data) {
    QByteArray buffer = data.image();
    // The buffer starts as the current image, so any bytes that RegReadBinary leaves unwritten
    // keep their current values when the buffer is overlaid.
    const bool read =
        RegReadBinary(store, QStringLiteral("SystemData"), buffer.data(), SystemData::kSize);
    if (read)
        data.overlay(buffer);
    // The size rule runs whether or not a record was read, so both the defaults and any stored
    // record end up at least 200 by 200.
    ApplyWindowSizeRule(data);
    return read;
}

void SaveSystemData(ValueStore &store, const SystemData &data) {
    // ".Memo" is written before the record on every save.
    RegWriteString(store, QStringLiteral(".Memo"), MemoText());
    const QByteArray image = data.image();
    RegWriteBinary(store, QStringLiteral("SystemData"), image.constData(), int(image.size()));
}

// Each UTF-16 unit of the table is XORed with kMemoKey to produce the text.
QString MemoText() {
    return util::XorText(QString::fromUtf16(kMemoScrambled, qsizetype(std::size(kMemoScrambled))),
                         kMemoKey);
}

} // namespace settings
