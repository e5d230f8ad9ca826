/*
 * Maps a design face to an installed font family and builds fonts from it. ResolveFace tries the
 * face's candidate list in order against the installed families. When none is installed it falls
 * back to the application font, or to the system fixed font for "Courier New", and it caches the
 * answer per face. FaceFont puts the resolved family first and a CJK family after it. SetFace
 * gives a widget such a font and records the face in a dynamic property, which FaceOf reads back
 * so a repeated call can return early.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QWidget>

namespace ui {

namespace {

constexpr const char *kFaceProperty = "designFace";

// A face missing from the table is its own only candidate, so an unknown face still goes through
// the installed-family search.
QStringList candidatesFor(const QString &face) {
    static const QHash<QString, QStringList> kCandidates = {
        {QStringLiteral("MS Sans Serif"),
         {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans",
          "Noto Sans"}},
        {QStringLiteral("宋体"),
         {"宋体", "SimSun", "NSimSun", "Noto Serif CJK SC", "AR PL UMing CN", "Noto Sans CJK SC",
          "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Droid Sans Fallback"}},
        {QStringLiteral("黑体"),
         {"黑体", "SimHei", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei",
          "WenQuanYi Micro Hei", "Droid Sans Fallback"}},
        {QStringLiteral("Courier New"),
         {"Courier New", "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono", "Noto Sans Mono",
          "WenQuanYi Micro Hei Mono"}},
    };
    QStringList list = kCandidates.value(face);
    if (list.isEmpty())
        list << face;
    return list;
}

// Candidate order wins over installed order: the first candidate matched, ignoring case, is
// returned in the installed spelling; empty when none matches. With candidates {"SimSun", "Noto
// Sans CJK SC"} and only "noto sans cjk sc" installed, the result is "noto sans cjk sc".
QString firstInstalled(const QStringList &candidates) {
    const QStringList installed = QFontDatabase::families();
    for (const QString &c : candidates) {
        for (const QString &family : installed) {
            if (family.compare(c, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    return {};
}

// Searched once per process; an empty result stays empty, and FaceFont then adds no second family.
QString cjkFallback() {
    static const QString family =
        firstInstalled({"Noto Sans CJK SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                        "Droid Sans Fallback", "AR PL UMing CN"});
    return family;
}

} // namespace

QString ResolveFace(const QString &face) {
    // Entries are never dropped, so a family installed after a face's first lookup is not seen for
    // that face.
    static QHash<QString, QString> cache;
    auto it = cache.constFind(face);
    if (it != cache.constEnd())
        return *it;
    QString family = firstInstalled(candidatesFor(face));
    if (family.isEmpty()) {
        family = face == QLatin1String("Courier New")
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                     : QGuiApplication::font().family();
    }
    cache.insert(face, family);
    return family;
}

QFont FaceFont(const QString &face, int pixelSize) {
    QFont font;
    QStringList families{ResolveFace(face)};
    const QString cjk = cjkFallback();
    // The check keeps the list free of duplicates when the face already resolves to the CJK
    // family, for example "黑体" resolving to "Noto Sans CJK SC".
    if (!cjk.isEmpty() && !families.contains(cjk))
        families << cjk;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

QFont MonospaceFont(int pixelSize) {
    QFont font = FaceFont(QStringLiteral("Courier New"), pixelSize);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QString FaceOf(const QWidget *widget) {
    return widget->property(kFaceProperty).toString();
}

void SetFace(QWidget *widget, const QString &face) {
    if (face.isEmpty())
        return;
    const QFont current = widget->font();
    // A font sized in points has a non-positive pixelSize, so it takes kPageFontPixels; the early
    // return below then fails and the font is replaced even under the same face.
    const int pixels = current.pixelSize() > 0 ? current.pixelSize() : kPageFontPixels;
    // The same face again (the start's language step in English) changes nothing; setting it
    // anyway would walk every child of the page for a font change.
    if (FaceOf(widget) == face && current.pixelSize() == pixels)
        return;
    QFont font = FaceFont(face, pixels);
    // Only boldness is carried over from the old font; other attributes come from FaceFont's
    // defaults.
    font.setBold(current.bold());
    widget->setFont(font);
    widget->setProperty(kFaceProperty, face);
}

} // namespace ui
