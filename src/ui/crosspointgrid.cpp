#include "crosspointgrid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace ui {

namespace {

// A push button filling the whole picture: a dark outline, a bevel (light top-left, dark
// bottom-right) and a face that the caller paints. The bevel keeps its width at any size.
QImage buttonPicture(QSize size, const QColor &light, const QColor &dark, const QBrush &face) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(dark);
    const int w = size.width();
    const int h = size.height();
    const int bevel = std::clamp(std::min(w, h) / 12, 1, 3);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    const QPoint upperLeft[] = {
        {0, 0}, {w, 0}, {w - bevel, bevel}, {bevel, bevel}, {bevel, h - bevel}, {0, h}};
    p.drawPolygon(upperLeft, 6);
    p.fillRect(QRect(bevel, bevel, w - 2 * bevel, h - 2 * bevel), face);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    return image;
}

} // namespace

QImage BuiltInSetPicture(QSize size) {
    if (size.isEmpty())
        return {};
    const qreal w = size.width();
    const qreal h = size.height();
    // A lamp lit from the upper left: a bright spot fading to deep red at the rim.
    QRadialGradient glow(QPointF(w * 0.4, h * 0.37), std::max(w, h) * 0.65);
    glow.setColorAt(0.0, QColor(255, 205, 195));
    glow.setColorAt(0.22, QColor(255, 60, 40));
    glow.setColorAt(1.0, QColor(165, 0, 0));
    return buttonPicture(size, QColor(255, 150, 140), QColor(110, 0, 0), QBrush(glow));
}

QImage BuiltInUnsetPicture(QSize size) {
    if (size.isEmpty())
        return {};
    QLinearGradient face(QPointF(0, 0), QPointF(0, size.height()));
    face.setColorAt(0.0, QColor(224, 224, 224));
    face.setColorAt(1.0, QColor(174, 174, 174));
    return buttonPicture(size, QColor(250, 250, 250), QColor(120, 120, 120), QBrush(face));
}

CrosspointGrid::CrosspointGrid(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image_BS"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Reachable with Tab and by a click, so the arrow keys can move the frame.
    setFocusPolicy(Qt::StrongFocus);
}

void CrosspointGrid::setPictures(const QImage &set, const QImage &unset) {
    // A null picture (a file that could not be read) keeps the one in use.
    if (!set.isNull())
        m_setPicture = set;
    if (!unset.isNull())
        m_unsetPicture = unset;
    scalePictures();
    update();
}

