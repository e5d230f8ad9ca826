/*
 * Cuts the input into 2048-byte chunks; any shorter remainder stays pending until flush.
 */
#include "receivechunker.h"

namespace protocol {

QList<QByteArray> ReceiveChunker::feed(const QByteArray &bytes) {
    QList<QByteArray> full;
    m_pending += bytes;
    qsizetype start = 0;
    // With 5000 bytes pending: two chunks, 904 bytes left.
    while (m_pending.size() - start >= kMaxChunk) {
        full.append(m_pending.mid(start, kMaxChunk));
        start += kMaxChunk;
    }
    if (start > 0)
        m_pending.remove(0, start);
    return full;
}

QByteArray ReceiveChunker::flush() {
    QByteArray chunk;
    chunk.swap(m_pending);
    return chunk;
}

} // namespace protocol
