#pragma once

// Shared by the fuzz targets: reading an input as a series of choices, and a check that stops
// the run (libFuzzer then saves the input as a reproducer).

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/// Reads a fuzzer's input front to back; past its end every read gives zeros or empty texts.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    quint8 byte() { return m_pos < m_size ? quint8(m_data[m_pos++]) : 0; }
    bool flag() { return byte() & 1; }
    /// A number from lo to hi (inclusive), from as many bytes as the range needs.
    qint64 range(qint64 lo, qint64 hi) {
        const quint64 span = quint64(hi - lo);
        quint64 v = 0;
        for (quint64 s = span; s != 0; s >>= 8)
            v = (v << 8) | byte();
        return span == ~quint64(0) ? qint64(v) : lo + qint64(v % (span + 1));
    }
    /// A length byte, then that many bytes (fewer at the end of the input).
    QByteArray bytes() { return take(byte()); }
    /// Everything not read yet.
    QByteArray rest() { return take(m_size - m_pos); }
    /// bytes() read as UTF-8.
    QString text() { return QString::fromUtf8(bytes()); }
    /// rest() as text: UTF-16LE code units (any of them, lone surrogates too) after a leading
    /// 0xFF byte, otherwise UTF-8 (so seeds stay readable).
    QString restText() {
        if (m_pos < m_size && quint8(m_data[m_pos]) == 0xFF) {
            ++m_pos;
            const QByteArray b = rest();
            return QString(reinterpret_cast<const QChar *>(b.constData()), b.size() / 2);
        }
        return QString::fromUtf8(rest());
    }

private:
    QByteArray take(size_t n) {
        n = std::min(n, m_size - m_pos);
        QByteArray b(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return b;
    }
    const char *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

[[noreturn]] inline void FuzzFail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

/// Stops the run when `cond` is false.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            FuzzFail(#cond, __FILE__, __LINE__);                                                   \
    } while (0)

/// Stops the run when `a` != `b`, printing both.
#define FUZZ_EQUAL(a, b)                                                                           \
    do {                                                                                           \
        const auto &fuzzA_ = (a);                                                                  \
        const auto &fuzzB_ = (b);                                                                  \
        if (!(fuzzA_ == fuzzB_)) {                                                                 \
            qWarning().noquote() << "left: " << fuzzA_;                                            \
            qWarning().noquote() << "right:" << fuzzB_;                                            \
            FuzzFail(#a " == " #b, __FILE__, __LINE__);                                            \
        }                                                                                          \
    } while (0)
