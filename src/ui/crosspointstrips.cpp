#include "crosspointstrips.h"

#include "crosspointgeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>

namespace ui {

PortLabelStrip::PortLabelStrip(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void PortLabelStrip::setLabels(QVector<PortLabel> labels, bool horizontal, int pitch) {
    m_labels = std::move(labels);
    m_horizontal = horizontal;
    m_pitch = pitch;
    fitLabels();
    update();
}

void PortLabelStrip::clearLabels() {
    m_labels.clear();
    m_shown.clear();
    m_marks.clear();
    update();
}

void PortLabelStrip::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && !m_labels.isEmpty()) {
        fitLabels();
        update();
    }
}

QRect PortLabelStrip::shownRect(int index) const {
    const QRect g = m_labels.at(index).geometry;
    if (!m_horizontal)
        return g.adjusted(1, 0, -1, 0);
    // Every second label may spread over the hidden neighbours' halves.
    const int spare = (m_step - 1) * m_pitch / 2;
    return g.adjusted(1 - spare, 0, -1 + spare, 0);
}

void PortLabelStrip::setLockedPorts(const QList<int> &ports) {
    bool changed = false;
    for (PortLabel &label : m_labels) {
        const bool locked = ports.contains(label.port);
        changed |= locked != label.locked;
        label.locked = locked;
    }
    if (!changed)
        return;
    fitLabels();
    update();
}

QRect PortLabelStrip::lockMarkRect(int index) const {
    return index >= 0 && index < m_marks.size() ? m_marks.at(index) : QRect();
}

QRect PortLabelStrip::pitchRect(int index) const {
    const QRect g = m_labels.at(index).geometry;
    if (m_horizontal)
        return QRect(g.left(), 0, m_pitch, height());
    return QRect(0, g.top() + 4 - m_pitch / 2, width(), m_pitch);
}

QString PortLabelStrip::shownText(int index) const {
    return index >= 0 && index < m_shown.size() ? m_shown.at(index) : QString();
}

void PortLabelStrip::fitLabels() {
    m_shown.clear();
    m_marks.clear();
    m_step = 1;
    m_fitFont = font();
    if (m_labels.isEmpty() || m_pitch <= 0)
        return;
    // The room one label has across the strip's axis and along it; one pixel stays free on each
    // side, so neighbours never touch.
    const int along = m_pitch - 2;
    const int across = m_horizontal ? height() - m_labels.first().geometry.top() : width() - 2;
    const auto fits = [&](const QFontMetrics &metrics, int room) {
        if (m_horizontal) {
            if (metrics.height() > across)
                return false;
            for (const PortLabel &label : std::as_const(m_labels)) {
                // Names may be shortened; numbers must fit whole.
                const QString number = QString::number(label.port);
                if (metrics.horizontalAdvance(number) > room)
                    return false;
            }
            return true;
        }
        return metrics.height() <= room;
    };
    QFont candidate = font();
    int pixels = QFontInfo(candidate).pixelSize();
    while (pixels > kMinLabelPixels && !fits(QFontMetrics(candidate), along)) {
        --pixels;
        candidate.setPixelSize(pixels);
    }
    // Too small even then: only every second label, or every 5th, 10th, 20th ... on the tiny
    // cells of a grid zoomed out to show all of it.
    const QFontMetrics smallest(candidate);
    for (const int step : {1, 2, 5, 10, 20, 50, 100}) {
        m_step = step;
        if (fits(smallest, step * m_pitch - 2))
            break;
    }
    m_fitFont = candidate;
    m_shown.resize(m_labels.size());
    m_marks.resize(m_labels.size());
    for (int i = 0; i < m_labels.size(); ++i)
        fitLabel(i);
}