void CrosspointGrid::scalePictures() {
    const QSize size(m_geometry.cellWidth - 1, m_geometry.cellHeight - 1);
    if (!m_geometry.isValid() || size.width() < 1 || size.height() < 1) {
        m_setScaled = QPixmap();
        m_unsetScaled = QPixmap();
        return;
    }
    // Made once per cell size, so painting a cell is a plain copy. The built-in pictures are
    // drawn at the cell's size (a stretched 38 x 38 bevel would grow thick); pictures from
    // files are stretched. Both are made in device pixels so they stay sharp on dense screens.
    m_pictureRatio = devicePixelRatioF();
    const QSize device = (QSizeF(size) * m_pictureRatio).toSize();
    // On the tiny cells of a grid zoomed out to show all of it, a bevel would leave no face:
    // there the buttons are plain patches of the face colours.
    const bool plain = size.width() < kPlainCellBelow || size.height() < kPlainCellBelow;
    auto fit = [this, &device, plain](const QImage &picture, QImage (*builtIn)(QSize),
                                      QRgb plainColour) {
        QImage image;
        if (plain) {
            image = QImage(device, QImage::Format_RGB32);
            image.fill(plainColour);
        } else {
            image = picture.isNull()
                        ? builtIn(device)
                        : picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(m_pictureRatio);
        return pixmap;
    };
    m_setScaled = fit(m_setPicture, BuiltInSetPicture, kPlainSetColour);
    m_unsetScaled = fit(m_unsetPicture, BuiltInUnsetPicture, kPlainUnsetColour);
}

void CrosspointGrid::resetSurface(const PanelGeometry &geometry, QSize view,
                                  const QVector<bool> &lit) {
    const bool cellSizeChanged = geometry.cellWidth != m_geometry.cellWidth ||
                                 geometry.cellHeight != m_geometry.cellHeight ||
                                 m_setScaled.isNull() || m_pictureRatio != devicePixelRatioF();
    m_geometry = geometry;
    m_lit = lit;
    m_lit.resize(qsizetype(geometry.columns) * geometry.rows);
    m_frames.clear();
    m_armed.clear();
    m_audio.fill(-1, geometry.outPorts + 1);
    if (cellSizeChanged)
        scalePictures();
    const int width = std::min(kSurfaceLimit, std::max(view.width(), geometry.gridWidth()));
    const int height = std::min(kSurfaceLimit, std::max(view.height(), geometry.gridHeight()));
    setFixedSize(width, height);
    update();
}

bool CrosspointGrid::isLit(int column, int row) const {
    if (column < 0 || row < 0 || column >= m_geometry.columns || row >= m_geometry.rows)
        return false;
    return m_lit.at(qsizetype(row) * m_geometry.columns + column);
}

void CrosspointGrid::DrawButton(int input, int output, bool set) {
    int column = 0;
    int row = 0;
    if (!ButtonCell(m_geometry, input, output, &column, &row))
        return;
    m_lit[qsizetype(row) * m_geometry.columns + column] = set;
    update(ButtonRect(m_geometry, column, row));
}

void CrosspointGrid::showRoute(int output, int input) {
    const PanelGeometry &g = m_geometry;
    if (!g.isValid() || output < 1 || output > g.outPorts)
        return;
    QRegion changed;
    for (int i = 0; i <= g.inPorts; ++i) {
        int column = 0;
        int row = 0;
        if (!ButtonCell(g, i, output, &column, &row))
            continue;
        const qsizetype at = qsizetype(row) * g.columns + column;
        const bool set = i == input;
        if (m_lit.at(at) == set)
            continue;
        m_lit[at] = set;
        changed += ButtonRect(g, column, row);
        // A hover frame takes its colour from the cell it surrounds.
        const QPoint cell(column + 1, row + 1);
        if (m_frames.contains(cell))
            changed += frameRegion(cell);
    }
    if (!changed.isEmpty())
        update(changed);
}

void CrosspointGrid::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void CrosspointGrid::setArmedCells(const QVector<QPoint> &cells) {
    QRegion changed;
    for (const QPoint &cell : std::as_const(m_armed))
        changed += ButtonRect(m_geometry, cell.x(), cell.y());
    m_armed.clear();
    for (const QPoint &cell : cells) {
        if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_geometry.columns ||
            cell.y() >= m_geometry.rows)
            continue;
        m_armed.append(cell);
        changed += ButtonRect(m_geometry, cell.x(), cell.y());
    }
    update(changed);
}

QRect CrosspointGrid::audioMarkRect(int column, int row) const {
    const QRect cell = ButtonRect(m_geometry, column, row);
    // About a third of the smaller side, never less than 4 pixels, inside the picture.
    const int side = std::max(4, std::min(cell.width(), cell.height()) / 3);
    return QRect(cell.right() - side - 1, cell.bottom() - side - 1, side, side);
}

void CrosspointGrid::setAudioRoute(int output, int input) {
    if (output < 1 || output >= m_audio.size())
        return;
    const int old = m_audio.at(output);
    int column = 0;
    int row = 0;
    if (!ButtonCell(m_geometry, input, output, &column, &row))
        input = -1;
    if (old == input)
        return;
    m_audio[output] = input;
    if (old >= 0 && ButtonCell(m_geometry, old, output, &column, &row))
        update(ButtonRect(m_geometry, column, row));
    if (input >= 0 && ButtonCell(m_geometry, input, output, &column, &row))
        update(ButtonRect(m_geometry, column, row));
}

QRegion CrosspointGrid::frameRegion(QPoint cell) const {
    return QRegion(FrameOuterRect(m_geometry, cell.x(), cell.y()))
        .subtracted(QRegion(FrameInnerRect(m_geometry, cell.x(), cell.y())));
}

void CrosspointGrid::ToggleCursorFrame(int col, int row) {
    if (col <= 0 || row <= 0)
        return;
    const QPoint cell(col, row);
    const qsizetype at = m_frames.indexOf(cell);
    if (at >= 0)
        m_frames.removeAt(at);
    else
        m_frames.append(cell);
    update(frameRegion(cell));
}

