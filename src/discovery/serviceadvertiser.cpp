#include "serviceadvertiser.h"

#include <QTimer>

namespace discovery {

QList<QByteArray> ServiceRecord::txtStrings() const {
    QList<QByteArray> strings;
    strings.reserve(txt.size());
    for (const auto &[key, value] : txt)
        strings.append(key + '=' + value);
    return strings;
}

QString AlternativeServiceName(const QString &name) {
    // A DNS label holds 63 bytes; the suffix must survive the cut.
    constexpr int kMaxLabelBytes = 63;
    QString base = name;
    qint64 number = 2;
    const qsizetype hash = name.lastIndexOf(QStringLiteral(" #"));
    if (hash >= 0 && hash + 2 < name.size()) {
        const QString digits = name.mid(hash + 2);
        bool allDigits = true;
        for (QChar c : digits)
            allDigits = allDigits && c.isDigit() && c.unicode() < 128;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (allDigits && ok && digits.size() <= 9 && !digits.startsWith(u'0')) {
            base = name.left(hash);
            number = n + 1;
        }
    }
    const QString suffix = QStringLiteral(" #") + QString::number(number);
    const qsizetype room = kMaxLabelBytes - suffix.toUtf8().size();
    while (base.toUtf8().size() > room) {
        base.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

UnavailableAdvertiser::UnavailableAdvertiser(const QString &reason, QObject *parent)
    : ServiceAdvertiser(parent) {
    // Reported from the event loop, so the owner has connected to the signal by then.
    QTimer::singleShot(0, this, [this, reason] { emit unavailable(reason); });
}

} // namespace discovery
