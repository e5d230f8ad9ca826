#include "crosspointstrips.h"

#include "crosspointgeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace ui {

PortLabelStrip::PortLabelStrip(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PortLabelStrip::setLabels(QVector<PortLabel> labels) {
    m_labels = std::move(labels);
    update();
}

void PortLabelStrip::clearLabels() {
    m_labels.clear();
    update();
}

void PortLabelStrip::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    const QRect exposed = event->rect();
    p.fillRect(exposed, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    for (const PortLabel &label : std::as_const(m_labels)) {
        if (!label.geometry.intersects(exposed))
            continue;
        // A label shows only what fits its own rectangle, like a label without automatic sizing.
        p.save();
        p.setClipRect(label.geometry);
        p.drawText(label.geometry, Qt::AlignHCenter | Qt::AlignTop, label.text);
        p.restore();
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

void VerticalCaption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Bitmap coordinates (bx, by) of a 232 x 22 text line land at (W - by, bx): a quarter turn
    // clockwise, so the text reads from top to bottom.
    p.translate(kWidth, 0);
    p.rotate(90);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_text);
    const int x = (kHeight - textWidth) / 2;
    const int y = (kWidth - metrics.height()) / 2;
    p.setPen(QColor(Qt::black));
    p.drawText(QPoint(x, y + metrics.ascent()), m_text);
}

OverviewMap::OverviewMap(QWidget *parent) : QWidget(parent), m_picture(picture()) {
    setObjectName(QStringLiteral("Image_Outline"));
    setFixedSize(kMapSize);
    setCursor(Qt::PointingHandCursor);
}

QImage OverviewMap::picture() {
    QImage image(kMapSize, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 255));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, kMapSize.width() - 2, kMapSize.height() - 2), Qt::white);
    // Eight columns of 3 x 2 squares on a pitch of 4 x 3, five rows; one lit per row.
    for (int row = 0; row < 5; ++row) {
        const int lit = (row * 3 + 1) % 8;
        for (int col = 0; col < 8; ++col) {
            const QColor colour = col == lit ? QColor(220, 0, 0) : QColor(150, 150, 150);
            p.fillRect(QRect(4 + col * 4, 3 + row * 3, 3, 2), colour);
        }
    }
    return image;
}

void OverviewMap::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

void OverviewMap::mousePressEvent(QMouseEvent *event) {
    emit pressed(event->button(), event->position().toPoint());
}

} // namespace ui
