#include "accesscode.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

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
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes)
        return false;
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

QByteArray derive(const QString &code, const QByteArray &salt, int rounds) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt,
                                              rounds, kKeyBytes);
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(gen->bounded(256));
    return bytes;
}

} // namespace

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
    return randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                       QByteArray::OmitTrailingEquals);
}

} // namespace web
