/*
 * Checks the pure layout, hit-test, command and text helpers behind the crosspoint panel, with no
 * widgets involved. Most tests first build a PanelGeometry with ComputePanelGeometry from the
 * input and output counts, the design view size and whether port names are loaded. They then pass
 * it to the helpers that turn ports into labels, pointer points into cells, cursor cells into
 * crosspoints and cells into picture and frame rectangles. The other tests call free functions
 * directly: command text, panning limits, overview-map scrolling and region, zoom steps,
 * scroll-bar need, off-screen edge markers and name elision. Each "_data" slot fills a table that
 * its paired slot reads with QFETCH and checks column by column with QTEST.
 */
#include "ui/crosspointgeometry.h"

#include <QTest>

using namespace ui;

// Qt Test pairs each "_data" slot with the slot of the same name without the suffix and runs the
// test once per table row.
class TestCrosspointGeometry : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsCountsViewAndNameFiles_data();
    void layoutFollowsCountsViewAndNameFiles();
    void countsBelowOneGiveNoLayout();
    void labelsSpanTheirColumnAndSitBesideTheirRowMiddle();
    void pointerMapsToCellsOnlyStrictlyInsideTheGrid_data();
    void pointerMapsToCellsOnlyStrictlyInsideTheGrid();
    void cursorCellTranslatesByOrientationAndRejectsNonCrosspoints_data();
    void cursorCellTranslatesByOrientationAndRejectsNonCrosspoints();
    void buttonCellRejectsPortsOutsideTheMatrix_data();
    void buttonCellRejectsPortsOutsideTheMatrix();
    void buttonPictureLeavesATwoPixelBandAndFrameSurroundsIt();
    void statusTextNamesPortsOnlyWhenInputsRunAcross_data();
    void statusTextNamesPortsOnlyWhenInputsRunAcross();
    void crosspointCommandPadsByPortCounts_data();
    void crosspointCommandPadsByPortCounts();
    void switchModesSelectPlanes();
    void panningStaysWithinTheStripEnds_data();
    void panningStaysWithinTheStripEnds();
    void mapPointCentresTheView_data();
    void mapPointCentresTheView();
    void mapRegionShowsThePartInView_data();
    void mapRegionShowsThePartInView();
    void zoomGrowsCellsWithinTheSurface_data();
    void zoomGrowsCellsWithinTheSurface();
    void zoomOutShrinksCellsUntilTheWholeGridIsInView_data();
    void zoomOutShrinksCellsUntilTheWholeGridIsInView();
    void scrollBarsAppearWhereTheGridDoesNotFit_data();
    void scrollBarsAppearWhereTheGridDoesNotFit();
    void offscreenInputsGetAnEdgeMarker_data();
    void offscreenInputsGetAnEdgeMarker();
    void elisionKeepsATrailingNumberWhole_data();
    void elisionKeepsATrailingNumberWhole();
};

// Expected layout per matrix size. Inputs run across whenever the input count is not below the
// output count. The across axis then has one extra column for input 0. Each strip length is the
// count times the cell size plus one, because the pitch adds a one-pixel gap.
void TestCrosspointGeometry::layoutFollowsCountsViewAndNameFiles_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("across");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("stripHeight");

    // 5 columns of 135 on a pitch of 136 give 680; 2 rows of 208 on a pitch of 209 give 418.
    QTest::newRow("4x2") << 4 << 2 << false << true << 5 << 2 << 135 << 208 << false << 680 << 418;
    // 2 inputs against 4 outputs puts the outputs across: 4 output columns and 3 input rows
    // (inputs 0 to 2), so 4 x 170 = 680 and 3 x 139 = 417.
    QTest::newRow("2x4 outputs across")
        << 2 << 4 << false << false << 4 << 3 << 169 << 138 << false << 680 << 417;
    QTest::newRow("8x8 equal counts put inputs across")
        << 8 << 8 << false << true << 9 << 8 << 74 << 51 << false << 675 << 416;
    // The fitted cell height is raised to the 16-pixel minimum. 32 rows x 17 = 544 exceeds the
    // view, so the panel overflows; 33 x 20 = 660.
    QTest::newRow("32x32 height raised to 16")
        << 32 << 32 << false << true << 33 << 32 << 19 << 16 << true << 660 << 544;
    // With names the cells grow to 48 x 40, so 33 x 49 = 1617 and 32 x 41 = 1312.
    QTest::newRow("32x32 with names")
        << 32 << 32 << true << true << 33 << 32 << 48 << 40 << true << 1617 << 1312;
    QTest::newRow("1x1") << 1 << 1 << false << true << 2 << 1 << 340 << 417 << false << 682 << 418;
    QTest::newRow("128x128 with names")
        << 128 << 128 << true << true << 129 << 128 << 48 << 40 << true << 6321 << 5248;
    // Only the width is raised to 16, so 129 x 17 = 2193; the 8 rows keep their fitted 51 and 8 x
    // 52 = 416.
    QTest::newRow("128x8 width raised")
        << 128 << 8 << false << true << 129 << 8 << 16 << 51 << true << 2193 << 416;
    // Outputs across: 128 output columns of 16 give 128 x 17 = 2176; 9 input rows of 45 give 9 x
    // 46 = 414.
    QTest::newRow("8x128 outputs across")
        << 8 << 128 << false << false << 128 << 9 << 16 << 45 << true << 2176 << 414;
}