void PortLabelStrip::fitLabel(int i) {
    m_shown[i].clear();
    m_marks[i] = QRect();
    if (i % m_step != 0)
        return;
    const QFontMetrics metrics(m_fitFont);
    // The lock mark: a padlock as tall as the text's capitals, at the label's left end.
    const int markHeight = std::max(6, metrics.ascent());
    const int markWidth = std::max(5, markHeight * 3 / 4);
    const PortLabel &label = m_labels.at(i);
    const QRect r = shownRect(i);
    int room = r.width();
    if (label.locked) {
        // A number must stay whole: without room for both, the tint alone marks the lock.
        const int needed = m_horizontal ? metrics.horizontalAdvance(QString::number(label.port))
                                        : metrics.horizontalAdvance(QStringLiteral("…"));
        if (needed + markWidth + 1 <= room) {
            const int top = m_horizontal ? r.top() + std::max(0, metrics.ascent() - markHeight)
                                         : r.top() + 4 - metrics.height() / 2 +
                                               std::max(0, metrics.ascent() - markHeight);
            m_marks[i] = QRect(r.left(), top, markWidth, markHeight);
            room -= markWidth + 1;
        }
    }
    // The middle goes, so names that differ at either end stay apart; a trailing number stays
    // whole.
    const TextWidth width = [&metrics](const QString &text) {
        return metrics.horizontalAdvance(text);
    };
    QString shown = ElideMiddleKeepingNumber(label.text, room, width);
    if (!label.source.isEmpty()) {
        const bool twoLines = !m_horizontal && 2 * metrics.height() <= m_pitch - 2;
        const QString arrow = kSourceArrow.trimmed() + QLatin1Char(' ');
        if (twoLines) {
            m_marks[i].translate(0, -metrics.height() / 2); // beside the first of two lines
            shown +=
                QLatin1Char('\n') + ElideMiddleKeepingNumber(arrow + label.source, room, width);
        } else {
            // On one line the name comes first; the source takes what is left, when it fits
            // whole or the room is enough for more than an ellipsis.
            const int left = room - metrics.horizontalAdvance(shown + kSourceArrow);
            const QString source = ElideMiddleKeepingNumber(label.source, left, width);
            const bool whole = source == label.source;
            if (!source.isEmpty() &&
                (whole || left >= 3 * metrics.horizontalAdvance(QStringLiteral("…"))))
                shown += kSourceArrow + source;
        }
    }
    m_shown[i] = shown;
}

void PortLabelStrip::setSource(int port, const QString &source) {
    for (int i = 0; i < m_labels.size(); ++i) {
        if (m_labels.at(i).port != port)
            continue;
        if (m_labels.at(i).source == source)
            return;
        m_labels[i].source = source;
        if (i < m_shown.size()) {
            fitLabel(i);
            update(pitchRect(i));
        }
        return;
    }
}

QString PortLabelStrip::fullText(int port) const {
    for (const PortLabel &label : m_labels) {
        if (label.port == port)
            return label.source.isEmpty() ? label.text : label.text + kSourceArrow + label.source;
    }
    return QString();
}

namespace {

// A padlock filling `r`: the shackle in the upper part, the body below it.
void drawPadlock(QPainter &p, const QRect &r, const QColor &colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = r.width();
    const qreal h = r.height();
    const qreal bodyTop = r.top() + h * 0.45;
    const qreal pen = std::max(1.0, w / 5.0);
    p.setPen(QPen(colour, pen));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(r.left() + w * 0.22, r.top() + pen / 2, w * 0.56, h * 0.6);
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), bodyTop));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), bodyTop));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(r.left(), bodyTop, w, r.bottom() + 1 - bodyTop));
    p.restore();
}

} // namespace

