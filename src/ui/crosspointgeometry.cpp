/*
 * Computes the crosspoint panel's layout as free functions over one PanelGeometry value.
 * ComputePanelGeometry builds that value from the port counts and the view size, and
 * ZoomedGeometry derives scaled copies of it. The other functions only read it: they map between
 * pixels, 1-based cells, 0-based cells and port pairs, place buttons, frames and labels, and bound
 * scroll positions and the overview map. OffscreenMarkers and ElideMiddleKeepingNumber reuse this
 * arithmetic for edge markers and shortened labels. No state is kept between calls apart from the
 * constants in the header.
 */
#include "crosspointgeometry.h"

#include "protocol/composer.h"

#include <QPoint>
#include <algorithm>
#include <cmath>

namespace ui {

// Example: 8 inputs, 4 outputs, view 687 x 422 gives inputs across with 9 columns (input 0 and
// inputs 1..8) and 4 rows (outputs 1..4). The cell is (683 / 9) - 1 = 74 wide and (418 / 4) - 1 =
// 103 high.
PanelGeometry ComputePanelGeometry(int inPorts, int outPorts, QSize view, bool largeMinimum) {
    PanelGeometry g;
    g.inPorts = inPorts;
    g.outPorts = outPorts;
    if (inPorts < 1 || outPorts < 1)
        return g;
    // Equal counts put the inputs across.
    g.inputsAcross = inPorts >= outPorts;
    // The input axis starts at origin 0, so input 0 (switched off) gets its own column or row. The
    // output axis starts at 1.
    if (g.inputsAcross) {
        g.horzCount = inPorts;
        g.horzOrigin = 0;
        g.vertCount = outPorts;
        g.vertOrigin = 1;
    } else {
        g.horzCount = outPorts;
        g.horzOrigin = 1;
        g.vertCount = inPorts;
        g.vertOrigin = 0;
    }
    g.columns = g.horzCount - g.horzOrigin + 1;
    g.rows = g.vertCount - g.vertOrigin + 1;
    // C++ division truncates toward zero, as the rule asks, also for views smaller than 4 px.
    g.cellWidth = (view.width() - 4) / g.columns - 1;
    g.cellHeight = (view.height() - 4) / g.rows - 1;
    const int minWidth = largeMinimum ? 48 : 16;
    const int minHeight = largeMinimum ? 40 : 16;
    // A clamped minimum makes the grid larger than the view, and panelOverflow records that.
    if (g.cellWidth < minWidth) {
        g.cellWidth = minWidth;
        g.panelOverflow = true;
    }
    if (g.cellHeight < minHeight) {
        g.cellHeight = minHeight;
        g.panelOverflow = true;
    }
    return g;
}

// Inverse of ButtonCell plus one. With inputs across, column 1 is input 0 and row r is output r,
// so (3, 2) gives input 2, output 2. Otherwise row 1 is input 0 and column c is output c.
Crosspoint CellPorts(const PanelGeometry &g, int col, int row) {
    if (g.inputsAcross)
        return {col - 1, row};
    return {row - 1, col};
}

bool CursorCell(const PanelGeometry &g, int hoverCol, int hoverRow, Crosspoint *cell) {
    const Crosspoint c = CellPorts(g, hoverCol, hoverRow);
    if (cell)
        *cell = c;
    // Input 0 counts as valid because it switches the output off, while outputs must lie in
    // 1..outPorts.
    return c.input >= 0 && c.input <= g.inPorts && c.output >= 1 && c.output <= g.outPorts;
}

bool CellAtPoint(const PanelGeometry &g, QPoint pos, int *col, int *row) {
    if (!g.isValid())
        return false;
    // A point on the grid's first pixel or on its far edge counts as outside.
    if (pos.x() <= 0 || pos.y() <= 0 || pos.x() >= g.gridWidth() || pos.y() >= g.gridHeight())
        return false;
    *col = pos.x() / g.pitchX() + 1;
    *row = pos.y() / g.pitchY() + 1;
    // Integer division picks the cell whose pitch holds the point. With pitch 75, x = 74 gives
    // column 1 and x = 75 gives column 2.
    return true;
}

bool ButtonCell(const PanelGeometry &g, int input, int output, int *column, int *row) {
    if (input < 0 || output < 1 || input > g.inPorts || output > g.outPorts)
        return false;
    const int colPort = g.inputsAcross ? input : output;
    const int rowPort = g.inputsAcross ? output : input;
    *column = colPort - g.horzOrigin;
    *row = rowPort - g.vertOrigin;
    return true;
}

QRect ButtonRect(const PanelGeometry &g, int column, int row) {
    // The picture is cellWidth - 1 wide on a pitch of cellWidth + 1, which leaves the two-pixel
    // band before the next cell.
    return QRect(column * g.pitchX(), row * g.pitchY(), g.cellWidth - 1, g.cellHeight - 1);
}

QRect FrameOuterRect(const PanelGeometry &g, int col, int row) {
    if (col <= 0 || row <= 0)
        return {};
    const int x = (col - 1) * g.pitchX();
    const int y = (row - 1) * g.pitchY();
    // The frame spans x - 2 to x + cellWidth, which is the band on both sides plus the picture's
    // outermost pixel.
    return QRect(x - 2, y - 2, g.cellWidth + 3, g.cellHeight + 3);
}

QRect FrameInnerRect(const PanelGeometry &g, int col, int row) {
    if (col <= 0 || row <= 0)
        return {};
    const int x = (col - 1) * g.pitchX();
    const int y = (row - 1) * g.pitchY();
    // The frame's region is the outer rectangle minus this one, a ring three pixels thick.
    return QRect(x + 1, y + 1, g.cellWidth - 3, g.cellHeight - 3);
}

QRect HorzLabelRect(const PanelGeometry &g, int port, int lineHeight) {
    return QRect((port - g.horzOrigin) * g.pitchX(), 3, g.pitchX(), lineHeight);
}

QRect VertLabelRect(const PanelGeometry &g, int port, int stripWidth, int lineHeight) {
    // The label sits about half a cell down from the row's top, less 4 pixels.
    return QRect(0, (port - g.vertOrigin) * g.pitchY() + g.cellHeight / 2 - 4, stripWidth,
                 lineHeight);
}

QString HoverStatusText(const StatusWords &words, const PanelGeometry &g, int input,
                        const QString &inputName, int output, const QString &outputName) {
    QString text;
    if (g.inputsAcross) {
        text = words.input + QLatin1Char('=') + QString::number(input) + QLatin1Char('(') +
               inputName + QStringLiteral("),  ") + words.output + QLatin1Char('=') +
               QString::number(output) + QLatin1Char('(') + outputName + QLatin1Char(')');
    } else {
        text = words.input + QLatin1Char('=') + QString::number(input) + QStringLiteral(",  ") +
               words.output + QLatin1Char('=') + QString::number(output);
    }
    if (g.panelOverflow)
        text += QStringLiteral(",  ") + words.dragHint;
    return text;
}

// The composer takes the output before the input, so the arguments are reordered here.
QString CrosspointCommand(const QString &idChar, int switchMode, int input, int output, int inPorts,
                          int outPorts) {
    // The composer owns every command text, including the doubling of a literal '#'.
    return protocol::CrosspointCommand(idChar, output, input, switchMode, inPorts, outPorts);
}

// Example: view 100, strip 300 allows positions from -200 to 0. Starting at -150 with a delta of
// -80 gives -230, which is held at -200.
int PannedPosition(int pos, int delta, int viewExtent, int stripExtent) {
    if (stripExtent <= viewExtent)
        return pos;
    int p = pos + delta;
    if (p > 0)
        p = 0;
    else if (p < viewExtent - stripExtent)
        p = viewExtent - stripExtent;
    return p;
}

QSize AllInViewCell(const PanelGeometry &fit, QSize view) {
    if (!fit.isValid())
        return {};
    // The same rule as the built size, without its minimum.
    const int width = std::max(kMinZoomCell, (view.width() - 4) / fit.columns - 1);
    const int height = std::max(kMinZoomCell, (view.height() - 4) / fit.rows - 1);
    // Capped by fit's own cell, so zooming out never grows a cell.
    return QSize(std::min(width, fit.cellWidth), std::min(height, fit.cellHeight));
}

namespace {

// A cell extent `down` steps below `extent`: three quarters per step, never below `floor`.
int ShrunkCell(int extent, int down, int floor) {
    // Example: extent 74 two steps down gives 74 x 0.5625 = 41.6, rounded to 42, unless the floor
    // is higher.
    return std::max(floor, int(std::lround(extent * std::pow(0.75, down))));
}

} // namespace

PanelGeometry ZoomedGeometry(const PanelGeometry &fit, int step, QSize view) {
    PanelGeometry g = fit;
    if (!fit.isValid() || step == 0)
        return g;
    if (step < 0) {
        const QSize all = AllInViewCell(fit, view);
        g.cellWidth = ShrunkCell(fit.cellWidth, -step, all.width());
        g.cellHeight = ShrunkCell(fit.cellHeight, -step, all.height());
        // Recomputed from scratch, so a grid shrunk to fit reports no overflow even when fit had
        // been clamped to the minimum.
        g.panelOverflow = g.gridWidth() > view.width() || g.gridHeight() > view.height();
        return g;
    }
    // Integer arithmetic: a cell of 74 at step 2 becomes 74 x 6 / 4 = 111.
    g.cellWidth = fit.cellWidth * (4 + step) / 4;
    g.cellHeight = fit.cellHeight * (4 + step) / 4;
    // Zooming in keeps fit's overflow, because growing cannot make a grid fit that did not fit
    // before.
    g.panelOverflow =
        fit.panelOverflow || g.gridWidth() > view.width() || g.gridHeight() > view.height();
    return g;
}

int MaxZoomStep(const PanelGeometry &fit) {
    if (!fit.isValid())
        return 0;
    int step = 0;
    while (step < kMaxZoomStep) {
        // The empty view only affects the overflow flag; the loop reads only the grid size against
        // kSurfaceLimit. Sizes grow with each step, so the first step that is too large ends the
        // search.
        const PanelGeometry next = ZoomedGeometry(fit, step + 1, QSize());
        if (next.gridWidth() > kSurfaceLimit || next.gridHeight() > kSurfaceLimit)
            break;
        ++step;
    }
    return step;
}

int MinZoomStep(const PanelGeometry &fit, QSize view) {
    const QSize all = AllInViewCell(fit, view);
    // The target cell is never larger than fit's cell, so equality on both axes means fit already
    // fits.
    if (!fit.isValid() || (fit.cellWidth <= all.width() && fit.cellHeight <= all.height()))
        return 0;
    int down = 1;
    // The loop ends because ShrunkCell never goes below its floor, which is the target itself.
    while (ShrunkCell(fit.cellWidth, down, all.width()) > all.width() ||
           ShrunkCell(fit.cellHeight, down, all.height()) > all.height())
        ++down;
    return -down;
}

ScrollBars ScrollBarsNeeded(QSize grid, QSize area, int barExtent) {
    ScrollBars bars;
    // One bar can make the other necessary; two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        // Example: grid 490 x 305 in area 500 x 300 with 15-pixel bars. Round one sets only the
        // vertical bar. Round two then needs the horizontal bar too, because 490 > 485.
        bars.horizontal = grid.width() > area.width() - (bars.vertical ? barExtent : 0);
        bars.vertical = grid.height() > area.height() - (bars.horizontal ? barExtent : 0);
    }
    return bars;
}