void TestCrosspointGeometry::layoutFollowsCountsViewAndNameFiles() {
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(bool, names);
    // Every row uses the same design view, so only the counts and the names flag change the
    // result.
    const PanelGeometry g = ComputePanelGeometry(in, out, kDesignGridView, names);
    QTEST(g.inputsAcross, "across");
    QTEST(g.columns, "columns");
    QTEST(g.rows, "rows");
    QTEST(g.cellWidth, "cellWidth");
    QTEST(g.cellHeight, "cellHeight");
    QTEST(g.panelOverflow, "overflow");
    QTEST(g.gridWidth(), "stripWidth");
    QTEST(g.gridHeight(), "stripHeight");
    // The grid always fits the largest surface.
    QVERIFY(g.gridWidth() <= kSurfaceLimit);
    QVERIFY(g.gridHeight() <= kSurfaceLimit);
    // The origin is the port number of the first column or row on each axis. Input numbering
    // starts at 0 and output numbering at 1, whichever way the axes are turned.
    if (g.inputsAcross) {
        QCOMPARE(g.horzCount, in);
        QCOMPARE(g.horzOrigin, 0);
        QCOMPARE(g.vertCount, out);
        QCOMPARE(g.vertOrigin, 1);
    } else {
        QCOMPARE(g.horzCount, out);
        QCOMPARE(g.horzOrigin, 1);
        QCOMPARE(g.vertCount, in);
        QCOMPARE(g.vertOrigin, 0);
    }
}

void TestCrosspointGeometry::countsBelowOneGiveNoLayout() {
    // A count of zero on either side gives an invalid geometry instead of a zero-sized grid.
    QVERIFY(!ComputePanelGeometry(0, 8, kDesignGridView, false).isValid());
    QVERIFY(!ComputePanelGeometry(8, 0, kDesignGridView, false).isValid());
    // A view too small for even one pixel per cell still gives minimum-size cells.
    const PanelGeometry tiny = ComputePanelGeometry(4, 2, QSize(2, 2), false);
    // Even in a 2 x 2 view the cells stay at the 16 x 16 minimum and the panel is flagged as
    // overflowing, so scrolling takes over.
    QVERIFY(tiny.panelOverflow);
    QCOMPARE(tiny.cellWidth, 16);
    QCOMPARE(tiny.cellHeight, 16);
}

void TestCrosspointGeometry::labelsSpanTheirColumnAndSitBesideTheirRowMiddle() {
    const PanelGeometry g = ComputePanelGeometry(8, 8, kDesignGridView, false);
    // Output 1 is on row 0, whose middle is 51 / 2 = 25, and the label top sits 4 above it at 21.
    // Output 2 adds one pitch of 52 (73), and output 3 adds two (125). The label keeps the given
    // width and height.
    QCOMPARE(VertLabelRect(g, 1, 63, 13), QRect(0, 21, 63, 13));
    QCOMPARE(VertLabelRect(g, 2, 63, 13).top(), 73);
    QCOMPARE(VertLabelRect(g, 3, 63, 13).top(), 125);
    // A horizontal label starts at port x pitch (0 x 75, then 8 x 75 = 600), spans one whole pitch
    // of 75 including the gap, and sits 3 pixels down.
    QCOMPARE(HorzLabelRect(g, 0, 13), QRect(0, 3, 75, 13));
    QCOMPARE(HorzLabelRect(g, 8, 13), QRect(600, 3, 75, 13));

    // Outputs across: the horizontal axis starts at output 1, the vertical one at input 0.
    const PanelGeometry t = ComputePanelGeometry(2, 4, kDesignGridView, false);
    // With outputs across, output 1 sits at the left edge and output 4 three pitches of 170 along.
    // On the vertical axis, input 0 has its row middle at 138 / 2 and input 2 is two pitches of
    // 139 further down.
    QCOMPARE(HorzLabelRect(t, 1, 13).left(), 0);
    QCOMPARE(HorzLabelRect(t, 4, 13).left(), 3 * 170);
    QCOMPARE(VertLabelRect(t, 0, 63, 13).top(), 138 / 2 - 4);
    QCOMPARE(VertLabelRect(t, 2, 63, 13).top(), 2 * 139 + 138 / 2 - 4);
}

