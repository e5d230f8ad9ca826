// The peer allow-list as typed on the Setup page, given on the command line or stored by hand:
// what is accepted prints in a form that reads back as the same list, and a refused text names
// one of its own entries and leaves the list as it was.
#include "fuzzinput.h"
#include "protocol/peerallowlist.h"

#include <QHostAddress>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const QString peerText = in.text();
    const QString text = in.restText();

    protocol::PeerAllowList list;
    FUZZ_CHECK(list.parse(QStringLiteral("192.0.2.7")));
    const QString before = list.toText();
    QString bad;
    if (!list.parse(text, &bad)) {
        FUZZ_CHECK(!bad.isEmpty());
        FUZZ_CHECK(text.contains(bad));
        FUZZ_EQUAL(list.toText(), before);
        return 0;
    }
    const QString printed = list.toText();
    protocol::PeerAllowList again;
    FUZZ_CHECK(again.parse(printed));
    FUZZ_EQUAL(again.toText(), printed);

    QHostAddress peer;
    if (peer.setAddress(peerText)) {
        FUZZ_EQUAL(again.allows(peer), list.allows(peer));
        if (list.isEmpty())
            FUZZ_CHECK(list.allows(peer));
    }
    return 0;
}
