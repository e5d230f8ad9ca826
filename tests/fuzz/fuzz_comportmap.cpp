// The COM port map (stored text, edited by hand or set with `matrixctl ports --map`): any stored
// text reads as eight mappings whose text reads back as itself; a mapping accepted by setDevice
// comes back exactly from the stored text and changes no other port.
#include "fuzzinput.h"
#include "protocol/comportmap.h"
#include "support/memoryvaluestore.h"

using protocol::ComPortMap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int port = int(in.range(0, 9));
    const QString path = in.text();
    const QString stored = in.restText();

    ComPortMap map = ComPortMap::fromText(stored);
    const QString text = map.toText();
    FUZZ_EQUAL(ComPortMap::fromText(text).toText(), text);
    for (int n = 1; n <= ComPortMap::kPorts; ++n) {
        FUZZ_CHECK(!map.device(n).isEmpty());
        FUZZ_CHECK(!ComPortMap::hasControlCharacter(map.device(n)));
    }

    const ComPortMap before = map;
    const bool accepted = map.setDevice(port, path);
    FUZZ_EQUAL(accepted, port >= 1 && port <= ComPortMap::kPorts && !path.trimmed().isEmpty() &&
                             !ComPortMap::hasControlCharacter(path));
    testsupport::MemoryValueStore store;
    FUZZ_CHECK(map.save(store));
    const ComPortMap back = ComPortMap::load(store);
    for (int n = 1; n <= ComPortMap::kPorts; ++n) {
        const QString expected = accepted && n == port ? path.trimmed() : before.device(n);
        FUZZ_EQUAL(back.device(n), expected);
    }
    FUZZ_EQUAL(back.toText(), map.toText());
    return 0;
}