void TestCrosspointGeometry::pointerMapsToCellsOnlyStrictlyInsideTheGrid_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    // 8x8: cells 74 x 51, pitch 75 x 52, grid 675 x 416.
    QTest::newRow("first pixel") << QPoint(1, 1) << true << 1 << 1;
    QTest::newRow("x = 0") << QPoint(0, 10) << false << 0 << 0;
    QTest::newRow("y = 0") << QPoint(10, 0) << false << 0 << 0;
    QTest::newRow("gap pixel belongs to its cell") << QPoint(74, 51) << true << 1 << 1;
    QTest::newRow("next pitch") << QPoint(75, 52) << true << 2 << 2;
    QTest::newRow("column 4 row 2") << QPoint(230, 60) << true << 4 << 2;
    QTest::newRow("last pixel") << QPoint(674, 415) << true << 9 << 8;
    QTest::newRow("x = grid width") << QPoint(675, 10) << false << 0 << 0;
    QTest::newRow("y = grid height") << QPoint(10, 416) << false << 0 << 0;
    QTest::newRow("negative") << QPoint(-5, 10) << false << 0 << 0;
}

void TestCrosspointGeometry::pointerMapsToCellsOnlyStrictlyInsideTheGrid() {
    QFETCH(QPoint, pos);
    const PanelGeometry g = ComputePanelGeometry(8, 8, kDesignGridView, false);
    int col = 0;
    int row = 0;
    // col and row start at 0 and must still read 0 after a rejected point.
    QTEST(CellAtPoint(g, pos, &col, &row), "inside");
    QTEST(col, "col");
    QTEST(row, "row");
}

void TestCrosspointGeometry::cursorCellTranslatesByOrientationAndRejectsNonCrosspoints_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    // Inputs across: the input is the column minus 1 (column 1 is input 0) and the output is the
    // row. A pair is valid only when the input is within 0..in and the output within 1..out.
    QTest::newRow("across col 1 is input 0") << 4 << 2 << 1 << 1 << true << 0 << 1;
    QTest::newRow("across col 4 row 2") << 4 << 2 << 4 << 2 << true << 3 << 2;
    QTest::newRow("across last cell") << 4 << 2 << 5 << 2 << true << 4 << 2;
    // The crosspoint is filled in even when it is rejected. Column 0, row 0 gives input -1 and
    // output 0, and beyond-range cells report the out-of-range ports shown.
    QTest::newRow("nothing framed") << 4 << 2 << 0 << 0 << false << -1 << 0;
    QTest::newRow("across beyond inputs") << 4 << 2 << 6 << 1 << false << 5 << 1;
    QTest::newRow("across beyond outputs") << 4 << 2 << 1 << 3 << false << 0 << 3;
    // Outputs across swaps the roles: the input is the row minus 1 and the output is the column.
    // Column 4, row 3 is therefore input 2 to output 4.
    QTest::newRow("down col 4 row 3") << 2 << 4 << 4 << 3 << true << 2 << 4;
    QTest::newRow("down row 1 is input 0") << 2 << 4 << 1 << 1 << true << 0 << 1;
    QTest::newRow("down beyond inputs") << 2 << 4 << 1 << 4 << false << 3 << 1;
}

void TestCrosspointGeometry::cursorCellTranslatesByOrientationAndRejectsNonCrosspoints() {
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(int, col);
    QFETCH(int, row);
    const PanelGeometry g = ComputePanelGeometry(in, out, kDesignGridView, false);
    Crosspoint cell;
    QTEST(CursorCell(g, col, row, &cell), "valid");
    QTEST(cell.input, "input");
    QTEST(cell.output, "output");
}

void TestCrosspointGeometry::buttonCellRejectsPortsOutsideTheMatrix_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // 2 x 4: outputs across, so the column is the output and the row the input.
    QTest::newRow("input 0 output 1") << 0 << 1 << true << 0 << 0;
    QTest::newRow("input 2 output 4") << 2 << 4 << true << 3 << 2;
    // Ports outside 0..InPorts or 1..OutPorts return false, and column and row keep the -1 they
    // started with.
    QTest::newRow("input -1") << -1 << 1 << false << -1 << -1;
    QTest::newRow("output 0") << 0 << 0 << false << -1 << -1;
    QTest::newRow("input InPorts + 1") << 3 << 1 << false << -1 << -1;
    QTest::newRow("output OutPorts + 1") << 0 << 5 << false << -1 << -1;
}

