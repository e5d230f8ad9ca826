#include "encoding.h"

#include <QStringConverter>
#include <QStringList>
#include <utility>

#ifdef Q_OS_UNIX
#include <langinfo.h>
#endif

namespace util {

namespace {

QByteArray g_codesetOverride;

// The locale's character set by name; empty means Qt's system encoding (the ANSI code page on
// Windows). Qt 6 takes UTF-8 for granted on Unix, so the locale is asked directly; the C locale
// (plain ASCII) counts as UTF-8, as it does for Qt.
QByteArray ansiCodeset() {
    if (!g_codesetOverride.isEmpty())
        return g_codesetOverride;
#ifdef Q_OS_UNIX
    const char *name = nl_langinfo(CODESET);
    const QByteArray codeset = name ? QByteArray(name).toUpper() : QByteArray();
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
        codeset == "US-ASCII" || codeset == "UTF-8" || codeset == "UTF8")
        return QByteArrayLiteral("UTF-8");
    return codeset;
#else
    return QByteArray();
#endif
}

QStringEncoder ansiEncoder() {
    const QByteArray name = ansiCodeset();
    if (name.isEmpty())
        return QStringEncoder(QStringConverter::System);
    if (name == "UTF-8")
        return QStringEncoder(QStringConverter::Utf8);
    QStringEncoder encoder(name.constData());
    return encoder.isValid() ? std::move(encoder) : QStringEncoder(QStringConverter::Utf8);
}

QStringDecoder ansiDecoder() {
    const QByteArray name = ansiCodeset();
    if (name.isEmpty())
        return QStringDecoder(QStringConverter::System);
    if (name == "UTF-8")
        return QStringDecoder(QStringConverter::Utf8);
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringConverter::Utf8);
}

} // namespace

void OverrideAnsiCodeset(const QByteArray &name) {
    g_codesetOverride = name;
}

QByteArray ToWireBytes(const QString &text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

QString FromWireBytes(const QByteArray &bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray ToAnsi(const QString &text) {
    QStringEncoder encoder = ansiEncoder();
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray &bytes) {
    QStringDecoder decoder = ansiDecoder();
    return decoder.decode(bytes);
}

bool AnsiIsUtf8() {
    const QString probe = QStringLiteral("\u00e9\u4e2d");
    return ToAnsi(probe) == probe.toUtf8();
}

QByteArray ToAnsiCut(const QString &text, int maxBytes) {
    QByteArray out;
    QStringEncoder encoder = ansiEncoder();
    // Encode character by character (surrogate pairs together) so a cut never splits one.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        const QByteArray piece = encoder.encode(QStringView(text).mid(i, n));
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += n;
    }
    return out;
}

static QString cutAtNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString DecodeTextFile(const QByteArray &bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return cutAtNul(QString::fromUtf8(bytes.mid(3)));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return cutAtNul(d.decode(bytes.mid(2)));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return cutAtNul(d.decode(bytes.mid(2)));
    }
    QStringDecoder locale = ansiDecoder();
    QString text = locale.decode(bytes);
    if (locale.hasError()) {
        // A file written on a Simplified Chinese Windows system, read where the locale is UTF-8.
        QStringDecoder gb("GB18030");
        if (gb.isValid()) {
            const QString alt = gb.decode(bytes);
            if (!gb.hasError())
                text = alt;
        }
    }
    return cutAtNul(text);
}

QStringList SplitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace util
