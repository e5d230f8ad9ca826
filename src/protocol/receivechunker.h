#pragma once

#include <QByteArray>
#include <QList>

namespace protocol {

/// Cuts a received byte stream into chunks: a chunk is complete at kMaxChunk bytes or when the
/// line has been silent for longer than kSilenceMs (the owner runs the timer and calls flush()).
class ReceiveChunker {
public:
    static constexpr int kMaxChunk = 2048;
    static constexpr int kSilenceMs = 100;

    /// Adds bytes; returns the chunks that reached kMaxChunk bytes, in order.
    QList<QByteArray> feed(const QByteArray &bytes);
    /// Ends the pending chunk (the line was silent); empty when nothing is pending.
    QByteArray flush();
    bool hasPending() const { return !m_pending.isEmpty(); }
    /// Drops the pending bytes.
    void clear() { m_pending.clear(); }

private:
    QByteArray m_pending;
};

} // namespace protocol