void TestCrosspointGeometry::buttonCellRejectsPortsOutsideTheMatrix() {
    QFETCH(int, input);
    QFETCH(int, output);
    const PanelGeometry g = ComputePanelGeometry(2, 4, kDesignGridView, false);
    int column = -1;
    int row = -1;
    QTEST(ButtonCell(g, input, output, &column, &row), "inside");
    QTEST(column, "column");
    QTEST(row, "row");
}

void TestCrosspointGeometry::buttonPictureLeavesATwoPixelBandAndFrameSurroundsIt() {
    const PanelGeometry g = ComputePanelGeometry(8, 8, kDesignGridView, false); // 74 x 51
    const QRect picture = ButtonRect(g, 2, 1);
    // Zero-based cell (2, 1) starts at 2 x 75 and 1 x 52. The picture is one pixel smaller than
    // the 74 x 51 cell in each direction, giving 73 x 50.
    QCOMPARE(picture, QRect(150, 52, 73, 50));
    // The picture ends at 222 and the next one starts at 225, leaving two free pixels between
    // neighbouring pictures for the frame.
    QCOMPARE(ButtonRect(g, 3, 1).left() - picture.right() - 1, 2);
    // The frame rectangles take the 1-based cursor cell, so (3, 2) surrounds the zero-based
    // picture (2, 1).
    const QRect outer = FrameOuterRect(g, 3, 2);
    const QRect inner = FrameInnerRect(g, 3, 2);
    QVERIFY(outer.contains(picture));
    QVERIFY(picture.contains(inner));
    // Three pixels of frame on every side, inside the band around the picture.
    QCOMPARE(inner.left() - outer.left(), 3);
    QCOMPARE(outer.right() - inner.right(), 3);
    QCOMPARE(inner.top() - outer.top(), 3);
    QCOMPARE(outer.bottom() - inner.bottom(), 3);
    QVERIFY(!outer.intersects(ButtonRect(g, 3, 1)));
    // A 0 in either cursor coordinate means no cell, and the frame rectangle comes back empty.
    QVERIFY(FrameOuterRect(g, 0, 1).isEmpty());
    QVERIFY(FrameOuterRect(g, 1, 0).isEmpty());
}

void TestCrosspointGeometry::statusTextNamesPortsOnlyWhenInputsRunAcross_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("inName");
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<QString>("expected");
    // Format: each word, "=", the port number and the name in brackets, joined by ",  ". The drag
    // hint is appended only when the panel overflows.
    QTest::newRow("across") << 4 << 2 << kDesignGridView << 3 << "3" << 2 << "2"
                            << "Input port No.=3(3),  Output port No.=2(2)";
    QTest::newRow("across with names") << 4 << 2 << kDesignGridView << 0 << "Camera " << 1 << ""
                                       << "Input port No.=0(Camera ),  Output port No.=1()";
    QTest::newRow("across overflow")
        << 32 << 32 << kDesignGridView << 3 << "3" << 2 << "2"
        << "Input port No.=3(3),  Output port No.=2(2),  Hold Right button to drag";
    // When outputs run across, the port names are dropped and only the numbers remain.
    QTest::newRow("outputs across, names ignored")
        << 2 << 4 << kDesignGridView << 2 << "DVD" << 4 << "Projector"
        << "Input port No.=2,  Output port No.=4";
    QTest::newRow("outputs across overflow")
        << 8 << 128 << kDesignGridView << 2 << "DVD" << 4 << "Projector"
        << "Input port No.=2,  Output port No.=4,  Hold Right button to drag";
}

void TestCrosspointGeometry::statusTextNamesPortsOnlyWhenInputsRunAcross() {
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(QSize, view);
    QFETCH(int, input);
    QFETCH(QString, inName);
    QFETCH(int, output);
    QFETCH(QString, outName);
    const StatusWords words{QStringLiteral("Input port No."), QStringLiteral("Output port No."),
                            QStringLiteral("Hold Right button to drag")};
    const PanelGeometry g = ComputePanelGeometry(in, out, view, false);
    QTEST(HoverStatusText(words, g, input, inName, output, outName), "expected");
}

void TestCrosspointGeometry::crosspointCommandPadsByPortCounts_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<QString>("expected");
    // Layout: address, output number, a mode character ('<' for mode 0), input number, then '!'. A
    // port number gets three digits once its side's count reaches 100, and two digits otherwise.
    QTest::newRow("8x8") << "A" << 0 << 5 << 3 << 8 << 8 << "A03<05!";
    QTest::newRow("128x8") << "A" << 0 << 5 << 3 << 128 << 8 << "A03<005!";
    QTest::newRow("8x128") << "A" << 0 << 5 << 3 << 8 << 128 << "A003<05!";
    // 100 outputs already need three output digits, while 99 inputs still take two.
    QTest::newRow("99x100") << "A" << 0 << 5 << 3 << 99 << 100 << "A003<05!";
    // Modes 1, 2 and 3 use '[', '(' and '{' in place of '<'. Input 0 is padded like any other
    // input.
    QTest::newRow("video, input 0") << "*" << 1 << 0 << 2 << 8 << 8 << "*02[00!";
    QTest::newRow("vga") << "B" << 2 << 7 << 1 << 8 << 8 << "B01(07!";
    QTest::newRow("audio") << "B" << 3 << 128 << 128 << 128 << 128 << "B128{128!";
    QTest::newRow("no address") << "" << 0 << 1 << 2 << 8 << 8 << "02<01!";
    // Sent with escapes decoded: a '#' address must not swallow the output digits.
    QTest::newRow("'#' address") << "#" << 0 << 3 << 2 << 8 << 8 << "##02<03!";
}

