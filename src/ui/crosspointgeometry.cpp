#include "crosspointgeometry.h"

#include "protocol/composer.h"

#include <QPoint>

namespace ui {

PanelGeometry ComputePanelGeometry(int inPorts, int outPorts, QSize view, bool largeMinimum) {
    PanelGeometry g;
    g.inPorts = inPorts;
    g.outPorts = outPorts;
    if (inPorts < 1 || outPorts < 1)
        return g;
    // Equal counts put the inputs across.
    g.inputsAcross = inPorts >= outPorts;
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

Crosspoint CellPorts(const PanelGeometry &g, int col, int row) {
    if (g.inputsAcross)
        return {col - 1, row};
    return {row - 1, col};
}

bool CursorCell(const PanelGeometry &g, int hoverCol, int hoverRow, Crosspoint *cell) {
    const Crosspoint c = CellPorts(g, hoverCol, hoverRow);
    if (cell)
        *cell = c;
    return c.input >= 0 && c.input <= g.inPorts && c.output >= 1 && c.output <= g.outPorts;
}

bool CellAtPoint(const PanelGeometry &g, QPoint pos, int *col, int *row) {
    if (!g.isValid())
        return false;
    if (pos.x() <= 0 || pos.y() <= 0 || pos.x() >= g.gridWidth() || pos.y() >= g.gridHeight())
        return false;
    *col = pos.x() / g.pitchX() + 1;
    *row = pos.y() / g.pitchY() + 1;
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
    return QRect(column * g.pitchX(), row * g.pitchY(), g.cellWidth - 1, g.cellHeight - 1);
}

QRect FrameOuterRect(const PanelGeometry &g, int col, int row) {
    if (col <= 0 || row <= 0)
        return {};
    const int x = (col - 1) * g.pitchX();
    const int y = (row - 1) * g.pitchY();
    return QRect(x - 2, y - 2, g.cellWidth + 3, g.cellHeight + 3);
}

QRect FrameInnerRect(const PanelGeometry &g, int col, int row) {
    if (col <= 0 || row <= 0)
        return {};
    const int x = (col - 1) * g.pitchX();
    const int y = (row - 1) * g.pitchY();
    return QRect(x + 1, y + 1, g.cellWidth - 3, g.cellHeight - 3);
}

QRect HorzLabelRect(const PanelGeometry &g, int port, int lineHeight) {
    return QRect((port - g.horzOrigin) * g.pitchX(), 3, g.pitchX(), lineHeight);
}

QRect VertLabelRect(const PanelGeometry &g, int port, int stripWidth, int lineHeight) {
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

QString CrosspointCommand(const QString &idChar, int switchMode, int input, int output, int inPorts,
                          int outPorts) {
    // The composer owns every command text, including the doubling of a literal '#'.
    return protocol::CrosspointCommand(idChar, output, input, switchMode, inPorts, outPorts);
}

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

int MapScrollTarget(int mapCoord, int zoneSize, int mapExtent, int pitch, int portCount) {
    const int zones = mapExtent / zoneSize;
    if (zones <= 0 || mapCoord < 0)
        return 0;
    // 64-bit product: a zone index times a pitch of several thousand pixels times 128 ports.
    const qint64 product = qint64(mapCoord / zoneSize) * pitch * portCount;
    return -static_cast<int>(product / zones);
}

int MapScrollBounded(int target, int current, int viewExtent, int stripExtent) {
    if (stripExtent <= viewExtent)
        return current;
    if (target > 0)
        target = 0;
    if (target < viewExtent - stripExtent)
        target = viewExtent - stripExtent;
    return target;
}

} // namespace ui
