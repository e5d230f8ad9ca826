#include "textutil.h"

#include <cstring>

namespace util {

void CopyBytes(char *dest, const QByteArray &bytes) {
    if (!bytes.isEmpty())
        std::memcpy(dest, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void DecodeCharEscapes(QString &text) {
    // i is a 0-based index here; the text's last character never starts an escape.
    qsizetype i = 0;
    while (i + 1 < text.size()) {
        if (text.at(i) == QLatin1Char('#')) {
            if (text.at(i + 1) == QLatin1Char('#')) {
                text.remove(i, 1);
            } else {
                int value = 0;
                qsizetype digits = 0;
                while (digits < 3 && i + 1 + digits < text.size()) {
                    const QChar c = text.at(i + 1 + digits);
                    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                        break;
                    value = value * 10 + (c.unicode() - '0');
                    ++digits;
                }
                if (digits > 0) {
                    text[i] = QChar(static_cast<char16_t>(value));
                    text.remove(i + 1, digits);
                }
            }
        }
        ++i;
    }
}

void DeleteAll(const QString &sub, QString &text) {
    if (sub.isEmpty())
        return;
    // Restarting at the start is what catches occurrences formed by a deletion; resuming a
    // little before the deletion point finds the same ones without quadratic rescans.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(sub, from);
        if (at < 0)
            break;
        text.remove(at, sub.size());
        from = qMax<qsizetype>(0, at - sub.size() + 1);
    }
}

QString DeletedAll(const QString &sub, const QString &text) {
    QString copy = text;
    DeleteAll(sub, copy);
    return copy;
}

void NonDigitsToSpaces(QString &text) {
    for (QChar &c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char(' ');
    }
}

void ReplaceAll(const QString &search, const QString &replacement, QString &text) {
    if (search.isEmpty())
        return;
    if (replacement.contains(search)) {
        // Restarting from the start would never end; one left-to-right pass is the sound form.
        text.replace(search, replacement);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(search, from);
        if (at < 0)
            break;
        text.replace(at, search.size(), replacement);
        // An occurrence can only be formed across the replacement's edges.
        from = qMax<qsizetype>(0, at - search.size() + 1);
    }
}

// Formats in 64 bits so that the magnitude of the smallest 32-bit value has a form too.
static QString formatNum64(qint64 value, int mode, int width) {
    QString s = QString::number(value);
    if ((mode == 2 || mode == 4) && value < 0) {
        s = QLatin1Char('-') + TrimText(formatNum64(-value, mode, width));
    } else if (mode == 2) {
        if (s.size() >= 3)
            s.insert(s.size() - 2, QLatin1Char('.'));
        else
            s.prepend(s.size() == 2 ? QStringLiteral("0.") : QStringLiteral("0.0"));
    } else if (mode == 4) {
        if (s.size() >= 2)
            s.insert(s.size() - 1, QLatin1Char('.'));
        else
            s.prepend(QStringLiteral("0."));
    } else if (mode == 1 && s.size() >= 3) {
        s.insert(s.size() - 2, QLatin1Char(':'));
    }
    if (width <= 0)
        return QString();
    const QString padded = QString(26, mode == 0 ? QLatin1Char('0') : QLatin1Char(' ')) + s;
    return padded.right(width);
}

QString FormatNum(qint32 value, int mode, int width) {
    return formatNum64(value, mode, width);
}

QString XorText(const QString &text, quint8 key) {
    QString out = text;
    for (QChar &c : out)
        c = QChar(static_cast<char16_t>(c.unicode() ^ key));
    return out;
}

QString HexDump(const QString &text) {
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar c : text) {
        out += QLatin1Char('$');
        out += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString TrimText(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool ToInt32(const QString &text, qint32 *value) {
    // Every character of the trimmed text counts: an optional sign, then ASCII digits only (a
    // zero character in the middle ends nothing).
    const QString t = TrimText(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == t.size())
        return false;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > qint64(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return false;
    if (value)
        *value = static_cast<qint32>(v);
    return true;
}

} // namespace util