void TestCrosspointGeometry::crosspointCommandPadsByPortCounts() {
    QFETCH(QString, id);
    QFETCH(int, mode);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, in);
    QFETCH(int, out);
    QTEST(CrosspointCommand(id, mode, input, output, in, out), "expected");
}

void TestCrosspointGeometry::switchModesSelectPlanes() {
    // Mode: shown plane, planes written.
    QVERIFY(!ShowsAudioPlane(0) && WritesVideoPlane(0) && WritesAudioPlane(0));
    QVERIFY(!ShowsAudioPlane(1) && WritesVideoPlane(1) && !WritesAudioPlane(1));
    QVERIFY(!ShowsAudioPlane(2) && WritesVideoPlane(2) && !WritesAudioPlane(2));
    QVERIFY(ShowsAudioPlane(3) && !WritesVideoPlane(3) && WritesAudioPlane(3));
    // The audio plane's entries follow the video plane's: output 3 of an 8-output matrix is at 3
    // on the video plane and at 8 + 3 = 11 on the audio plane.
    QCOMPARE(RoutePosition(8, 3, false), 3);
    QCOMPARE(RoutePosition(8, 3, true), 11);
}

void TestCrosspointGeometry::panningStaysWithinTheStripEnds_data() {
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("strip");
    QTest::addColumn<int>("expected");
    // The new position is pos + delta kept within [view - strip, 0]. From 0, moving toward the
    // start stays at 0.
    QTest::newRow("toward the start at 0 stays 0") << 0 << 40 << 684 << 1617 << 0;
    QTest::newRow("back toward the start") << -100 << 40 << 684 << 1617 << -60;
    QTest::newRow("past the start") << -30 << 40 << 684 << 1617 << 0;
    QTest::newRow("toward the end") << 0 << -200 << 684 << 1617 << -200;
    // -900 - 200 = -1100 is limited to 684 - 1617 = -933, so the strip's far end meets the view's
    // far side.
    QTest::newRow("past the far end") << -900 << -200 << 684 << 1617 << -933;
    // A strip no wider than its view has no room to move and always stays at 0.
    QTest::newRow("strip fits its view") << 0 << -200 << 684 << 660 << 0;
    QTest::newRow("strip as wide as its view") << 0 << -200 << 684 << 684 << 0;
}

void TestCrosspointGeometry::panningStaysWithinTheStripEnds() {
    QFETCH(int, pos);
    QFETCH(int, delta);
    QFETCH(int, view);
    QFETCH(int, strip);
    QTEST(PannedPosition(pos, delta, view, strip), "expected");
}

void TestCrosspointGeometry::mapPointCentresTheView_data() {
    QTest::addColumn<int>("coord");
    QTest::addColumn<int>("mapExtent");
    QTest::addColumn<int>("grid");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("scroll");
    // 32 x 32 with names: strips 1617 x 1312; the map's field is 38 x 18 inside its border.
    QTest::newRow("middle across") << 20 << 40 << 1617 << 684 << 342 - 1617 * 19 / 38;
    QTest::newRow("middle down") << 10 << 20 << 1312 << 418 << 209 - 1312 * 9 / 18;
    // Coordinate 39 would give 342 - 1617 = -1275, which is limited to the far end, 684 - 1617 =
    // -933.
    QTest::newRow("far edge stops at the end") << 39 << 40 << 1617 << 684 << 684 - 1617;
    QTest::newRow("past the far edge") << 60 << 40 << 1617 << 684 << 684 - 1617;
    // Coordinate 2 gives 342 - 1617 / 38 = 300, which is above 0 and so clamps to 0.
    QTest::newRow("near edge stops at 0") << 2 << 40 << 1617 << 684 << 0;
    QTest::newRow("grid fits its view") << 30 << 40 << 660 << 684 << 0;
}

void TestCrosspointGeometry::mapPointCentresTheView() {
    QFETCH(int, coord);
    QFETCH(int, mapExtent);
    QFETCH(int, grid);
    QFETCH(int, view);
    QTEST(MapCentredScroll(coord, mapExtent, grid, view), "scroll");
}

