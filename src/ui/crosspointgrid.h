#pragma once

#include "crosspointgeometry.h"

#include <QImage>
#include <QPixmap>
#include <QVector>
#include <QWidget>

namespace ui {

/// The built-in picture of a set crosspoint: a lit red button (38 x 38 unless asked otherwise).
QImage BuiltInSetPicture(QSize size = QSize(38, 38));
/// The built-in picture of an unset crosspoint: a grey button (38 x 38 unless asked otherwise).
QImage BuiltInUnsetPicture(QSize size = QSize(38, 38));

/// The button grid (Image_BS): a drawing surface in grid coordinates that keeps which cells are
/// lit and which hover frames are drawn, and paints only the exposed cells on demand. The surface
/// is as large as the grid (at least its view, at most 6680 x 6680 pixels); its position inside
/// the view is the scroll position.
class CrosspointGrid : public QWidget {
    Q_OBJECT
public:
    /// The hover frame's colour around a set cell.
    static constexpr QRgb kLitFrameColour = 0xff00ffff;
    /// Button pictures narrower or lower than this many pixels are drawn as plain patches.
    static constexpr int kPlainCellBelow = 5;
    static constexpr QRgb kPlainSetColour = 0xffe01400;
    static constexpr QRgb kPlainUnsetColour = 0xffa8a8a8;

    explicit CrosspointGrid(QWidget *parent = nullptr);

    /// Pictures of a set and of an unset button, stretched to the cell when painted; a null
    /// picture keeps the one in use (at first the built-in one).
    void setPictures(const QImage &set, const QImage &unset);

    /// Starts a new panel: takes the geometry, sizes the surface for `view`, clears every cell
    /// and every frame. `lit` gives, per 0-based cell (row-major, columns wide), whether it is set.
    void resetSurface(const PanelGeometry &geometry, QSize view, const QVector<bool> &lit);

    /// DrawButton: draws one crosspoint as set or unset; nothing outside the matrix.
    void DrawButton(int input, int output, bool set);
    /// Shows output `output` routed from `input` (none lit for an input outside the matrix):
    /// only the cells of that output whose state changes are redrawn.
    void showRoute(int output, int input);
    /// Dimmed: the whole surface is drawn faded (commands do not reach the switcher now).
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    /// Take mode: the cells drawn as armed (0-based column, row), unlit buttons with an amber
    /// core; every other cell is drawn as before. A reset clears them.
    void setArmedCells(const QVector<QPoint> &cells);
    bool isArmed(int column, int row) const { return m_armed.contains(QPoint(column, row)); }
    /// The colour of an armed cell's core.
    static constexpr QRgb kArmedColour = 0xffffb000;
    /// Audio breakaway: output `output` takes its audio from `input` while the shown (video)
    /// plane lights another cell; that cell gets the audio mark. -1 (or the lit input) clears it.
    void setAudioRoute(int output, int input);
    /// The input whose cell carries output `output`'s audio mark; -1 for none.
    int audioMark(int output) const { return m_audio.value(output, -1); }
    /// The rectangle of the audio mark in the 0-based cell: a small green square at its lower
    /// right corner.
    QRect audioMarkRect(int column, int row) const;
    /// The colour of the audio mark.
    static constexpr QRgb kAudioMarkColour = 0xff10c040;

    /// ToggleCursorFrame: draws the hover frame around 1-based cell (col, row), or erases it when
    /// it is drawn; nothing for col or row <= 0. Around an unset cell the frame is the aqua XOR
    /// pen; around a set (red) cell, where XOR would give red on red, it is drawn in
    /// kLitFrameColour.
    void ToggleCursorFrame(int col, int row);

    const PanelGeometry &panelGeometry() const { return m_geometry; }
    /// Whether the 0-based cell is drawn set.
    bool isLit(int column, int row) const;
    /// The cells that carry a hover frame (1-based column, row); normally one or none.
    QVector<QPoint> frames() const { return m_frames; }

    /// Paint statistics since the last reset, for the benchmark.
    struct PaintStats {
        int paintEvents = 0;
        int cellsPainted = 0;
        qint64 pixelsPainted = 0;
    };
    PaintStats paintStats() const { return m_stats; }
    void resetPaintStats() { m_stats = {}; }

signals:
    /// The pointer moved over the surface (coordinates on the surface).
    void mouseMoved(QPoint pos);
    void mousePressed(Qt::MouseButton button, QPoint pos);
    void mouseReleased(Qt::MouseButton button, QPoint pos);
    /// The pointer left the surface.
    void mouseLeft();
    /// A key the grid acts on (arrows, Home, End, Enter, Space, L or Ctrl+L) was pressed while
    /// it had focus.
    void keyPressed(int key);
    /// The wheel turned over the surface.
    void wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    /// The grid got the keyboard focus.
    void focusEntered();
    /// The grid lost the keyboard focus for `reason`.
    void focusLeft(Qt::FocusReason reason);
    /// The context-menu key was pressed while the grid had focus.
    void contextMenuKey();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void scalePictures();
    QRegion frameRegion(QPoint cell) const;

    PanelGeometry m_geometry;
    QVector<bool> m_lit;
    QVector<QPoint> m_frames;
    QVector<QPoint> m_armed;
    QVector<int> m_audio;  // per output (index output): the input of its audio mark, or -1
    QImage m_setPicture;   // null: the built-in picture
    QImage m_unsetPicture; // null: the built-in picture
    QPixmap m_setScaled;
    QPixmap m_unsetScaled;
    qreal m_pictureRatio = 1.0; // device pixel ratio the pictures were made for
    bool m_dimmed = false;
    PaintStats m_stats;
};

} // namespace ui
