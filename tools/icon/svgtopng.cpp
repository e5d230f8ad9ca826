// Renders the program's icon (packaging/icons/vududoro.svg) as a PNG without an SVG library.
// The icon is drawn with a small subset of SVG: the root's viewBox and rect (with rx), line and
// circle elements carrying fill, stroke, stroke-width and stroke-linecap attributes. Anything
// else is refused, so the PNG can never silently leave out part of the drawing.
//
//     svgtopng IN.svg OUT.png SIZE

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Empty or "none" yields an invalid QColor and still succeeds, meaning no paint; any other text
// must parse with QColor::fromString, else the element is refused.
bool readColor(const QXmlStreamAttributes &attrs, const char *name, QColor *color) {
    const QString text = attrs.value(QLatin1String(name)).toString();
    if (text.isEmpty() || text == QLatin1String("none")) {
        *color = QColor();
        return true;
    }
    *color = QColor::fromString(text);
    return color->isValid();
}

// A missing attribute gives 0 and leaves ok untouched; a present but unparsable one clears ok, and
// since ok is only ever ANDed, one check after several reads catches any failure.
double number(const QXmlStreamAttributes &attrs, const char *name, bool *ok) {
    if (!attrs.hasAttribute(QLatin1String(name)))
        return 0.0;
    bool good = false;
    const double value = attrs.value(QLatin1String(name)).toDouble(&good);
    *ok = *ok && good;
    return value;
}

// Sets the pen and brush of one element; false when an attribute cannot be read.
bool applyStyle(QPainter &p, const QXmlStreamAttributes &attrs) {
    // The same list is checked for every element kind, so an attribute that belongs to another
    // kind (such as r on a rect) passes here and is simply not read.
    static const char *const kKnown[] = {
        "x",  "y",  "width", "height", "rx",   "x1",     "y1",           "x2",
        "y2", "cx", "cy",    "r",      "fill", "stroke", "stroke-width", "stroke-linecap"};
    for (const QXmlStreamAttribute &a : attrs) {
        bool known = false;
        for (const char *k : kKnown)
            known = known || a.name() == QLatin1String(k);
        if (!known) {
            std::fprintf(stderr, "svgtopng: unsupported attribute %s\n",
                         qPrintable(a.name().toString()));
            return false;
        }
    }
    QColor fill, stroke;
    if (!readColor(attrs, "fill", &fill) || !readColor(attrs, "stroke", &stroke))
        return false;
    bool ok = true;
    // Without stroke-width the pen is 1 viewBox unit wide, since the painter's scale applies to
    // it.
    const double width = attrs.hasAttribute(QLatin1String("stroke-width"))
                             ? number(attrs, "stroke-width", &ok)
                             : 1.0;
    const QString cap = attrs.value(QLatin1String("stroke-linecap")).toString();
    // Only round and butt are taken; an empty cap falls to FlatCap below, which matches SVG's butt
    // default.
    if (!ok || (!cap.isEmpty() && cap != QLatin1String("round") && cap != QLatin1String("butt")))
        return false;
    // SVG's default fill is black; an element without a fill attribute keeps it.
    if (!attrs.hasAttribute(QLatin1String("fill")))
        fill = Qt::black;
    p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    if (stroke.isValid()) {
        QPen pen(stroke, width);
        pen.setCapStyle(cap == QLatin1String("round") ? Qt::RoundCap : Qt::FlatCap);
        // Miter joins follow SVG's default line join; a line or circle has no corners, so only a
        // stroked rect with a zero rx is affected.
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    return true;
}

// The first start element must be svg with a four-number viewBox; each later start element is one
// drawn shape, painted in document order, so later shapes cover earlier ones.
bool render(QXmlStreamReader &xml, QImage &image) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    bool root = true;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes attrs = xml.attributes();
        const QStringView name = xml.name();
        bool ok = true;
        if (root) {
            if (name != QLatin1String("svg"))
                return false;
            const QStringList box = attrs.value(QLatin1String("viewBox"))
                                        .toString()
                                        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (box.size() != 4)
                return false;
            // Scaling first and then translating moves the origin in viewBox units: viewBox "8 8
            // 48 48" at SIZE 96 gives a scale of 2, and the point (8,8) lands on pixel (0,0).
            p.scale(image.width() / box.at(2).toDouble(), image.height() / box.at(3).toDouble());
            p.translate(-box.at(0).toDouble(), -box.at(1).toDouble());
            root = false;
            // Skipping is deliberately not done for the root, so the next readNextStartElement
            // returns its first child; the loop ends when the root closes.
            continue; // descend into the root's children
        }
        if (name == QLatin1String("rect")) {
            const QRectF r(number(attrs, "x", &ok), number(attrs, "y", &ok),
                           number(attrs, "width", &ok), number(attrs, "height", &ok));
            const double rx = number(attrs, "rx", &ok);
            if (!ok || !applyStyle(p, attrs))
                return false;
            p.drawRoundedRect(r, rx, rx);
        } else if (name == QLatin1String("line")) {
            const QLineF l(number(attrs, "x1", &ok), number(attrs, "y1", &ok),
                           number(attrs, "x2", &ok), number(attrs, "y2", &ok));
            if (!ok || !applyStyle(p, attrs))
                return false;
            p.drawLine(l);
        } else if (name == QLatin1String("circle")) {
            const QPointF c(number(attrs, "cx", &ok), number(attrs, "cy", &ok));
            const double r = number(attrs, "r", &ok);
            if (!ok || !applyStyle(p, attrs))
                return false;
            p.drawEllipse(c, r, r);
        } else {
            std::fprintf(stderr, "svgtopng: unsupported element %s\n", qPrintable(name.toString()));
            return false;
        }
        // Moves the reader to the end of this shape so the next call finds its next sibling rather
        // than anything inside it.
        xml.skipCurrentElement();
    }
    // A document with no start element at all leaves root true and fails, as does any XML parse
    // error.
    return !root && !xml.hasError();
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgtopng IN.svg OUT.png SIZE\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "svgtopng: cannot read %s\n", argv[1]);
        return 1;
    }
    // A SIZE that is not a number reads as 0 and is refused by the range check below.
    const int size = QByteArray(argv[3]).toInt();
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "svgtopng: bad size %s\n", argv[3]);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Pixels that no shape touches stay fully transparent in the PNG.
    image.fill(Qt::transparent);
    QXmlStreamReader xml(&in);
    if (!render(xml, image)) {
        // When the refusal came from the subset checks rather than the XML, errorString is empty
        // and the reason was already printed by applyStyle or render.
        std::fprintf(stderr, "svgtopng: %s is not in the supported subset (%s)\n", argv[1],
                     qPrintable(xml.errorString()));
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "svgtopng: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