void PortLabelStrip::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    const QRect exposed = event->rect();
    p.fillRect(exposed, palette().color(QPalette::Window));
    // Locked labels first get their tint over the whole cell pitch, shown or not, so the lock
    // is seen even where only every second label has room.
    for (int i = 0; i < m_labels.size(); ++i) {
        if (m_labels.at(i).locked && pitchRect(i).intersects(exposed))
            p.fillRect(pitchRect(i).adjusted(m_horizontal ? 1 : 0, m_horizontal ? 0 : 1,
                                             m_horizontal ? -1 : 0, m_horizontal ? 0 : -1),
                       QColor::fromRgb(kLockedTint));
    }
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(ink);
    p.setFont(m_fitFont);
    const QFontMetrics metrics(m_fitFont);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QString &text = m_shown.at(i);
        if (text.isEmpty())
            continue;
        QRect rect = shownRect(i);
        const QRect mark = m_marks.at(i);
        if (!mark.isEmpty()) {
            if (mark.intersects(exposed))
                drawPadlock(p, mark, ink);
            rect.setLeft(mark.right() + 2);
        }
        if (!m_horizontal) { // centred on its row (4 pixels below the label's top)
            const int lines = int(text.count(QLatin1Char('\n'))) + 1;
            rect.setHeight(lines * metrics.height());
            rect.moveTop(m_labels.at(i).geometry.top() + 4 - lines * metrics.height() / 2);
        }
        if (!rect.intersects(exposed))
            continue;
        p.save();
        p.setClipRect(rect);
        p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text);
        p.restore();
    }
}

int PortLabelStrip::portAt(QPoint pos) const {
    for (int i = 0; i < m_labels.size(); ++i) {
        // The whole cell pitch counts, also for a label that is not shown.
        const QRect g = m_labels.at(i).geometry;
        const bool inside = m_horizontal ? pos.x() >= g.left() && pos.x() < g.left() + m_pitch
                                         : pos.y() >= g.top() + 4 - m_pitch / 2 &&
                                               pos.y() < g.top() + 4 - m_pitch / 2 + m_pitch;
        if (inside)
            return m_labels.at(i).port;
    }
    return -1;
}

void PortLabelStrip::mouseMoveEvent(QMouseEvent *event) {
    const int port = portAt(event->position().toPoint());
    if (port != m_hovered) {
        m_hovered = port;
        emit labelHovered(port);
    }
}

void PortLabelStrip::mousePressEvent(QMouseEvent *event) {
    const int port = portAt(event->position().toPoint());
    if (port < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit labelPressed(port, event->button(), event->modifiers(), event->globalPosition().toPoint());
    event->accept();
}

void PortLabelStrip::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (m_hovered >= 0) {
        m_hovered = -1;
        emit labelHovered(-1);
    }
}

VerticalCaption::VerticalCaption(QWidget *parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    // The toolkit's default face, not the page's: the language switch changes only the latter.
    QFont captionFont;
    captionFont.setFamilies(QApplication::font().families());
    captionFont.setPointSize(12);
    setFont(captionFont);
}

void VerticalCaption::setText(const QString &text) {
    m_text = text;
    update();
}

bool VerticalCaption::StacksUpright(const QString &text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

QVector<QRect> VerticalCaption::stackedBoxes() const {
    QVector<QRect> boxes;
    if (!StacksUpright(m_text))
        return boxes;
    // One square box per character, as tall as a line, the column centred on the caption.
    const QFontMetrics metrics(font());
    const int step = metrics.height();
    const int total = int(m_text.size()) * step;
    int top = (kHeight - total) / 2;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        boxes.append(QRect(0, top, kWidth, step));
        top += step;
    }
    return boxes;
}

void VerticalCaption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QColor(Qt::black));
    if (StacksUpright(m_text)) {
        // Chinese is written top to bottom with its characters upright.
        const QVector<QRect> boxes = stackedBoxes();
        for (int i = 0; i < boxes.size(); ++i)
            p.drawText(boxes.at(i), Qt::AlignCenter, m_text.at(i));
        return;
    }
    // Bitmap coordinates (bx, by) of a 232 x 22 text line land at (W - by, bx): a quarter turn
    // clockwise, so the text reads from top to bottom.
    p.translate(kWidth, 0);
    p.rotate(90);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_text);
    const int x = (kHeight - textWidth) / 2;
    const int y = (kWidth - metrics.height()) / 2;
    p.drawText(QPoint(x, y + metrics.ascent()), m_text);
}

