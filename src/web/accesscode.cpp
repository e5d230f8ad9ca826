/*
 * Hashes and checks the web remote's access code with PBKDF2-HMAC-SHA256. HashAccessCode draws a
 * random salt, derives the key and joins scheme, rounds, salt and key with '$'; VerifyAccessCode
 * splits that text with parseHash, derives again from the stored salt and rounds, and compares the
 * keys. The derivation rests on a local SHA-256 whose state is copied: both HMAC pads are hashed
 * once, and each round starts from copies of those states.
 */
#include "accesscode.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>

namespace web {

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxRounds = 10000000;

struct ParsedHash {
    int rounds = 0;
    QByteArray salt;
    QByteArray key;
};

// Takes only exactly four '$'-separated parts, the scheme first, a round count from 1 to
// kMaxRounds, and base64 that decodes without error.
bool parseHash(const QString &stored, ParsedHash *out) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String(kScheme))
        return false;
    bool ok = false;
    out->rounds = parts.at(1).toInt(&ok);
    if (!ok || out->rounds < 1 || out->rounds > kMaxRounds)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // A salt under 8 bytes or a key other than 32 bytes makes the hash malformed, so
    // VerifyAccessCode's 32-byte comparison stays within the stored key.
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes)
        return false;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

// SHA-256 (FIPS 180-4) whose state can be copied: PBKDF2 hashes the same padded key in every
// round, so the key's two pad blocks are hashed once and each round costs two blocks (Qt's
// digestor starts both HMAC hashes afresh each round, about twice the time, which a sign-in
// waits for).
struct Sha256 {
    std::array<quint32, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    quint64 length = 0; // bytes taken
    // buffer holds the input not yet compressed and used its fill, always below 64 between calls.
    unsigned char buffer[64] = {};
    size_t used = 0;

    static quint32 rotr(quint32 x, int n) { return (x >> n) | (x << (32 - n)); }

