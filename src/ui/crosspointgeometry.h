#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

// The crosspoint panel's arithmetic as plain functions: layout, hit testing, label placement,
// the hover status text, the crosspoint command and the scroll bounds. Nothing here touches a
// widget, so every rule can be checked from a table.
namespace ui {

/// Size of the grid view (ScrollBox_BS) in the window's design size.
inline constexpr QSize kDesignGridView{687, 422};
/// Largest drawing surface; cells beyond it are clipped.
inline constexpr int kSurfaceLimit = 6680;
/// Size of the overview map (Image_Outline).
inline constexpr QSize kMapSize{40, 20};

/// Layout of the button grid as computed by a rebuild.
struct PanelGeometry {
    int inPorts = 0;
    int outPorts = 0;
    bool inputsAcross = true; // InputsAcross
    int horzCount = 0;        // HorzCount
    int vertCount = 0;        // VertCount
    int horzOrigin = 0;       // HorzOrigin
    int vertOrigin = 1;       // VertOrigin
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;          // CellWidth
    int cellHeight = 0;         // CellHeight
    bool panelOverflow = false; // PanelOverflow

    bool isValid() const { return columns > 0 && rows > 0; }
    int pitchX() const { return cellWidth + 1; }
    int pitchY() const { return cellHeight + 1; }
    /// Width of the horizontal label strip and of the grid: columns x pitch.
    int gridWidth() const { return columns * pitchX(); }
    /// Height of the vertical label strip and of the grid: rows x pitch.
    int gridHeight() const { return rows * pitchY(); }
};

/// Orientation, counts, origins and cell size for `view` (the grid view's size). `largeMinimum`
/// is true when a port-name list holds more than one line (cells at least 48 x 40, else 16 x 16).
/// Counts below 1 give an invalid geometry (a rebuild then does nothing).
PanelGeometry ComputePanelGeometry(int inPorts, int outPorts, QSize view, bool largeMinimum);

/// One crosspoint as a port pair.
struct Crosspoint {
    int input = -1;
    int output = 0;
};

/// The port pair of the cell in 1-based column `col` and row `row` (no range check).
Crosspoint CellPorts(const PanelGeometry &g, int col, int row);

/// CursorCell: the port pair of the framed cell, and whether it is a valid crosspoint.
bool CursorCell(const PanelGeometry &g, int hoverCol, int hoverRow, Crosspoint *cell);

/// The 1-based cell under point `pos` of the grid surface; false outside the strict bounds
/// 0 < x < grid width, 0 < y < grid height.
bool CellAtPoint(const PanelGeometry &g, QPoint pos, int *col, int *row);

/// The 0-based column and row of a port pair; false when the pair lies outside the matrix.
bool ButtonCell(const PanelGeometry &g, int input, int output, int *column, int *row);

/// The rectangle a button picture covers for the 0-based cell: (CellWidth - 1) x (CellHeight - 1)
/// pixels at the cell's origin, leaving a two-pixel band to the next picture.
QRect ButtonRect(const PanelGeometry &g, int column, int row);

/// The outer bounds of the hover frame around 1-based cell (col, row): three pixels wide, the
/// two-pixel band around the picture and the picture's outermost pixel. Empty for col or row <= 0.
QRect FrameOuterRect(const PanelGeometry &g, int col, int row);
/// The part inside the frame that the frame leaves untouched.
QRect FrameInnerRect(const PanelGeometry &g, int col, int row);

/// Geometry of the label of port `port` on the horizontal strip; `lineHeight` is the height of
/// one line of the label font.
QRect HorzLabelRect(const PanelGeometry &g, int port, int lineHeight);
/// Geometry of the label of port `port` on the vertical strip of width `stripWidth`.
QRect VertLabelRect(const PanelGeometry &g, int port, int stripWidth, int lineHeight);

/// The three words of the hover status text (LangText rows 88, 89, 90).
struct StatusWords {
    QString input;
    QString output;
    QString dragHint;
};

/// The hover status text for a port pair. Names appear only when inputs run across.
QString HoverStatusText(const StatusWords &words, const PanelGeometry &g, int input,
                        const QString &inputName, int output, const QString &outputName);

/// True when the switch mode shows and switches the audio plane (mode 3 or more).
inline bool ShowsAudioPlane(int switchMode) {
    return switchMode >= 3;
}
/// True when a click in this switch mode writes the video plane / the audio plane.
inline bool WritesVideoPlane(int switchMode) {
    return switchMode <= 2;
}
inline bool WritesAudioPlane(int switchMode) {
    return switchMode == 0 || switchMode >= 3;
}
/// RouteState position of output `output` in the video plane (audio false) or the audio plane.
inline int RoutePosition(int outPorts, int output, bool audio) {
    return audio ? outPorts + output : output;
}

/// The crosspoint command: address character, output (2 digits, 3 with 100 or more outputs),
/// mode character, input (2 digits, 3 with 100 or more inputs), "!".
QString CrosspointCommand(const QString &idChar, int switchMode, int input, int output, int inPorts,
                          int outPorts);

/// A strip position after panning by `delta` from `pos`: within [view - strip, 0]. A strip that
/// is not wider than its view does not move.
int PannedPosition(int pos, int delta, int viewExtent, int stripExtent);

/// Zoom steps above the built cell size: each step adds a quarter of the built cell.
inline constexpr int kMaxZoomStep = 12;
/// The smallest cell a zoomed-out grid gets (a one-pixel picture and the band to the next).
inline constexpr int kMinZoomCell = 2;

/// The geometry `step` zoom steps from `fit` (the geometry ComputePanelGeometry gave for
/// `view`); step 0 is `fit` itself. Steps above 0 grow the cells by a quarter of `fit`'s each;
/// steps below 0 shrink them to three quarters each, per axis no smaller than the cell that
/// lets the whole grid fit `view` (AllInViewCell), which MinZoomStep reaches. A zoomed grid
/// larger than its view counts as overflowing.
PanelGeometry ZoomedGeometry(const PanelGeometry &fit, int step, QSize view);
/// The largest zoom step whose grid stays within the drawing surface (kSurfaceLimit) and
/// kMaxZoomStep; 0 when even one step would not fit.
int MaxZoomStep(const PanelGeometry &fit);
/// The cell size at which the whole grid of `fit` fits `view` (no smaller than kMinZoomCell),
/// or `fit`'s own cell on an axis where that is smaller already.
QSize AllInViewCell(const PanelGeometry &fit, QSize view);
/// The zoom step (0 or below) at which the whole grid fits `view`: 0 when `fit` fits already.
int MinZoomStep(const PanelGeometry &fit, QSize view);

/// Which scroll bars a grid of `grid` pixels needs in an area of `area` pixels, when a bar takes
/// `barExtent` pixels off the other axis.
struct ScrollBars {
    bool horizontal = false;
    bool vertical = false;
};
ScrollBars ScrollBarsNeeded(QSize grid, QSize area, int barExtent);

/// A scroll position (<= 0) kept within the ends: [view - extent, 0], or 0 when the extent fits.
int ClampedScroll(int pos, int viewExtent, int extent);

/// The rectangle of the overview map (of `map` pixels, a one-pixel border around its field) that
/// stands for the part of a `grid`-sized grid shown in a view of `view` pixels at `scroll`; at
/// least 3 x 3 pixels, within the field.
QRect MapRegion(QSize map, QSize grid, QSize view, QPoint scroll);
/// The scroll position that centres the view on the grid point the map point `mapCoord` stands
/// for (one axis), within the strip's ends.
int MapCentredScroll(int mapCoord, int mapExtent, int gridExtent, int viewExtent);

/// The width of an off-screen marker at the view's edge, in pixels.
inline constexpr int kEdgeMarkerDepth = 6;
/// A marker at the edge of the view for an output whose lit input lies outside the view.
struct EdgeMarker {
    int output = 0;
    int input = -1;
    bool before = true; // the input lies before the view (left or above), else after it
    QRect rect;         // in view coordinates
};
/// The markers for the outputs shown in a view of `view` pixels at `scroll` whose routed input
/// (routes[output - 1]) lies wholly outside the view. A route outside the matrix gets none, and
/// so does an output switched off (input 0).
QVector<EdgeMarker> OffscreenMarkers(const PanelGeometry &g, QPoint scroll, QSize view,
                                     const QVector<int> &routes);

/// Measures the width of a text, e.g. QFontMetrics::horizontalAdvance.
using TextWidth = std::function<int(const QString &)>;

/// `text` shortened to `room` (measured by `width`) by taking out its middle and putting an
/// ellipsis there. A trailing number stays whole, since it tells neighbours apart ("In…105"), as
/// long as it fits with the ellipsis; the rest of the room goes to the start of the name. A text
/// that fits is returned as it is; with no room for even one character and the ellipsis the result
/// is the ellipsis alone when it fits, else empty.
QString ElideMiddleKeepingNumber(const QString &text, int room, const TextWidth &width);

} // namespace ui