int ClampedScroll(int pos, int viewExtent, int extent) {
    if (extent <= viewExtent)
        return 0;
    // Positions run from view - extent up to 0, so a grid wider than its view is never scrolled
    // past either end.
    return std::clamp(pos, viewExtent - extent, 0);
}

QRect MapRegion(QSize map, QSize grid, QSize view, QPoint scroll) {
    // The field lies inside the one-pixel border, which is why a map of 40 x 20 gives a field of
    // 38 x 18.
    const QRect field(1, 1, map.width() - 2, map.height() - 2);
    if (grid.isEmpty() || field.isEmpty())
        return field;
    const auto axis = [](int fieldStart, int fieldExtent, int gridExtent, int viewExtent, int pos,
                         int *start, int *extent) {
        const int shown = std::min(viewExtent, gridExtent);
        // The 64-bit products avoid overflow. Example: field 38, grid 1000, view 500, scroll -250
        // gives a start of 1 + 9 = 10 and a size of ceil(19000 / 1000) = 19.
        int from = fieldStart + int(qint64(-pos) * fieldExtent / gridExtent);
        int size = int((qint64(shown) * fieldExtent + gridExtent - 1) / gridExtent);
        // At least 3 pixels, or the whole field when the field is smaller than that, and then
        // moved back inside the field.
        size = std::clamp(size, std::min(3, fieldExtent), fieldExtent);
        from = std::clamp(from, fieldStart, fieldStart + fieldExtent - size);
        *start = from;
        *extent = size;
    };
    int x = 0, w = 0, y = 0, h = 0;
    axis(field.left(), field.width(), grid.width(), view.width(), scroll.x(), &x, &w);
    axis(field.top(), field.height(), grid.height(), view.height(), scroll.y(), &y, &h);
    return QRect(x, y, w, h);
}

