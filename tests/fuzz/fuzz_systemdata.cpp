// The 220-byte settings record as stored (by this program, by an earlier version, or a damaged
// store), read under several character sets: any image reads; the image of what was read reads
// back as the same record, field by field and byte by byte; loading it from a store never fails
// and leaves a usable window size.
#include "fuzzinput.h"
#include "settings/systemdata.h"
#include "settings/valuestore.h"
#include "support/memoryvaluestore.h"
#include "util/encoding.h"

using settings::SystemData;

namespace {

const char *const kCodesets[] = {"UTF-8",      "GB18030",      "Big5",
                                 "ISO-8859-1", "windows-1252", "Shift_JIS"};

QString fields(const SystemData &d) {
    return QStringLiteral(
               "%1 %2 %3 %4 %5 %6 [%7] %8 %9 %10 %11 %12 [%13] [%14] %15 %16 %17 %18 %19")
        .arg(d.InPorts)
        .arg(d.OutPorts)
        .arg(d.WinLeft)
        .arg(d.WinTop)
        .arg(d.UseRS232)
        .arg(d.UseAsServer)
        .arg(d.ServerName)
        .arg(d.ComPortIndex)
        .arg(d.BaudRateIndex)
        .arg(int(d.DeviceID))
        .arg(d.SwitchOutput)
        .arg(d.SwitchInput)
        .arg(d.MtrxKind, d.OtherCmd)
        .arg(d.ActivePage)
        .arg(d.Language)
        .arg(d.WinWidth)
        .arg(d.WinHeight)
        .arg(d.CmdKindIndex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    util::OverrideAnsiCodeset(kCodesets[in.byte() % (sizeof kCodesets / sizeof *kCodesets)]);
    const QByteArray stored = in.rest();

    SystemData first = SystemData::defaults();
    first.overlay(stored);
    const QByteArray image = first.image();
    FUZZ_EQUAL(image.size(), qsizetype(SystemData::kSize));

    SystemData second = SystemData::defaults();
    second.overlay(image);
    const QByteArray again = second.image();
    SystemData third = SystemData::defaults();
    third.overlay(again);
    // What a save writes reads back as itself.
    FUZZ_EQUAL(fields(third), fields(second));
    FUZZ_EQUAL(third.image(), again);

    // Through a store, as the program starts.
    testsupport::MemoryValueStore store;
    store.writeBinary(QStringLiteral("SystemData"), stored);
    SystemData loaded = SystemData::defaults();
    const bool read = settings::LoadSystemData(store, loaded);
    FUZZ_EQUAL(read, stored.size() <= SystemData::kSize);
    FUZZ_CHECK(loaded.WinWidth >= 200 && loaded.WinHeight >= 200);
    const int language = settings::EffectiveLanguage(loaded);
    FUZZ_CHECK(language >= 0 && language <= 2);
    return 0;
}