void CrosspointGrid::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    const QRect exposed = event->rect();
    ++m_stats.paintEvents;
    m_stats.pixelsPainted += qint64(exposed.width()) * exposed.height();
    p.fillRect(exposed, palette().color(QPalette::Window));
    const PanelGeometry &g = m_geometry;
    if (!g.isValid() || m_setScaled.isNull())
        return;

    // Only the cells that meet the exposed rectangle; the update region may be smaller still.
    const QRegion region = event->region();
    const int firstCol = std::max(0, exposed.left() / g.pitchX());
    const int lastCol = std::min(g.columns - 1, exposed.right() / g.pitchX());
    const int firstRow = std::max(0, exposed.top() / g.pitchY());
    const int lastRow = std::min(g.rows - 1, exposed.bottom() / g.pitchY());
    const bool simple = region.rectCount() <= 1;
    const bool hasAudio =
        std::any_of(m_audio.cbegin(), m_audio.cend(), [](int i) { return i >= 0; });
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstCol; c <= lastCol; ++c) {
            const QRect cell = ButtonRect(g, c, r);
            if (!cell.intersects(exposed) || (!simple && !region.intersects(cell)))
                continue;
            const bool armed = !m_armed.isEmpty() && isArmed(c, r);
            p.drawPixmap(cell.topLeft(), isLit(c, r) && !armed ? m_setScaled : m_unsetScaled);
            if (hasAudio) {
                const Crosspoint ports = CellPorts(g, c + 1, r + 1);
                if (m_audio.value(ports.output, -1) == ports.input) {
                    // Audio goes here while the video lights another cell of the output.
                    const QRect mark = audioMarkRect(c, r);
                    p.fillRect(mark, QColor(0, 60, 20));
                    p.fillRect(mark.adjusted(1, 1, -1, -1), QColor::fromRgb(kAudioMarkColour));
                }
            }
            if (armed) {
                // Waiting for Take: an unlit button with an amber core and a dark rim, unlike
                // both a lit and an unlit button at any cell size.
                const int inset = std::max(1, std::min(cell.width(), cell.height()) / 5);
                const QRect core = cell.adjusted(inset, inset, -inset, -inset);
                p.fillRect(core, QColor(60, 40, 0));
                p.fillRect(core.adjusted(1, 1, -1, -1), QColor::fromRgb(kArmedColour));
            }
            ++m_stats.cellsPainted;
        }
    }

    // The aqua hover frame in XOR: painting it over freshly drawn pixels shows it, and the
    // surface without it is what the cells alone give. Around a lit button XOR turns the grey
    // band red next to a red button, so there the frame is drawn in solid aqua.
    for (const QPoint &cell : std::as_const(m_frames)) {
        const QRegion frame = frameRegion(cell);
        if (!frame.intersects(exposed))
            continue;
        const bool lit = isLit(cell.x() - 1, cell.y() - 1);
        p.setCompositionMode(lit ? QPainter::CompositionMode_SourceOver
                                 : QPainter::RasterOp_SourceXorDestination);
        const QColor colour = lit ? QColor::fromRgb(kLitFrameColour) : QColor(0, 255, 255);
        for (const QRect &part : frame)
            p.fillRect(part, colour);
    }
    if (m_dimmed) {
        // Faded toward the background: the last known routing stays readable, but the grid
        // no longer looks as if it could be used.
        QColor veil = palette().color(QPalette::Window);
        veil.setAlpha(170);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(exposed, veil);
    }
}

void CrosspointGrid::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved(event->position().toPoint());
}

void CrosspointGrid::mousePressEvent(QMouseEvent *event) {
    emit mousePressed(event->button(), event->position().toPoint());
}

void CrosspointGrid::mouseReleaseEvent(QMouseEvent *event) {
    emit mouseReleased(event->button(), event->position().toPoint());
}

void CrosspointGrid::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    emit mouseLeft();
}

void CrosspointGrid::keyPressEvent(QKeyEvent *event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (modifiers)
            break;
        emit keyPressed(event->key());
        event->accept();
        return;
    case Qt::Key_L: // lock or unlock the framed output, with or without Ctrl
        if (modifiers & ~Qt::KeyboardModifiers(Qt::ControlModifier))
            break;
        emit keyPressed(event->key());
        event->accept();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CrosspointGrid::wheelEvent(QWheelEvent *event) {
    emit wheelTurned(event->angleDelta(), event->modifiers());
    event->accept();
}

void CrosspointGrid::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    emit focusEntered();
}

void CrosspointGrid::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    emit focusLeft(event->reason());
}

void CrosspointGrid::contextMenuEvent(QContextMenuEvent *event) {
    // The right button pans; only the keyboard's menu key opens the output's menu.
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit contextMenuKey();
    event->accept();
}

} // namespace ui