int MapCentredScroll(int mapCoord, int mapExtent, int gridExtent, int viewExtent) {
    const int field = mapExtent - 2;
    if (field <= 0 || gridExtent <= viewExtent)
        return 0;
    const int onField = std::clamp(mapCoord - 1, 0, field);
    // Example: map 40 (field 38), point 20, grid 1000, view 500. The field point 19 stands for
    // grid point 500, so the scroll is 250 - 500 = -250, already within [-500, 0].
    const int point = int(qint64(onField) * gridExtent / field);
    return ClampedScroll(viewExtent / 2 - point, viewExtent, gridExtent);
}

QVector<EdgeMarker> OffscreenMarkers(const PanelGeometry &g, QPoint scroll, QSize view,
                                     const QVector<int> &routes) {
    QVector<EdgeMarker> markers;
    if (!g.isValid())
        return markers;
    // Along: the axis of the inputs of one output; across: the axis of the outputs.
    const int alongPitch = g.inputsAcross ? g.pitchX() : g.pitchY();
    const int acrossPitch = g.inputsAcross ? g.pitchY() : g.pitchX();
    const int alongCell = g.inputsAcross ? g.cellWidth : g.cellHeight;
    const int acrossCell = g.inputsAcross ? g.cellHeight : g.cellWidth;
    const int alongScroll = g.inputsAcross ? scroll.x() : scroll.y();
    const int acrossScroll = g.inputsAcross ? scroll.y() : scroll.x();
    const int alongView = g.inputsAcross ? view.width() : view.height();
    const int acrossView = g.inputsAcross ? view.height() : view.width();
    const int inputOrigin = g.inputsAcross ? g.horzOrigin : g.vertOrigin;
    const int outputOrigin = g.inputsAcross ? g.vertOrigin : g.horzOrigin;
    // Only the outputs whose cells the view shows, at least in part.
    const int firstOutput = std::max(1, -acrossScroll / acrossPitch + outputOrigin);
    // Limiting to routes.size() keeps routes.at within range.
    const int lastOutput = std::min({g.outPorts, int(routes.size()),
                                     (acrossView - 1 - acrossScroll) / acrossPitch + outputOrigin});
    for (int o = firstOutput; o <= lastOutput; ++o) {
        const int input = routes.at(o - 1);
        // Input 0 switches the output off: there is no source to point to.
        if (input < 1 || input > g.inPorts)
            continue;
        const int start = (input - inputOrigin) * alongPitch + alongScroll;
        const int end = start + alongCell;
        // An input cell ending at or before 0 lies before the view. One that overlaps the view
        // needs no marker.
        const bool before = end <= 0;
        if (!before && start < alongView)
            continue;
        const int acrossStart = (o - outputOrigin) * acrossPitch + acrossScroll;
        // The marker sits at the near or far edge of the along axis and spans the output's picture
        // across it.
        const int alongStart = before ? 0 : alongView - kEdgeMarkerDepth;
        const QRect rect = g.inputsAcross
                               ? QRect(alongStart, acrossStart, kEdgeMarkerDepth, acrossCell - 1)
                               : QRect(acrossStart, alongStart, acrossCell - 1, kEdgeMarkerDepth);
        markers.append({o, input, before, rect});
    }
    return markers;
}