void TestCrosspointGeometry::mapRegionShowsThePartInView_data() {
    QTest::addColumn<QSize>("grid");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QRect>("region");
    // The field is (1, 1, 38, 18); sizes round up, so a shown part never looks smaller.
    QTest::newRow("start") << QSize(1617, 1312) << QSize(684, 418) << QPoint(0, 0)
                           << QRect(1, 1, 17, 6);
    // 933 x 38 / 1617 = 21 and 894 x 18 / 1312 = 12, each plus the border. The region then ends
    // exactly at the field's far corner (38, 18).
    QTest::newRow("far ends") << QSize(1617, 1312) << QSize(684, 418) << QPoint(-933, -894)
                              << QRect(22, 13, 17, 6);
    QTest::newRow("middle") << QSize(1617, 1312) << QSize(684, 418) << QPoint(-466, -447)
                            << QRect(1 + 466 * 38 / 1617, 1 + 447 * 18 / 1312, 17, 6);
    // The computed sizes, 671 x 38 / 6321 = 4.03 and 406 x 18 / 5248 = 1.4, round up to 5 and 2.
    // The height is then raised to 3. The top is 1 + 2624 x 18 / 5248 = 10.
    QTest::newRow("128 x 128 names: at least 3 pixels")
        << QSize(6321, 5248) << QSize(671, 406) << QPoint(0, -2624) << QRect(1, 10, 5, 3);
    QTest::newRow("fits: the whole field")
        << QSize(660, 400) << QSize(684, 418) << QPoint(0, 0) << QRect(1, 1, 38, 18);
}

void TestCrosspointGeometry::mapRegionShowsThePartInView() {
    QFETCH(QSize, grid);
    QFETCH(QSize, view);
    QFETCH(QPoint, scroll);
    QTEST(MapRegion(kMapSize, grid, view, scroll), "region");
}

void TestCrosspointGeometry::zoomGrowsCellsWithinTheSurface_data() {
    QTest::addColumn<int>("ports");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("step");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<int>("maxStep");
    // 128 x 128: 16 x 16 cells fit; 8 steps make 48 x 48 (129 x 49 = 6321 <= 6680), 9 would not.
    QTest::newRow("128 numbers fit") << 128 << false << 0 << QSize(16, 16) << true << 8;
    QTest::newRow("128 numbers doubled") << 128 << false << 4 << QSize(32, 32) << true << 8;
    // Already at 48 x 40, one step would make 60-pixel cells and 129 x 61 = 7869, beyond the
    // surface, so the largest step is 0.
    QTest::newRow("128 names: no room to grow") << 128 << true << 0 << QSize(48, 40) << true << 0;
    // 8 x 8 fits its view; one step makes it larger than the view.
    QTest::newRow("8 fits") << 8 << false << 0 << QSize(74, 51) << false << kMaxZoomStep;
    // A quarter of 74 is 18 and a quarter of 51 is 12, so 92 x 63. 9 x 93 then exceeds the view
    // and the panel overflows.
    QTest::newRow("8 one step") << 8 << false << 1 << QSize(92, 63) << true << kMaxZoomStep;
}

void TestCrosspointGeometry::zoomGrowsCellsWithinTheSurface() {
    QFETCH(int, ports);
    QFETCH(bool, names);
    QFETCH(int, step);
    const PanelGeometry fit = ComputePanelGeometry(ports, ports, kDesignGridView, names);
    const PanelGeometry g = ZoomedGeometry(fit, step, kDesignGridView);
    QTEST(QSize(g.cellWidth, g.cellHeight), "cell");
    QTEST(g.panelOverflow, "overflow");
    QTEST(MaxZoomStep(fit), "maxStep");
    QCOMPARE(g.columns, fit.columns); // only the cells grow
    // Whatever MaxZoomStep returns, zooming to it must keep the grid within the surface limit.
    QVERIFY(ZoomedGeometry(fit, MaxZoomStep(fit), kDesignGridView).gridWidth() <= kSurfaceLimit);
}