OverviewMap::OverviewMap(QWidget *parent) : QWidget(parent), m_picture(picture(0, 0, {})) {
    setObjectName(QStringLiteral("Image_Outline"));
    setFixedSize(kMapSize);
    setCursor(Qt::PointingHandCursor);
}

QImage OverviewMap::picture(int columns, int rows, const QVector<QPoint> &lit) {
    QImage image(kMapSize, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 255));
    const QRect field(1, 1, kMapSize.width() - 2, kMapSize.height() - 2);
    QPainter p(&image);
    p.fillRect(field, Qt::white);
    if (columns < 1 || rows < 1)
        return image;
    // Each cell's share of the field, at least one pixel.
    const auto span = [](int index, int count, int start, int extent, int *from, int *size) {
        *from = start + int(qint64(index) * extent / count);
        const int to = start + int(qint64(index + 1) * extent / count);
        *size = std::max(1, to - *from);
    };
    for (const QPoint &cell : lit) {
        if (cell.x() < 0 || cell.y() < 0 || cell.x() >= columns || cell.y() >= rows)
            continue;
        int x = 0, w = 0, y = 0, h = 0;
        span(cell.x(), columns, field.left(), field.width(), &x, &w);
        span(cell.y(), rows, field.top(), field.height(), &y, &h);
        p.fillRect(QRect(x, y, w, h), QColor(220, 0, 0));
    }
    return image;
}

void OverviewMap::setRouting(int columns, int rows, const QVector<QPoint> &lit) {
    QImage next = picture(columns, rows, lit);
    if (next == m_picture)
        return;
    m_picture = std::move(next);
    update();
}

void OverviewMap::setRegion(const QRect &region) {
    if (region == m_region)
        return;
    m_region = region;
    update();
}

void OverviewMap::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    if (m_region.isEmpty())
        return;
    // The shown part: a one-pixel outline, inside the region so it never covers the border.
    p.setPen(QColor::fromRgb(kRegionColour));
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_region.adjusted(0, 0, -1, -1));
}

void OverviewMap::mousePressEvent(QMouseEvent *event) {
    emit pressed(event->button(), event->position().toPoint());
}

void OverviewMap::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() != Qt::NoButton)
        emit dragged(event->position().toPoint());
}

EdgeMarkers::EdgeMarkers(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EdgeMarkers_BS"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void EdgeMarkers::setMarkers(const QVector<QRect> &before, const QVector<QRect> &after,
                             bool horizontal) {
    if (before == m_before && after == m_after && horizontal == m_horizontal)
        return;
    QRegion changed;
    for (const QRect &r : std::as_const(m_before))
        changed += r;
    for (const QRect &r : std::as_const(m_after))
        changed += r;
    m_before = before;
    m_after = after;
    m_horizontal = horizontal;
    for (const QRect &r : std::as_const(m_before))
        changed += r;
    for (const QRect &r : std::as_const(m_after))
        changed += r;
    update(changed);
}

void EdgeMarkers::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 0, 0), 1));
    p.setBrush(QColor(230, 20, 10));
    // A wedge pointing out of the view, toward the lit input.
    const auto wedge = [&](const QRectF &r, bool before) {
        QPolygonF shape;
        if (m_horizontal) {
            const qreal tip = before ? r.left() : r.right();
            const qreal base = before ? r.right() : r.left();
            shape << QPointF(base, r.top()) << QPointF(tip, r.center().y())
                  << QPointF(base, r.bottom());
        } else {
            const qreal tip = before ? r.top() : r.bottom();
            const qreal base = before ? r.bottom() : r.top();
            shape << QPointF(r.left(), base) << QPointF(r.center().x(), tip)
                  << QPointF(r.right(), base);
        }
        p.drawPolygon(shape);
    };
    for (const QRect &r : std::as_const(m_before)) {
        if (r.intersects(event->rect()))
            wedge(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), true);
    }
    for (const QRect &r : std::as_const(m_after)) {
        if (r.intersects(event->rect()))
            wedge(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), false);
    }
}

} // namespace ui