namespace {

// The first `n` characters of `text`, never cutting a surrogate pair, without trailing spaces.
QString headOf(const QString &text, qsizetype n) {
    // Cutting at a low surrogate would split a pair, so the head keeps one fewer unit.
    if (n > 0 && n < text.size() && text.at(n).isLowSurrogate())
        --n;
    QString head = text.left(n);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head;
}

// The last `n` characters of `text`, never cutting a surrogate pair, without leading spaces.
QString tailOf(const QString &text, qsizetype n) {
    // The tail starts after the low surrogate's pair would be split, so one fewer unit is kept.
    if (n > 0 && n < text.size() && text.at(text.size() - n).isLowSurrogate())
        --n;
    QString tail = text.right(n);
    while (!tail.isEmpty() && tail.front().isSpace())
        tail.remove(0, 1);
    return tail;
}

} // namespace

QString ElideMiddleKeepingNumber(const QString &text, int room, const TextWidth &width) {
    if (width(text) <= room)
        return text;
    const QString ellipsis(QChar(0x2026));
    // A trailing number, and at least one character before it.
    qsizetype digits = 0;
    // Counts the trailing digits; "In105" gives 3.
    while (digits < text.size() && text.at(text.size() - 1 - digits).isDigit())
        ++digits;
    // A text made only of digits skips this branch and falls to the even middle cut.
    if (digits > 0 && digits < text.size()) {
        const QString number = text.right(digits);
        const QString name = text.left(text.size() - digits);
        // Tries the longest head first, so the first result that fits keeps the most of the name.
        for (qsizetype n = name.size(); n >= 1; --n) {
            const QString head = headOf(name, n);
            if (head.isEmpty())
                continue;
            const QString shown = head + ellipsis + number;
            if (width(shown) <= room)
                return shown;
        }
        if (width(ellipsis + number) <= room)
            return ellipsis + number;
    }
    // The middle goes evenly from both ends.
    for (qsizetype kept = text.size() - 1; kept >= 2; --kept) {
        const QString head = headOf(text, (kept + 1) / 2);
        const QString tail = tailOf(text, kept / 2);
        if (head.isEmpty() || tail.isEmpty())
            continue;
        const QString shown = head + ellipsis + tail;
        if (width(shown) <= room)
            return shown;
    }
    return width(ellipsis) <= room ? ellipsis : QString();
}

} // namespace ui
