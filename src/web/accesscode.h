#pragma once

#include <QByteArray>
#include <QString>

// The web remote's access code: kept only as a salted, slow hash, and compared in constant time.
namespace web {

/// The shortest new access code taken. A shorter code set before still opens the remote, but
/// falls to guessing too soon: ShortAccessCodeAdvice() says so.
inline constexpr int kMinAccessCodeLength = 6;

/// True when `code` is too short to be set now.
inline bool IsShortAccessCode(const QString &code) {
    return code.size() < kMinAccessCodeLength;
}

/// Advice to change an access code shorter than kMinAccessCodeLength (English; for the Setup
/// page and matrixctl).
QString ShortAccessCodeAdvice();

/// Rounds of PBKDF2-HMAC-SHA256 for a new hash.
inline constexpr int kAccessCodeRounds = 60000;

/// A storable hash of `code`: "pbkdf2-sha256$<rounds>$<salt, base64>$<hash, base64>" with a
/// fresh random 16-byte salt. `rounds` only differs from the default in tests.
QString HashAccessCode(const QString &code, int rounds = kAccessCodeRounds);

/// PBKDF2-HMAC-SHA256 (RFC 8018) of `password` and `salt`: `bytes` bytes after `rounds` rounds.
QByteArray DeriveKeyPbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int rounds,
                                 int bytes);

/// True when `code` is the code that `storedHash` was made from. A malformed hash matches
/// nothing.
bool VerifyAccessCode(const QString &code, const QString &storedHash);

/// True when `storedHash` has the form HashAccessCode writes.
bool IsAccessCodeHash(const QString &storedHash);

/// A random token of `bytes` bytes from the system's generator, as URL-safe base64.
QByteArray RandomToken(int bytes = 32);

} // namespace web