void TestCrosspointGeometry::zoomOutShrinksCellsUntilTheWholeGridIsInView_data() {
    QTest::addColumn<int>("ports");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("step");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<int>("minStep");
    // 128 x 128 with names in 687 x 422: built at 48 x 40; 129 x 128 cells of 4 x 2 (pitch 5 x
    // 3: 645 x 384) show the whole grid. Each step takes a quarter off, per axis down to that.
    QTest::newRow("128 names built") << 128 << true << 0 << QSize(48, 40) << true << -10;
    QTest::newRow("128 names one step out") << 128 << true << -1 << QSize(36, 30) << true << -10;
    QTest::newRow("128 names four out") << 128 << true << -4 << QSize(15, 13) << true << -10;
    QTest::newRow("128 names width at its floor")
        << 128 << true << -9 << QSize(4, 3) << true << -10;
    QTest::newRow("128 names all in view") << 128 << true << -10 << QSize(4, 2) << false << -10;
    // Steps below the smallest one are held there, so -30 gives the same 4 x 2 as -10.
    QTest::newRow("128 names no smaller") << 128 << true << -30 << QSize(4, 2) << false << -10;
    // Without names the built cells are 16 x 16, so fewer steps (7) reach the 4 x 2 floor.
    QTest::newRow("128 numbers all in view") << 128 << false << -7 << QSize(4, 2) << false << -7;
    // A grid that fits its view has no step below the built size.
    QTest::newRow("8 fits") << 8 << false << -1 << QSize(74, 51) << false << 0;
}

void TestCrosspointGeometry::zoomOutShrinksCellsUntilTheWholeGridIsInView() {
    QFETCH(int, ports);
    QFETCH(bool, names);
    QFETCH(int, step);
    QFETCH(int, minStep);
    const PanelGeometry fit = ComputePanelGeometry(ports, ports, kDesignGridView, names);
    const PanelGeometry g = ZoomedGeometry(fit, step, kDesignGridView);
    QTEST(QSize(g.cellWidth, g.cellHeight), "cell");
    QTEST(g.panelOverflow, "overflow");
    // MinZoomStep is the most negative step that still takes cells off. The checks below prove it
    // shows the whole grid and that the step above it does not.
    QCOMPARE(MinZoomStep(fit, kDesignGridView), minStep);
    QCOMPARE(g.columns, fit.columns);
    // The smallest step shows the whole grid, and the step above it does not.
    const PanelGeometry all = ZoomedGeometry(fit, minStep, kDesignGridView);
    QVERIFY(all.gridWidth() <= kDesignGridView.width());
    QVERIFY(all.gridHeight() <= kDesignGridView.height());
    // A grid that already fits has a smallest step of 0, so there is no step above to compare
    // against.
    if (minStep < 0) {
        const PanelGeometry above = ZoomedGeometry(fit, minStep + 1, kDesignGridView);
        QVERIFY(above.gridWidth() > kDesignGridView.width() ||
                above.gridHeight() > kDesignGridView.height());
    }
}

void TestCrosspointGeometry::scrollBarsAppearWhereTheGridDoesNotFit_data() {
    QTest::addColumn<QSize>("grid");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    // Area 687 x 422, bars 16 pixels.
    QTest::newRow("fits") << QSize(680, 416) << false << false;
    // A vertical bar leaves 687 - 16 = 671 pixels across, and 660 still fits in that, so no
    // horizontal bar is needed.
    QTest::newRow("taller") << QSize(660, 544) << false << true;
    QTest::newRow("wider") << QSize(1617, 400) << true << false;
    QTest::newRow("both") << QSize(1617, 1312) << true << true;
    // The one bar takes the room the grid needed on the other axis.
    QTest::newRow("taller, then too wide") << QSize(680, 544) << true << true;
    // The horizontal bar leaves 422 - 16 = 406 pixels down, which is less than 415, so a vertical
    // bar follows.
    QTest::newRow("wider, then too tall") << QSize(1617, 415) << true << true;
}

void TestCrosspointGeometry::scrollBarsAppearWhereTheGridDoesNotFit() {
    QFETCH(QSize, grid);
    // The same area and bar thickness are used for every row; only the grid size varies.
    const ScrollBars bars = ScrollBarsNeeded(grid, QSize(687, 422), 16);
    QTEST(bars.horizontal, "horizontal");
    QTEST(bars.vertical, "vertical");
}

void TestCrosspointGeometry::offscreenInputsGetAnEdgeMarker_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("input");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("before");
    QTest::addColumn<QRect>("rect");
    // 32 x 32 with names: cells 48 x 40 on a pitch of 49 x 41, in a view of 671 x 406.
    QTest::newRow("right of the view")
        << 32 << 32 << QPoint(0, 0) << 1 << 20 << true << false << QRect(665, 0, 6, 39);
    QTest::newRow("inside") << 32 << 32 << QPoint(0, 0) << 1 << 5 << false << false << QRect();
    // A column that overlaps the view's edge at all gets no marker.
    QTest::newRow("partly inside")
        << 32 << 32 << QPoint(0, 0) << 1 << 13 << false << false << QRect();
    // After scrolling 933 left, input 2 at 98 lies left of the view, so a before-marker sits at x
    // 0. The scroll of -41 puts output 2's row at top 0.
    QTest::newRow("left of the view")
        << 32 << 32 << QPoint(-933, -41) << 2 << 2 << true << true << QRect(0, 0, 6, 39);
    QTest::newRow("its row out of view")
        << 32 << 32 << QPoint(0, 0) << 20 << 30 << false << false << QRect();
    QTest::newRow("input beyond the matrix")
        << 32 << 32 << QPoint(0, 0) << 1 << 40 << false << false << QRect();
    // Input 0 gets no marker even when its column is out of view.
    QTest::newRow("switched off, its column left of the view")
        << 32 << 32 << QPoint(-933, -41) << 2 << 0 << false << false << QRect();
    // Outputs across (4 x 64): the inputs run down, the markers sit at the top or bottom.
    QTest::newRow("above the view")
        << 4 << 64 << QPoint(-49, -200) << 3 << 1 << true << true << QRect(49, 0, 47, 6);
    QTest::newRow("switched off, its row above the view")
        << 4 << 64 << QPoint(-49, -100) << 3 << 0 << false << false << QRect();
    // Input 4's row starts at 4 x 41 = 164, inside the 406-pixel view, so no marker is produced.
    QTest::newRow("below the view")
        << 4 << 64 << QPoint(0, 0) << 1 << 4 << false << false << QRect();
}

