/*
 * Windows has no journal socket, so sending always fails.
 */
#include "auditjournal.h"

namespace protocol {

bool SendJournalDatagram(const QByteArray &datagram, const QString &socketPath) {
    (void)datagram;
    (void)socketPath;
    return false;
}

} // namespace protocol