    // Compresses one 64-byte block into h. It ignores buffer and length, so DeriveKeyPbkdf2Sha256
    // can feed it a block that it padded itself.
    void block(const unsigned char *p) {
        static constexpr quint32 k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2};
        quint32 w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = quint32(p[4 * i]) << 24 | quint32(p[4 * i + 1]) << 16 |
                   quint32(p[4 * i + 2]) << 8 | quint32(p[4 * i + 3]);
        }
        for (int i = 16; i < 64; ++i) {
            const quint32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const quint32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], x = h[7];
        for (int i = 0; i < 64; ++i) {
            const quint32 t1 =
                x + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const quint32 t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            x = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += x;
    }

    // Compresses buffer each time it reaches 64 bytes; length grows by the whole n even when part
    // of it stays buffered.
    void add(const unsigned char *p, size_t n) {
        length += n;
        while (n > 0) {
            const size_t take = std::min(n, 64 - used);
            std::memcpy(buffer + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used == 64) {
                block(buffer);
                used = 0;
            }
        }
    }

    // Writes h as 32 big-endian bytes without padding, so it is a hash only after finish or after
    // a block that was already padded.
    void digest(unsigned char *out) const {
        for (int i = 0; i < 8; ++i) {
            out[4 * i] = static_cast<unsigned char>(h[i] >> 24);
            out[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
            out[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
            out[4 * i + 3] = static_cast<unsigned char>(h[i]);
        }
    }

    void finish(unsigned char *out) {
        const quint64 bits = length * 8;
        unsigned char tail[72] = {0x80};
        // Pads to 56 mod 64 before the 8-byte length: with used = 20 the tail is 36 + 8 bytes, one
        // block; with used = 60 it is 60 + 8, so two blocks are hashed.
        const size_t padding = (used < 56 ? 56 : 120) - used;
        for (int i = 0; i < 8; ++i)
            tail[padding + size_t(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        add(tail, padding + 8);
        digest(out);
    }
};

QByteArray derive(const QString &code, const QByteArray &salt, int rounds) {
    return DeriveKeyPbkdf2Sha256(code.toUtf8(), salt, rounds, kKeyBytes);
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    // Each byte is drawn separately from the system generator, bounded to 0 through 255.
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(gen->bounded(256));
    return bytes;
}

} // namespace

QByteArray DeriveKeyPbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int rounds,
                                 int bytes) {
    unsigned char key[64] = {};
    // A password longer than one block is replaced by its 32-byte hash; either way the key is
    // zero-filled to 64 bytes.
    if (password.size() > 64) {
        Sha256 hash;
        hash.add(reinterpret_cast<const unsigned char *>(password.constData()),
                 size_t(password.size()));
        hash.finish(key);
    } else {
        std::memcpy(key, password.constData(), size_t(password.size()));
    }
    unsigned char pad[64];
    Sha256 inner;
    Sha256 outer;
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x36;
    // inner and outer now hold the two padded key blocks; every HMAC below copies them instead of
    // hashing the pads again.
    inner.add(pad, 64);
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x5c;
    outer.add(pad, 64);

    // From the second round on, each HMAC hashes 32 bytes after a pad: one block, padded here
    // once for the 96 bytes hashed.
    unsigned char u[64] = {};
    // u is kept as a padded final block: after 64 pad bytes and 32 hash bytes come 0x80 at byte 32
    // and the bit length 96 × 8 = 768 = 0x0300 big-endian at bytes 62 and 63. Only u[0..31] is
    // ever overwritten.
    u[32] = 0x80;
    u[62] = 0x03;
    QByteArray result;
    // Output block i hashes the salt followed by i as four big-endian bytes; the default 32 bytes
    // need only block 1.
    for (quint32 index = 1; result.size() < bytes; ++index) {
        QByteArray first = salt;
        for (int shift = 24; shift >= 0; shift -= 8)
            first.append(char(index >> shift));
        Sha256 in = inner;
        in.add(reinterpret_cast<const unsigned char *>(first.constData()), size_t(first.size()));
        in.finish(u);
        Sha256 out = outer;
        out.add(u, 32);
        out.finish(u);
        unsigned char t[32];
        std::memcpy(t, u, 32);
        // Later rounds pass u straight to block, since it already carries the padding, and digest
        // writes the new 32 bytes over its start; each round's result is XORed into t.
        for (int r = 1; r < rounds; ++r) {
            Sha256 ri = inner;
            ri.block(u);
            ri.digest(u);
            Sha256 ro = outer;
            ro.block(u);
            ro.digest(u);
            for (int i = 0; i < 32; ++i)
                t[i] ^= u[i];
        }
        // The last block is cut to the bytes still wanted: 40 bytes take 32 from block 1 and 8
        // from block 2.
        result.append(reinterpret_cast<const char *>(t),
                      std::min<qsizetype>(32, bytes - result.size()));
    }
    return result;
}

QString HashAccessCode(const QString &code, int rounds) {
    const QByteArray salt = randomBytes(kSaltBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()))
        .arg(QString::fromLatin1(derive(code, salt, rounds).toBase64()));
}

bool VerifyAccessCode(const QString &code, const QString &storedHash) {
    ParsedHash parsed;
    if (!parseHash(storedHash, &parsed))
        return false;
    // derive returns 32 bytes and parseHash ensured 32 stored bytes, so the loop reads within
    // both.
    const QByteArray key = derive(code, parsed.salt, parsed.rounds);
    // Every byte is compared, so the time taken does not tell how much of the key matched.
    unsigned char diff = 0;
    for (int i = 0; i < kKeyBytes; ++i)
        diff |= static_cast<unsigned char>(key.at(i) ^ parsed.key.at(i));
    return diff == 0;
}

bool IsAccessCodeHash(const QString &storedHash) {
    ParsedHash parsed;
    return parseHash(storedHash, &parsed);
}

QString ShortAccessCodeAdvice() {
    return QStringLiteral("An access code of fewer than %1 characters can be guessed. A shorter "
                          "code set before still opens the web remote: change it for a longer "
                          "one.")
        .arg(kMinAccessCodeLength);
}

QByteArray RandomToken(int bytes) {
    // URL-safe base64 without padding: the default 32 bytes give 43 characters.
    return randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                       QByteArray::OmitTrailingEquals);
}

} // namespace web