void TestCrosspointGeometry::offscreenInputsGetAnEdgeMarker() {
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(QPoint, scroll);
    QFETCH(int, output);
    QFETCH(int, input);
    QFETCH(bool, marked);
    const PanelGeometry g = ComputePanelGeometry(in, out, kDesignGridView, true);
    // routes is indexed by output - 1 and holds the input routed to that output, or -1 for none.
    // Only the tested output is set.
    QVector<int> routes(out, -1);
    routes[output - 1] = input;
    const QVector<EdgeMarker> markers = OffscreenMarkers(g, scroll, QSize(671, 406), routes);
    QCOMPARE(markers.size(), marked ? 1 : 0);
    if (!marked)
        return;
    QCOMPARE(markers.at(0).output, output);
    QCOMPARE(markers.at(0).input, input);
    QTEST(markers.at(0).before, "before");
    QTEST(markers.at(0).rect, "rect");
}

void TestCrosspointGeometry::elisionKeepsATrailingNumberWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("shown");
    // Room in characters: every character, the ellipsis too, is one unit wide.
    QTest::newRow("fits") << QStringLiteral("Input 7") << 7 << QStringLiteral("Input 7");
    // The 3-digit number and the ellipsis take 4 of the 6 units, leaving 2 for the start of the
    // name.
    QTest::newRow("three digits") << QStringLiteral("Input source 105") << 6
                                  << QStringLiteral("In\u2026105");
    QTest::newRow("more room goes to the start")
        << QStringLiteral("LED Wall Camera 100") << 10 << QStringLiteral("LED Wa\u2026100");
    // The 4 units left for the start give "LED ", and the space before the ellipsis is dropped.
    QTest::newRow("no space before the ellipsis")
        << QStringLiteral("LED Wall Camera 100") << 8 << QStringLiteral("LED\u2026100");
    // The number and the ellipsis use all 6 units, so nothing of the start is kept.
    QTest::newRow("only the number has room")
        << QStringLiteral("Cam 12345") << 6 << QStringLiteral("\u202612345");
    QTest::newRow("no number: the middle goes")
        << QStringLiteral("LED Wall left") << 7 << QStringLiteral("LED\u2026eft");
    // "…123456" needs 7 units but only 5 are available, so the helper falls back to removing the
    // middle: 2 characters before and 2 after the ellipsis.
    QTest::newRow("number too long: the middle goes")
        << QStringLiteral("Cam 123456") << 5 << QStringLiteral("Ca\u202656");
    // With 3 units for text, the start gets the larger half (2) and the end 1.
    QTest::newRow("digits only") << QStringLiteral("123456") << 4 << QStringLiteral("12\u20266");
    QTest::newRow("Chinese name") << QStringLiteral("\u8f93\u5165\u6e90 105") << 5
                                  << QStringLiteral("\u8f93\u2026105");
    QTest::newRow("room for the ellipsis only")
        << QStringLiteral("Camera") << 1 << QStringLiteral("\u2026");
    // With no room at all the result is an empty string, not a lone ellipsis.
    QTest::newRow("no room") << QStringLiteral("Camera") << 0 << QString();
}

void TestCrosspointGeometry::elisionKeepsATrailingNumberWhole() {
    QFETCH(QString, text);
    QFETCH(int, room);
    // Each character counts as one width unit, so room is measured in characters, independent of
    // any font.
    const TextWidth width = [](const QString &s) { return int(s.size()); };
    QTEST(ElideMiddleKeepingNumber(text, room, width), "shown");
}

// QTEST_MAIN supplies main() with the application object that Qt Test needs. The moc include below
// is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCrosspointGeometry)
#include "tst_crosspointgeometry.moc"
