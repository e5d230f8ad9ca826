#include "protocol/commandsink.h"
#include "protocol/matrixmodel.h"
#include "router/outputlocks.h"
#include "router/takemode.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "simulator/switchersimulator.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "support/faketimers.h"
#include "ui/crosspointgrid.h"
#include "ui/crosspointpage.h"
#include "ui/crosspointstrips.h"
#include "ui/uitexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

using namespace ui;

namespace {

// Records every command the page sends; knows the locks when it is given them.
class RecordingSink : public protocol::CommandSink {
public:
    void SendCommand(const QString &text, bool hexFlag) override {
        sent.append(text);
        hexFlags.append(hexFlag);
    }
    bool isOutputLocked(int output) const override { return locks && locks->isLocked(output); }
    QStringList sent;
    QList<bool> hexFlags;
    const router::OutputLocks *locks = nullptr;
};

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A real wheel event of one notch (negative: toward the user) at the middle of `widget`.
void turnWheel(QWidget *widget, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

QByteArray numberedNames(const char *prefix, int count) {
    QByteArray bytes = "// port names\r\n";
    for (int i = 0; i < count; ++i)
        bytes += prefix + QByteArray::number(i) + "\r\n";
    return bytes;
}

// A page of the design size on a matrix of the given model, in English, built as the window
// builds it at start: names, strips, model. It records what it sends, unless it is given the
// model and sink of a session.
struct Panel {
    explicit Panel(const QString &kind, const QByteArray &inNames = {},
                   const QByteArray &outNames = {}, protocol::MatrixModel *sessionModel = nullptr,
                   protocol::CommandSink *sessionSink = nullptr)
        : model(sessionModel ? *sessionModel : ownModel) {
        data.Language = 0;
        model.setDeviceId(QStringLiteral("A"));
        page = std::make_unique<CrosspointPage>(model, sessionSink ? *sessionSink : sink, data);
        page->resize(CrosspointPage::kDesignSize);
        if (!inNames.isNull())
            writeFile(dir.filePath(QStringLiteral("PortName-In.txt")), inNames);
        if (!outNames.isNull())
            writeFile(dir.filePath(QStringLiteral("PortName-Out.txt")), outNames);
        page->LoadPortNames(dir.filePath(QStringLiteral("PortName-In.txt")),
                            dir.filePath(QStringLiteral("PortName-Out.txt")));
        page->adjustStrips();
        model.ApplyMtrxKind(kind); // announces the counts; the page rebuilds
    }

    const PanelGeometry &g() const { return page->panelState().geometry; }
    CrosspointGrid *grid() const { return page->Image_BS; }

    // A point in the middle of 1-based cell (col, row) on the grid surface.
    QPoint cellPoint(int col, int row) const {
        return QPoint((col - 1) * g().pitchX() + g().cellWidth / 2,
                      (row - 1) * g().pitchY() + g().cellHeight / 2);
    }
    QPoint crosspointPoint(int input, int output) const {
        int column = 0;
        int row = 0;
        ButtonCell(g(), input, output, &column, &row);
        return cellPoint(column + 1, row + 1);
    }
    bool litAt(int input, int output) const {
        int column = 0;
        int row = 0;
        return ButtonCell(g(), input, output, &column, &row) && grid()->isLit(column, row);
    }
    // Hovers over the crosspoint and clicks it with the left button.
    void click(int input, int output) {
        page->Image_BSMouseMove(crosspointPoint(input, output));
        page->Image_BSMouseDown(Qt::LeftButton, crosspointPoint(input, output));
        page->Image_BSMouseUp(Qt::LeftButton, crosspointPoint(input, output));
    }
    QPoint gridPos() const { return grid()->pos(); }
    QPoint stripPos() const {
        return QPoint(page->Panel_Horz_PortLbl->x(), page->Panel_Vert_PortLbl->y());
    }

    QTemporaryDir dir;
    protocol::MatrixModel ownModel;
    protocol::MatrixModel &model;
    RecordingSink sink;
    settings::SystemData data;
    std::unique_ptr<CrosspointPage> page;
};

// A page over a session whose open serial port leads to a simulated switcher ('A'): what the
// page sends reaches the switcher, and the model follows what was written and what it answers.
struct LivePanel {
    explicit LivePanel(const QString &kind)
        : session(data, comm, tcp, nullptr, &timers), switcher(kind, QLatin1Char('A')),
          panel(kind, {}, {}, &session.model(), &session.dispatcher()) {
        // Answers arrive after the write that asked for them, as on a real line.
        comm.onWrite = [this](const QByteArray &bytes) {
            const QByteArray answer = switcher.feed(bytes);
            if (!answer.isEmpty())
                QMetaObject::invokeMethod(
                    &comm, [this, answer] { comm.feed(answer); }, Qt::QueuedConnection);
        };
        data.UseRS232 = true;
        session.dispatcher().OpenComm(0, 9600);
    }
    ~LivePanel() { comm.onWrite = nullptr; }

    // Asks the switcher for its routing and reads the answer.
    void readBack() {
        session.readBack().request();
        timers.advance(session::ReadBack::kCoalesceMs);
        QCoreApplication::processEvents();
    }

    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    testsupport::FakeTimers timers;
    session::MatrixSession session;
    simulator::SwitcherSimulator switcher;
    Panel panel;
};

} // namespace

class TestCrosspointPage : public QObject {
    Q_OBJECT
private slots:
    void rebuildLaysOutGridStripsAndLabels_data();
    void rebuildLaysOutGridStripsAndLabels();
    void labelsCarryPortNamesAndSitOnTheirCells();
    void oneLineNameFileNamesButKeepsTheSmallMinimum();
    void captionsFollowOrientation();
    void cellsAreDrawnFromThePlaneTheModeShows();
    void hoverFramesTheCellAndComposesTheStatusText_data();
    void hoverFramesTheCellAndComposesTheStatusText();
    void hoverOffTheCellsRemovesTheFrame();
    void pressOutsideTheFramedCellNeverSwitches_data();
    void pressOutsideTheFramedCellNeverSwitches();
    void keysMoveTheFrameAndSwitch();
    void labelsNeverTouchTheirNeighbours_data();
    void labelsNeverTouchTheirNeighbours();
    void longNamesAreShortenedAndShownWholeOnHover();
    void statusTextTakesTheLanguageOfTheMoment();
    void clickSendsTheCrosspointCommand_data();
    void clickSendsTheCrosspointCommand();
    void writtenClickLightsThePlanesOfTheMode();
    void clickWithoutAFramedCellDoesNothing();
    void clickOnTheLitCellSendsAgain();
    void realMouseEventsReachTheHandlers();
    void rightDragPansWithinTheStripEnds();
    void rightPressStartsNoDragWhenTheGridFits();
    void statusReplyRedrawsTheCellsInPlace();
    void oneChangedRouteRepaintsOnlyItsCells();
    void linkDownDimsTheGridAndRefusesWithTheReason_data();
    void linkDownDimsTheGridAndRefusesWithTheReason();
    void switcherStatusReplyRedrawsThePanel();
    void resizeRebuildGivesNewCellsAndResets();
    void stripsKeepTheBuiltPanelWhenTheResizeRuleRunsAfterTheRebuild();
    void switchModeChangeRebuildsRetranslateDoesNot();
    void refreshAsksForTheRouting();
    void frameToggledTwiceRestoresTheSurface();
    void drawButtonOutsideTheMatrixDrawsNothing();
    void pictureFilesReplaceTheBuiltInOnes();
    void wheelScrollBarsAndZoomMoveGridAndStrips();
    void zoomWithNamesGoesDownToTheWholeGrid();
    void mapShowsTheViewAndMovesItThere();
    void resizeKeepsThePlaceLanguageStartsAfresh();
    void offscreenInputGetsAMarkerAtTheEdge();
    void outputLabelsNameTheirSource();
    void focusShowsAFrameAtOnce();
    void takeIsEnabledOnlyWhileArmed();
    void lockByKeyAndLockedClickSaysWhy();
    void breakawayIsMarkedInAll();
    void chineseVerticalCaptionStandsUpright();
};

void TestCrosspointPage::rebuildLaysOutGridStripsAndLabels_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("stripHeight");
    QTest::addColumn<int>("labels");
    QTest::newRow("4x2") << "VGA-4x2" << false << 135 << 208 << false << 680 << 418 << 7;
    QTest::newRow("2x4") << "2x4" << false << 169 << 138 << false << 680 << 417 << 7;
    QTest::newRow("8x8") << "AV-8x8" << false << 74 << 51 << false << 675 << 416 << 17;
    QTest::newRow("32x32") << "RGB32x32" << false << 19 << 16 << true << 660 << 544 << 65;
    QTest::newRow("32x32 names") << "RGB32x32" << true << 48 << 40 << true << 1617 << 1312 << 65;
    QTest::newRow("1x1") << "1x1" << false << 340 << 417 << false << 682 << 418 << 3;
    QTest::newRow("128x128 names") << "128x128" << true << 48 << 40 << true << 6321 << 5248 << 257;
}

void TestCrosspointPage::rebuildLaysOutGridStripsAndLabels() {
    QFETCH(QString, kind);
    QFETCH(bool, names);
    Panel panel(kind, names ? numberedNames("In ", 3) : QByteArray());
    const PanelGeometry &g = panel.g();
    // The grid's view and its scroll bars share the design area.
    CrosspointPage &page = *panel.page;
    const QSize bars(
        page.ScrollBar_BS_Vert->isVisibleTo(&page) ? page.ScrollBar_BS_Vert->width() : 0,
        page.ScrollBar_BS_Horz->isVisibleTo(&page) ? page.ScrollBar_BS_Horz->height() : 0);
    QCOMPARE(page.ScrollBox_BS->size() + bars, kDesignGridView);
    QCOMPARE(bars.height() > 0, g.gridWidth() > kDesignGridView.width() - bars.width());
    QCOMPARE(bars.width() > 0, g.gridHeight() > kDesignGridView.height() - bars.height());
    QTEST(g.cellWidth, "cellWidth");
    QTEST(g.cellHeight, "cellHeight");
    QTEST(g.panelOverflow, "overflow");
    QTEST(panel.page->Image_Outline->isVisibleTo(panel.page.get()), "overflow");
    QTEST(panel.page->Panel_Horz_PortLbl->width(), "stripWidth");
    QTEST(panel.page->Panel_Vert_PortLbl->height(), "stripHeight");
    QTEST(int(panel.page->portLabels().size()), "labels");
    // The surface covers the grid, at least its view, and never more than 6680 pixels.
    QVERIFY(panel.grid()->width() >= qMax(g.gridWidth(), page.ScrollBox_BS->width()));
    QVERIFY(panel.grid()->height() >= qMax(g.gridHeight(), page.ScrollBox_BS->height()));
    QVERIFY(panel.grid()->width() <= kSurfaceLimit && panel.grid()->height() <= kSurfaceLimit);
    QCOMPARE(panel.page->panelState().hoverCol, 0);
    QCOMPARE(panel.page->panelState().dragStartX, -1);
}

void TestCrosspointPage::labelsCarryPortNamesAndSitOnTheirCells() {
    Panel panel(QStringLiteral("AV-8x8"), QByteArray("//c\nNone\n // PC\n\nDVD\n"),
                QByteArray("Hall\n"));
    const auto labels = panel.page->portLabels();
    QCOMPARE(labels.size(), 17);
    // Horizontal axis: inputs 0 to 8, each spanning its column and the gap.
    QVERIFY(labels.at(0).horizontal);
    QCOMPARE(labels.at(0).port, 0);
    QCOMPARE(labels.at(0).text, QStringLiteral("None"));
    QCOMPARE(labels.at(1).text, QStringLiteral(" // PC"));
    QCOMPARE(labels.at(2).text, QString());
    QCOMPARE(labels.at(3).text, QStringLiteral("DVD"));
    QCOMPARE(labels.at(4).text, QStringLiteral("4"));
    for (int i = 0; i <= 8; ++i) {
        QCOMPARE(labels.at(i).geometry.left(), i * 75);
        QCOMPARE(labels.at(i).geometry.top(), 3);
        QCOMPARE(labels.at(i).geometry.width(), 75);
    }
    // Vertical axis: outputs 1 to 8, tops 4 pixels above each row's middle.
    QVERIFY(!labels.at(9).horizontal);
    QCOMPARE(labels.at(9).port, 1);
    QCOMPARE(labels.at(9).text, QStringLiteral("Hall"));
    QCOMPARE(labels.at(10).text, QStringLiteral("2"));
    const int tops[] = {21, 73, 125};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(labels.at(9 + i).geometry.top(), tops[i]);
        QCOMPARE(labels.at(9 + i).geometry.left(), 0);
        QCOMPARE(labels.at(9 + i).geometry.width(), panel.page->Panel_Vert_PortLbl->width());
    }
    QVERIFY(labels.at(9).geometry.height() > 0);

    // The strips paint each text inside its own label: "None" shows ink, the empty name none.
    auto hasInk = [](QWidget *strip, const QRect &rect) {
        const QImage image = strip->grab(rect).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    QVERIFY(hasInk(panel.page->Panel_Horz_PortLbl, labels.at(0).geometry));
    QVERIFY(!hasInk(panel.page->Panel_Horz_PortLbl, labels.at(2).geometry));
    QVERIFY(hasInk(panel.page->Panel_Vert_PortLbl, labels.at(9).geometry));

    // Outputs across: the top strip takes the output names from output 1, the side strip the
    // input names from input 0.
    Panel down(QStringLiteral("2x4"), QByteArray("None\nDVD\n"), QByteArray("Hall\nStage\n"));
    const auto turned = down.page->portLabels();
    QCOMPARE(turned.size(), 7);
    const QStringList texts{turned.at(0).text, turned.at(1).text, turned.at(2).text,
                            turned.at(3).text, turned.at(4).text, turned.at(5).text,
                            turned.at(6).text};
    QCOMPARE(texts, (QStringList{"Hall", "Stage", "3", "4", "None", "DVD", "2"}));
    QCOMPARE(turned.at(0).port, 1);
    QCOMPARE(turned.at(4).port, 0);
    QVERIFY(!turned.at(4).horizontal);
}

void TestCrosspointPage::oneLineNameFileNamesButKeepsTheSmallMinimum() {
    Panel panel(QStringLiteral("RGB32x32"), QByteArray("Studio\n"), QByteArray("//only\n"));
    QCOMPARE(panel.g().cellWidth, 19);
    QCOMPARE(panel.g().cellHeight, 16);
    QCOMPARE(panel.page->portLabels().at(0).text, QStringLiteral("Studio"));
    QCOMPARE(panel.page->portLabels().at(33).text, QStringLiteral("1"));
}

void TestCrosspointPage::captionsFollowOrientation() {
    Panel across(QStringLiteral("VGA-4x2"));
    QCOMPARE(across.page->Label_CBtn_Port_X->text(), QStringLiteral("Input  port  No. "));
    QCOMPARE(across.page->verticalCaption(), QStringLiteral("Output  port  No."));
    // The turned caption is centred in its column.
    const QWidget *column = across.page->Panel_CB_OutLbl;
    QCOMPARE(across.page->Image1->y(), (column->height() - across.page->Image1->height()) / 2);

    Panel down(QStringLiteral("2x4"));
    QCOMPARE(down.page->Label_CBtn_Port_X->text(), QStringLiteral("Output  port  No."));
    QCOMPARE(down.page->verticalCaption(), QStringLiteral("Input  port  No. "));
}

void TestCrosspointPage::cellsAreDrawnFromThePlaneTheModeShows() {
    protocol::MatrixModel model;
    // Routing set before the page exists: video 1<-0, 2<-3, 3<-9 (no such input); audio 1<-4.
    model.ApplyMtrxKind(QStringLiteral("AV-8x4"));
    model.setRoute(1, 0);
    model.setRoute(2, 3);
    model.setRoute(3, 9);
    model.setRoute(4 + 1, 4);
    RecordingSink sink;
    settings::SystemData data;
    data.Language = 0;
    CrosspointPage page(model, sink, data);
    page.resize(CrosspointPage::kDesignSize);
    page.adjustStrips();
    page.BuildButtonPanel();
    const PanelGeometry g = page.panelState().geometry;
    auto lit = [&](int input, int output) {
        int c = 0;
        int r = 0;
        return ButtonCell(g, input, output, &c, &r) && page.Image_BS->isLit(c, r);
    };
    auto litCount = [&] {
        int n = 0;
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c)
                n += page.Image_BS->isLit(c, r);
        return n;
    };
    QVERIFY(lit(0, 1));
    QVERIFY(lit(3, 2));
    QVERIFY(lit(0, 4));
    QCOMPARE(litCount(), 3); // output 3's entry names no input

    page.ComboBox_BS_SwitchMode->setCurrentIndex(2); // VGA only still shows the video plane
    QVERIFY(lit(3, 2));
    page.ComboBox_BS_SwitchMode->setCurrentIndex(3); // audio only
    QCOMPARE(page.panelState().switchMode, 3);
    QVERIFY(lit(4, 1));
    QVERIFY(lit(0, 2));
    QVERIFY(!lit(3, 2));
    QCOMPARE(litCount(), 4);
}

void TestCrosspointPage::hoverFramesTheCellAndComposesTheStatusText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("names");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("across") << "VGA-4x2" << false << 4 << 2
                            << "Input port No.=3(3),  Output port No.=2(2)";
    QTest::newRow("across overflow")
        << "RGB32x32" << false << 4 << 2
        << "Input port No.=3(3),  Output port No.=2(2),  Hold Right button to drag";
    QTest::newRow("across names") << "VGA-4x2" << true << 1 << 2
                                  << "Input port No.=0(In 0),  Output port No.=2(Out 1)";
    QTest::newRow("outputs across, names unused")
        << "2x4" << true << 4 << 3 << "Input port No.=2,  Output port No.=4";
}

void TestCrosspointPage::hoverFramesTheCellAndComposesTheStatusText() {
    QFETCH(QString, kind);
    QFETCH(bool, names);
    QFETCH(int, col);
    QFETCH(int, row);
    // Two lines each; with the large minimum only 4 x 2 and 2 x 4 still fit the view.
    Panel panel(kind, names ? numberedNames("In ", 2) : QByteArray(),
                names ? numberedNames("Out ", 2) : QByteArray());
    QSignalSpy spy(panel.page.get(), &CrosspointPage::statusTextChanged);
    panel.page->Image_BSMouseMove(panel.cellPoint(col, row));
    QCOMPARE(spy.count(), 1);
    QTEST(spy.at(0).at(0).toString(), "text");
    QCOMPARE(panel.page->panelState().hoverCol, col);
    QCOMPARE(panel.page->panelState().hoverRow, row);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(col, row)});

    // Moving to the next cell moves the one frame.
    panel.page->Image_BSMouseMove(panel.cellPoint(1, 1));
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(1, 1)});
    QCOMPARE(spy.count(), 2);
}

void TestCrosspointPage::hoverOffTheCellsRemovesTheFrame() {
    Panel panel(QStringLiteral("AV-8x8"));
    QSignalSpy spy(panel.page.get(), &CrosspointPage::statusTextChanged);
    panel.page->Image_BSMouseMove(QPoint(0, 10));
    panel.page->Image_BSMouseMove(QPoint(10, 0));
    panel.page->Image_BSMouseMove(QPoint(panel.g().gridWidth(), 10));
    panel.page->Image_BSMouseMove(QPoint(10, panel.g().gridHeight()));
    QCOMPARE(spy.count(), 0);
    QVERIFY(panel.grid()->frames().isEmpty());

    panel.page->Image_BSMouseMove(QPoint(5, 5));
    panel.page->Image_BSMouseMove(QPoint(40, 30)); // same cell 1, 1
    QCOMPARE(spy.count(), 1);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(1, 1)});
    QCOMPARE(panel.page->panelState().hoverCol, 1);
    // Off the cells (the surface's margin) the frame goes and the status text is cleared.
    panel.page->Image_BSMouseMove(QPoint(panel.g().gridWidth() + 3, 30));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QString());
    QVERIFY(panel.grid()->frames().isEmpty());
    QCOMPARE(panel.page->panelState().hoverCol, 0);
    // So does leaving the surface.
    panel.page->Image_BSMouseMove(QPoint(5, 5));
    panel.page->Image_BSMouseLeave();
    QVERIFY(panel.grid()->frames().isEmpty());
    QCOMPARE(panel.page->statusText(), QString());
}

void TestCrosspointPage::pressOutsideTheFramedCellNeverSwitches_data() {
    QTest::addColumn<int>("path"); // how the pointer got where it is pressed
    QTest::newRow("right margin after the last column") << 0;
    QTest::newRow("left the grid, came back over empty space") << 1;
    QTest::newRow("press on a cell other than the framed one") << 2;
    QTest::newRow("press on the gap between cells") << 3;
}

void TestCrosspointPage::pressOutsideTheFramedCellNeverSwitches() {
    QFETCH(int, path);
    Panel panel(QStringLiteral("AV-8x8"));
    CrosspointPage &page = *panel.page;
    const PanelGeometry &g = panel.g();
    page.Image_BSMouseMove(panel.cellPoint(9, 8)); // the last cell
    QPoint press;
    switch (path) {
    case 0:
        press = QPoint(g.gridWidth() + 2, g.gridHeight() - 5);
        page.Image_BSMouseMove(press);
        break;
    case 1:
        page.Image_BSMouseLeave();
        press = QPoint(g.gridWidth() + 20, 10);
        page.Image_BSMouseMove(press);
        break;
    case 2:
        press = panel.cellPoint(3, 3); // no move event reached the page
        break;
    default:
        press = QPoint(0, 0); // on the surface's edge, outside every cell
        break;
    }
    page.Image_BSMouseDown(Qt::LeftButton, press);
    QVERIFY(panel.sink.sent.isEmpty());
    QCOMPARE(panel.model.route(8), quint8(0));
    // A press inside the framed cell still switches.
    page.Image_BSMouseMove(panel.cellPoint(9, 8));
    page.Image_BSMouseDown(Qt::LeftButton, panel.cellPoint(9, 8));
    QCOMPARE(panel.sink.sent, QStringList{QStringLiteral("A08<08!")});
}

void TestCrosspointPage::keysMoveTheFrameAndSwitch() {
    // Overflows both ways (names raise the cell size): the view must follow.
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    CrosspointPage &page = *panel.page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    panel.grid()->setFocus();
    QVERIFY(panel.grid()->hasFocus());
    QSignalSpy status(&page, &CrosspointPage::statusTextChanged);

    // The focus shows the frame on the lit cell of output 1: input 0, the first cell.
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(1, 1)});
    QTest::keyClick(panel.grid(), Qt::Key_Right);
    QTest::keyClick(panel.grid(), Qt::Key_Right);
    QTest::keyClick(panel.grid(), Qt::Key_Down);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(3, 2)});
    // The status text follows the frame as with the mouse.
    QCOMPARE(page.statusText(),
             QStringLiteral("Input port No.=2(In 2),  Output port No.=2(2),  Hold Right button "
                            "to drag"));
    QCOMPARE(status.last().at(0).toString(), page.statusText());
    // Enter and Space switch the framed crosspoint.
    QTest::keyClick(panel.grid(), Qt::Key_Return);
    QTest::keyClick(panel.grid(), Qt::Key_Space);
    QCOMPARE(panel.sink.sent, (QStringList{"A02<02!", "A02<02!"}));
    QVERIFY(!panel.litAt(2, 2)); // sent only: nothing told the model it was written

    // End: the last input of the row; the view follows so the whole cell is in view.
    QTest::keyClick(panel.grid(), Qt::Key_End);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(panel.g().columns, 2)});
    const int pos = page.panelState().horzScrollPos;
    QVERIFY(pos < 0);
    QCOMPARE(panel.gridPos().x(), pos);
    QCOMPARE(page.Panel_Horz_PortLbl->x(), pos);
    QCOMPARE(panel.g().gridWidth() + pos, page.ScrollBox_BS->width());
    QTest::keyClick(panel.grid(), Qt::Key_Right); // stays on the last column
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(panel.g().columns, 2)});
    QTest::keyClick(panel.grid(), Qt::Key_Return);
    QCOMPARE(panel.sink.sent.last(), QStringLiteral("A02<32!"));
    // Home: input 0, and the view back at the start.
    QTest::keyClick(panel.grid(), Qt::Key_Home);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(1, 2)});
    QCOMPARE(page.panelState().horzScrollPos, 0);
    // Down to the last row scrolls vertically so that the cell is in view.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(panel.grid(), Qt::Key_Down);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(1, panel.g().rows)});
    const int rowBottom = panel.g().rows * panel.g().pitchY() + page.panelState().vertScrollPos;
    QVERIFY(rowBottom <= page.ScrollBox_BS->height());
    QVERIFY(page.panelState().vertScrollPos < 0);
}

void TestCrosspointPage::labelsNeverTouchTheirNeighbours_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("names");
    QTest::newRow("128 x 128 numbers") << "128x128" << false;
    QTest::newRow("64 x 64 numbers") << "64x64" << false;
    QTest::newRow("32 x 32 names") << "32x32" << true;
    QTest::newRow("128 x 128 names") << "128x128" << true;
}

void TestCrosspointPage::labelsNeverTouchTheirNeighbours() {
    QFETCH(QString, kind);
    QFETCH(bool, names);
    const QByteArray in = names ? numberedNames("Camera in the hall ", 129) : QByteArray();
    const QByteArray out = names ? numberedNames("Projector ", 129) : QByteArray();
    Panel panel(kind, names ? in : QByteArray(), names ? out : QByteArray());
    for (PortLabelStrip *strip : {panel.page->Panel_Horz_PortLbl, panel.page->Panel_Vert_PortLbl}) {
        const bool horizontal = strip == panel.page->Panel_Horz_PortLbl;
        const QFontMetrics metrics(strip->labelFont());
        QVERIFY(QFontInfo(strip->labelFont()).pixelSize() >= PortLabelStrip::kMinLabelPixels);
        QRect previous;
        int shown = 0;
        for (int i = 0; i < strip->labels().size(); ++i) {
            const QString text = strip->shownText(i);
            if (text.isEmpty())
                continue;
            ++shown;
            // The text fits its place, and a free pixel stays between neighbours.
            const QRect rect = strip->shownRect(i);
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (const QString &line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= rect.width(), qPrintable(text));
            QRect ink = rect;
            if (!horizontal) {
                const int height = int(lines.size()) * metrics.height();
                ink.setHeight(height);
                ink.moveTop(strip->labels().at(i).geometry.top() + 4 - height / 2);
            }
            if (previous.isValid()) {
                if (horizontal)
                    QVERIFY2(ink.left() > previous.right() + 1, qPrintable(text));
                else
                    QVERIFY2(ink.top() > previous.bottom(), qPrintable(text));
            }
            previous = ink;
            // Numbers are never shortened (an output's source may follow).
            if (!names) {
                QVERIFY2(text == strip->labels().at(i).text ||
                             text.startsWith(strip->labels().at(i).text + kSourceArrow),
                         qPrintable(text));
            }
        }
        // Every label, or every second one.
        QVERIFY(shown >= strip->labels().size() / 2);
    }
}

void TestCrosspointPage::longNamesAreShortenedAndShownWholeOnHover() {
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("Camera in the hall ", 33),
                numberedNames("Projector ", 33));
    PortLabelStrip *top = panel.page->Panel_Horz_PortLbl;
    QCOMPARE(top->labels().at(5).text, QStringLiteral("Camera in the hall 5"));
    // Shortened in the middle: neighbours that differ only at the end stay apart.
    QVERIFY2(top->shownText(5).contains(QChar(0x2026)), qPrintable(top->shownText(5)));
    QVERIFY(top->shownText(5).endsWith(QLatin1Char('5')));
    QVERIFY(top->shownText(5).size() < top->labels().at(5).text.size());
    QVERIFY(top->shownText(4) != top->shownText(5));
    // Hovering the label shows the whole name in the status text.
    panel.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.page.get()));
    QSignalSpy status(panel.page.get(), &CrosspointPage::statusTextChanged);
    QTest::mouseMove(top, QPoint(top->labels().at(5).geometry.center().x(), 8));
    QTRY_VERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toString(),
             QStringLiteral("Input port No.=5(Camera in the hall 5)"));
    PortLabelStrip *side = panel.page->Panel_Vert_PortLbl;
    QTest::mouseMove(side, QPoint(10, side->labels().at(2).geometry.top() + 4));
    // An output's names its source as well.
    QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("Output port No.=3(Projector 2)") +
                                                     kSourceArrow +
                                                     QStringLiteral("Camera in the hall 0"));
}

void TestCrosspointPage::statusTextTakesTheLanguageOfTheMoment() {
    Panel panel(QStringLiteral("RGB32x32"));
    panel.data.Language = 1;
    QSignalSpy spy(panel.page.get(), &CrosspointPage::statusTextChanged);
    panel.page->Image_BSMouseMove(panel.cellPoint(4, 2));
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("\u8f93\u5165\u7aef\u53e3\u53f7=3(3),  "
                                                        "\u8f93\u51fa\u7aef\u53e3\u53f7=2(2),  "
                                                        "\u6309\u4f4f\u53f3\u952e\u62d6\u52a8"));
}

void TestCrosspointPage::clickSendsTheCrosspointCommand_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::newRow("8x8") << "AV-8x8"
                         << "A03<05!";
    QTest::newRow("128x8") << "12808"
                           << "A03<005!";
    QTest::newRow("8x128") << "8x128"
                           << "A003<05!";
}

void TestCrosspointPage::clickSendsTheCrosspointCommand() {
    QFETCH(QString, kind);
    QFETCH(QString, command);
    Panel panel(kind);
    const int outPorts = panel.model.outPorts();
    panel.model.setRoute(3, 1);
    panel.model.setRoute(outPorts + 3, 1);
    panel.model.notifyRouteStateChanged();
    QVERIFY(panel.litAt(1, 3));

    panel.click(5, 3);
    QCOMPARE(panel.sink.sent, QStringList{command});
    QCOMPARE(panel.sink.hexFlags, QList<bool>{false});
    // Only sent: the page writes no routing and lights nothing of its own.
    QVERIFY(panel.litAt(1, 3));
    QVERIFY(!panel.litAt(5, 3));
    QCOMPARE(int(panel.model.route(3)), 1);
    QCOMPARE(int(panel.model.route(outPorts + 3)), 1);

    // The model learns that the command was written (the session's part): the old button goes
    // out, the new one lights, in place: the frame stays and the panel is not rebuilt.
    panel.model.setRoute(3, 5);
    panel.model.setRoute(outPorts + 3, 5);
    panel.model.notifyRouteStateChanged();
    QVERIFY(!panel.litAt(1, 3));
    QVERIFY(panel.litAt(5, 3));
    QCOMPARE(panel.grid()->frames().size(), 1);
    QVERIFY(panel.page->panelState().hoverCol > 0);
}

void TestCrosspointPage::writtenClickLightsThePlanesOfTheMode() {
    // The session between page and port: what was written reaches the model, plane by plane.
    LivePanel live(QStringLiteral("AV-8x8"));
    Panel &panel = live.panel;
    protocol::MatrixModel &model = live.session.model();
    live.switcher.feed("*02[06!*02{07!"); // video: output 2 <- 6, audio: output 2 <- 7
    live.readBack();
    QVERIFY(panel.litAt(6, 2));
    model.setDeviceId(QStringLiteral(" * ")); // after the reply, which brings the switcher's

    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(1); // video only
    panel.click(0, 2);
    QVERIFY(live.comm.written().endsWith("*02[00!"));
    QCOMPARE(int(model.route(2)), 0);
    QCOMPARE(int(model.route(8 + 2)), 7);
    QVERIFY(panel.litAt(0, 2));
    QVERIFY(!panel.litAt(6, 2));

    // The audio view still shows the earlier audio routing of output 2.
    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(3);
    QVERIFY(panel.litAt(7, 2));
    panel.click(4, 2);
    QVERIFY(live.comm.written().endsWith("*02{04!"));
    QCOMPARE(int(model.route(2)), 0);
    QCOMPARE(int(model.route(8 + 2)), 4);
    QVERIFY(panel.litAt(4, 2));

    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(2); // VGA only: video plane
    panel.click(3, 5);
    QVERIFY(live.comm.written().endsWith("*05(03!"));
    QCOMPARE(int(model.route(5)), 3);
    QCOMPARE(int(model.route(8 + 5)), 0);

    // "All" writes both planes: the audio view then shows the same input.
    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(0);
    panel.click(8, 1);
    QVERIFY(live.comm.written().endsWith("*01<08!"));
    QCOMPARE(int(model.route(1)), 8);
    QCOMPARE(int(model.route(8 + 1)), 8);
    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(3);
    QVERIFY(panel.litAt(8, 1));

    // Without a device address the command starts with the output number.
    model.setDeviceId(QStringLiteral("  "));
    panel.page->ComboBox_BS_SwitchMode->setCurrentIndex(0);
    panel.click(2, 3);
    QVERIFY(live.comm.written().endsWith("*01<08!03<02!"));
    QVERIFY(panel.litAt(2, 3));
    // What the switcher has is what the panel shows.
    for (int o = 1; o <= 8; ++o)
        QCOMPARE(int(model.route(o)), live.switcher.video(o));
}

void TestCrosspointPage::clickWithoutAFramedCellDoesNothing() {
    Panel panel(QStringLiteral("AV-8x8"));
    panel.page->Image_BSMouseDown(Qt::LeftButton, panel.cellPoint(3, 3));
    QVERIFY(panel.sink.sent.isEmpty());
    QCOMPARE(panel.model.route(3), quint8(0));

    // After a rebuild the earlier frame is gone too.
    panel.page->Image_BSMouseMove(panel.cellPoint(3, 3));
    panel.page->BuildButtonPanel();
    panel.page->Image_BSMouseDown(Qt::LeftButton, panel.cellPoint(3, 3));
    QVERIFY(panel.sink.sent.isEmpty());

    // Other buttons never switch.
    panel.page->Image_BSMouseMove(panel.cellPoint(3, 3));
    panel.page->Image_BSMouseDown(Qt::MiddleButton, panel.cellPoint(3, 3));
    panel.page->Image_BSMouseDown(Qt::RightButton, panel.cellPoint(3, 3));
    QVERIFY(panel.sink.sent.isEmpty());
}

void TestCrosspointPage::clickOnTheLitCellSendsAgain() {
    Panel panel(QStringLiteral("AV-8x8"));
    panel.model.setRoute(4, 2);
    panel.model.notifyRouteStateChanged();
    panel.click(2, 4);
    panel.page->Image_BSMouseDown(Qt::LeftButton, panel.crosspointPoint(2, 4));
    QCOMPARE(panel.sink.sent, (QStringList{"A04<02!", "A04<02!"}));
    QVERIFY(panel.litAt(2, 4));
}

void TestCrosspointPage::realMouseEventsReachTheHandlers() {
    Panel panel(QStringLiteral("AV-8x8"));
    panel.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.page.get()));
    QSignalSpy spy(panel.page.get(), &CrosspointPage::statusTextChanged);
    const QPoint at = panel.crosspointPoint(6, 7);
    QTest::mouseMove(panel.grid(), at);
    QTRY_COMPARE(spy.count(), 1);
    QTest::mouseClick(panel.grid(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(panel.sink.sent, QStringList{QStringLiteral("A07<06!")});
}

void TestCrosspointPage::rightDragPansWithinTheStripEnds() {
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    CrosspointPage &page = *panel.page;
    // The strips' views (684 x 418 in the design) less the scroll bars beside the grid.
    const QSize view = page.scrollViewSize();
    QCOMPARE(view.width(), std::min(684, page.ScrollBox_BS->width()));
    QCOMPARE(view.height(), std::min(418, page.ScrollBox_BS->height() - 2));
    QVERIFY(view.width() < 684 && view.height() < 418);

    page.Image_BSMouseMove(panel.cellPoint(2, 2));
    const auto framesBefore = panel.grid()->frames();
    page.Image_BSMouseDown(Qt::RightButton, QPoint(300, 200));
    QCOMPARE(panel.grid()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(page.panelState().dragStartX, 300);

    // Toward the start at position 0: nothing moves.
    page.Image_BSMouseMove(QPoint(350, 260));
    QCOMPARE(panel.stripPos(), QPoint(0, 0));
    // Surface coordinates: moving by (-120, -50) pans by that much, labels and grid together.
    page.Image_BSMouseMove(QPoint(180, 150));
    QCOMPARE(panel.stripPos(), QPoint(-120, -50));
    QCOMPARE(panel.gridPos(), QPoint(-120, -50));
    QCOMPARE(page.panelState().horzScrollPos, -120);
    // Far past the end: the strips' far ends meet their views' far sides.
    page.Image_BSMouseMove(QPoint(-3000, -3000));
    const QPoint far(view.width() - 1617, view.height() - 1312);
    QCOMPARE(panel.stripPos(), far);
    QCOMPARE(panel.gridPos(), far);
    // No hover during a drag.
    QCOMPARE(panel.grid()->frames(), framesBefore);

    page.Image_BSMouseUp(Qt::LeftButton, QPoint(0, 0)); // any button ends it
    QCOMPARE(page.panelState().dragStartX, -1);
    QCOMPARE(panel.grid()->cursor().shape(), Qt::ArrowCursor);
    page.Image_BSMouseMove(QPoint(500, 500));
    QCOMPARE(panel.gridPos(), far);
    QVERIFY(panel.grid()->frames() != framesBefore);

    // A press at x = 0 changes the cursor but starts no drag.
    page.Image_BSMouseDown(Qt::RightButton, QPoint(0, 100));
    QCOMPARE(panel.grid()->cursor().shape(), Qt::PointingHandCursor);
    page.Image_BSMouseMove(QPoint(900, 900));
    QCOMPARE(panel.gridPos(), far);
}

void TestCrosspointPage::rightPressStartsNoDragWhenTheGridFits() {
    Panel panel(QStringLiteral("AV-8x8"));
    panel.page->Image_BSMouseDown(Qt::RightButton, QPoint(100, 100));
    QCOMPARE(panel.page->panelState().dragStartX, -1);
    QCOMPARE(panel.grid()->cursor().shape(), Qt::ArrowCursor);
    panel.page->Image_BSMouseMove(QPoint(20, 20));
    QCOMPARE(panel.gridPos(), QPoint(0, 0));
    QCOMPARE(panel.page->panelState().hoverCol, 1);
}

void TestCrosspointPage::statusReplyRedrawsTheCellsInPlace() {
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    panel.page->scrollTo(-784, -656);
    QCOMPARE(panel.gridPos(), QPoint(-784, -656));
    panel.page->Image_BSMouseMove(panel.cellPoint(20, 17));

    // What the reply parser does with a status reply: fill the planes, announce the change.
    for (int o = 1; o <= 32; ++o) {
        panel.model.setRoute(o, quint8(33 - o));
        panel.model.setRoute(32 + o, quint8(o));
    }
    panel.model.notifyRouteStateChanged();
    for (int o = 1; o <= 32; ++o)
        QVERIFY(panel.litAt(33 - o, o));
    QVERIFY(!panel.litAt(0, 1));
    // A reply (every few seconds when polling) leaves the view where the operator put it.
    QCOMPARE(panel.gridPos(), QPoint(-784, -656));
    QCOMPARE(panel.stripPos(), QPoint(-784, -656));
    QCOMPARE(panel.page->panelState().hoverCol, 20);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(20, 17)});

    // A new model rebuilds with the new counts.
    panel.model.ApplyMtrxKind(QStringLiteral("AV-8x4"));
    QCOMPARE(panel.g().columns, 9);
    QCOMPARE(panel.page->portLabels().size(), 13);
}

void TestCrosspointPage::oneChangedRouteRepaintsOnlyItsCells() {
    // The largest matrix, shown: a status reply that changes one route (every few seconds when
    // polling) repaints the two cells of that output, not the view.
    Panel panel(QStringLiteral("128x128"));
    panel.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.page.get()));
    QCoreApplication::processEvents();
    panel.grid()->resetPaintStats();

    for (int o = 1; o <= 256; ++o)
        panel.model.setRoute(o, panel.model.route(o)); // the unchanged rest of the reply
    panel.model.setRoute(2, 3);
    panel.model.notifyRouteStateChanged();
    QCoreApplication::processEvents();
    QVERIFY(panel.litAt(3, 2));
    QVERIFY(!panel.litAt(0, 2));
    const CrosspointGrid::PaintStats stats = panel.grid()->paintStats();
    QCOMPARE(stats.cellsPainted, 2);
    QVERIFY(stats.pixelsPainted <= 4 * qint64(panel.g().pitchX()) * panel.g().pitchY());
}

void TestCrosspointPage::linkDownDimsTheGridAndRefusesWithTheReason_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("click") << "click";
    QTest::newRow("Enter on the framed cell") << "key";
    QTest::newRow("Take") << "take";
    QTest::newRow("Refresh") << "refresh";
}

void TestCrosspointPage::linkDownDimsTheGridAndRefusesWithTheReason() {
    QFETCH(QString, action);
    Panel panel(QStringLiteral("AV-8x8"));
    panel.data.UseRS232 = true;
    router::TakeMode take;
    panel.page->attachRouter(nullptr, &take);
    panel.model.setRoute(4, 1);
    panel.model.notifyRouteStateChanged();
    if (action == QLatin1String("take")) {
        take.setEnabled(true);
        panel.click(5, 4); // armed while the link is up
        QCOMPARE(take.armed().size(), qsizetype(1));
    }
    QSignalSpy status(panel.page.get(), &CrosspointPage::statusTextChanged);

    // The port goes away: the grid is dimmed and says why, still showing what it knew.
    panel.model.setLink(false, QStringLiteral("COM3"));
    const QString reason = LinkDownText(0, true, QStringLiteral("COM3"));
    QCOMPARE(panel.page->linkDownText(), reason);
    QVERIFY(panel.grid()->isDimmed());
    QCOMPARE(status.last().at(0).toString(), reason);
    QVERIFY(panel.litAt(1, 4));

    status.clear();
    if (action == QLatin1String("click")) {
        panel.click(5, 4);
    } else if (action == QLatin1String("key")) {
        panel.page->Image_BSMouseMove(panel.crosspointPoint(5, 4));
        panel.page->Image_BSKeyDown(Qt::Key_Return);
    } else if (action == QLatin1String("take")) {
        panel.page->Button_BS_Take->click();
        QCOMPARE(take.armed().size(), qsizetype(1)); // kept for a Take once the link is back
    } else {
        panel.page->SpeedButton_BS_Fresh->click();
    }
    QVERIFY(panel.sink.sent.isEmpty());
    QVERIFY(panel.litAt(1, 4));
    QVERIFY(!panel.litAt(5, 4));
    QCOMPARE(int(panel.model.route(4)), 1);
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toString(), reason);
    QCOMPARE(panel.page->statusText(), reason);

    // Back: no longer dimmed, and the same action goes out.
    panel.model.setLink(true, QStringLiteral("COM3"));
    QVERIFY(!panel.grid()->isDimmed());
    QVERIFY(panel.page->linkDownText().isEmpty());
    if (action == QLatin1String("click"))
        panel.click(5, 4);
    else if (action == QLatin1String("key"))
        panel.page->Image_BSKeyDown(Qt::Key_Return);
    else if (action == QLatin1String("take"))
        panel.page->Button_BS_Take->click();
    else
        panel.page->SpeedButton_BS_Fresh->click();
    QCOMPARE(panel.sink.sent.size(), qsizetype(1));
}

void TestCrosspointPage::switcherStatusReplyRedrawsThePanel() {
    // The whole road: page -> dispatcher -> serial port -> simulated switcher -> reply parser
    // -> routing state -> page.
    settings::SystemData data;
    data.Language = 0;
    data.UseRS232 = true;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    session.dispatcher().OpenComm(0, 9600);
    session.model().setDeviceId(QStringLiteral("A"));
    simulator::SwitcherSimulator switcher(QStringLiteral("AV-16x16"), QLatin1Char('A'));
    QByteArray answers;
    comm.onWrite = [&](const QByteArray &bytes) { answers += switcher.feed(bytes); };

    CrosspointPage page(session.model(), session.dispatcher(), data);
    page.resize(CrosspointPage::kDesignSize);
    page.adjustStrips();
    session.model().ApplyMtrxKind(QStringLiteral("AV-16x16"));
    const PanelGeometry &g = page.panelState().geometry;
    auto lit = [&](int input, int output) {
        int c = 0;
        int r = 0;
        return ButtonCell(g, input, output, &c, &r) && page.Image_BS->isLit(c, r);
    };
    auto point = [&](int input, int output) {
        return QPoint(input * g.pitchX() + g.cellWidth / 2, (output - 1) * g.pitchY() + 5);
    };

    // A click switches the switcher; it does not answer a switch command. The command was
    // written, so the cell lights.
    page.Image_BSMouseMove(point(5, 3));
    page.Image_BSMouseDown(Qt::LeftButton, point(5, 3));
    QCOMPARE(comm.written(), QByteArray("A03<05!"));
    QCOMPARE(switcher.video(3), 5);
    QCOMPARE(switcher.audio(3), 5);
    QVERIFY(answers.isEmpty());
    QVERIFY(lit(5, 3));

    // Someone else routes output 4 and output 3's audio; the page does not know yet.
    switcher.feed("A04[07!A03{09!");
    QVERIFY(!lit(7, 4));
    page.Image_BSMouseMove(point(1, 1));
    QCOMPARE(page.panelState().hoverCol, 2);

    page.SpeedButton_BS_Fresh->click();
    QVERIFY(comm.written().endsWith("*!"));
    QCOMPARE(answers, switcher.statusReply());
    comm.feed(answers); // the receive event
    QVERIFY(lit(7, 4));
    QVERIFY(lit(5, 3));
    QVERIFY(!lit(0, 4));
    QCOMPARE(page.panelState().hoverCol, 2); // redrawn in place, the frame stays
    QCOMPARE(session.model().route(16 + 3), quint8(9));

    page.ComboBox_BS_SwitchMode->setCurrentIndex(3);
    QVERIFY(lit(9, 3));
    QVERIFY(!lit(7, 4)); // video-only switch: audio of output 4 still at input 0
    QVERIFY(lit(0, 4));
}

void TestCrosspointPage::resizeRebuildGivesNewCellsAndResets() {
    Panel panel(QStringLiteral("RGB32x32"));
    panel.page->Image_BSMouseMove(panel.cellPoint(2, 2));
    panel.page->Image_OutlineMouseDown(Qt::LeftButton, QPoint(39, 19));
    QVERIFY(panel.gridPos() != QPoint(0, 0));

    // The window's resize rule: strips first, then the rebuild.
    panel.page->resize(1400, 800);
    panel.page->adjustStrips();
    panel.page->BuildButtonPanel();
    // The grid fits now: no scroll bars, the strips' views as the resize rule makes them, and
    // the position kept within the new ends is the start.
    QCOMPARE(panel.page->ScrollBox_Horz_Port->width(), 1400 - 86 - 4);
    QCOMPARE(panel.page->ScrollBox_Vert_Port->height(), 800 - 44 - 4);
    QCOMPARE(panel.page->ScrollBox_BS->size(), QSize(1400 - 87, 800 - 44));
    QCOMPARE(panel.g().cellWidth, (1313 - 4) / 33 - 1);
    QCOMPARE(panel.g().cellHeight, (756 - 4) / 32 - 1);
    QVERIFY(!panel.g().panelOverflow);
    QVERIFY(!panel.page->Image_Outline->isVisibleTo(panel.page.get()));
    QCOMPARE(panel.gridPos(), QPoint(0, 0));
    QCOMPARE(panel.page->panelState().hoverCol, 0);
    QCOMPARE(panel.page->Panel_Horz_PortLbl->width(), panel.g().gridWidth());
}

void TestCrosspointPage::stripsKeepTheBuiltPanelWhenTheResizeRuleRunsAfterTheRebuild() {
    // The page rebuilds on its own resize; the window's resize rule may run after that (or with
    // no size change at all, when the window went back to the page's size while another page was
    // shown). The strips must still carry every label and pan with the grid.
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    CrosspointPage &page = *panel.page;
    page.resize(CrosspointPage::kDesignSize + QSize(20, 10));
    page.BuildButtonPanel();
    page.adjustStrips();
    // 704 x 428 by the resize rule, less the scroll bars.
    const QSize view = page.scrollViewSize();
    QCOMPARE(view.width(), std::min(704, page.ScrollBox_BS->width()));
    QCOMPARE(view.height(), std::min(428, page.ScrollBox_BS->height() - 2));
    QCOMPARE(page.Panel_Horz_PortLbl->width(), 1617);
    QCOMPARE(page.Panel_Vert_PortLbl->height(), 1312);
    page.Image_OutlineMouseDown(Qt::LeftButton, QPoint(39, 19));
    const QPoint far(view.width() - 1617, view.height() - 1312);
    QCOMPARE(panel.stripPos(), far);
    QCOMPARE(panel.gridPos(), far);
    page.adjustStrips();
    QCOMPARE(panel.stripPos(), far);
    QCOMPARE(page.Panel_Horz_PortLbl->width(), 1617);

    // Before any panel is built the strips are as large as their views.
    protocol::MatrixModel model;
    RecordingSink sink;
    settings::SystemData data;
    CrosspointPage fresh(model, sink, data);
    fresh.resize(CrosspointPage::kDesignSize);
    fresh.adjustStrips();
    QCOMPARE(fresh.Panel_Horz_PortLbl->width(), 684);
    QCOMPARE(fresh.Panel_Vert_PortLbl->height(), 418);
}

void TestCrosspointPage::switchModeChangeRebuildsRetranslateDoesNot() {
    Panel panel(QStringLiteral("RGB32x32"));
    CrosspointPage &page = *panel.page;
    QCOMPARE(page.ComboBox_BS_SwitchMode->count(), 4);
    QCOMPARE(page.ComboBox_BS_SwitchMode->itemText(2), QStringLiteral("VGA Only"));
    page.ComboBox_BS_SwitchMode->setCurrentIndex(2);
    QCOMPARE(page.panelState().switchMode, 2);

    page.Image_OutlineMouseDown(Qt::LeftButton, QPoint(20, 10));
    page.Image_BSMouseMove(panel.cellPoint(2, 2));
    const QPoint scrolled = panel.gridPos();
    page.retranslate(1);
    QCOMPARE(page.ComboBox_BS_SwitchMode->currentIndex(), 2);
    QCOMPARE(page.ComboBox_BS_SwitchMode->count(), 4);
    QVERIFY(page.ComboBox_BS_SwitchMode->itemText(0) != QStringLiteral("All"));
    QCOMPARE(page.panelState().switchMode, 2);
    QCOMPARE(panel.gridPos(), scrolled); // no rebuild
    QCOMPARE(page.panelState().hoverCol, 2);
    QVERIFY(!page.ComboBox_BS_SwitchMode->statusTip().isEmpty());
    QVERIFY(!page.SpeedButton_BS_Fresh->statusTip().isEmpty());
    QVERIFY(!page.Image_Outline->statusTip().isEmpty());
    QVERIFY(page.ComboBox_BS_SwitchMode->toolTip().isEmpty());

    page.ComboBox_BS_SwitchMode->setCurrentIndex(0); // a real change rebuilds, in place
    QCOMPARE(page.panelState().switchMode, 0);
    QCOMPARE(panel.gridPos(), scrolled);
    QCOMPARE(page.panelState().hoverCol, 0); // the pointer's frame goes
}

void TestCrosspointPage::refreshAsksForTheRouting() {
    Panel panel(QStringLiteral("AV-8x8"));
    QCOMPARE(panel.page->SpeedButton_BS_Fresh->text(), QStringLiteral("Refresh"));
    panel.page->SpeedButton_BS_Fresh->click();
    QCOMPARE(panel.sink.sent, QStringList{QStringLiteral("*!")});
    QCOMPARE(panel.sink.hexFlags, QList<bool>{false});
}

void TestCrosspointPage::frameToggledTwiceRestoresTheSurface() {
    Panel panel(QStringLiteral("AV-8x8"));
    panel.model.setRoute(2, 1);
    panel.model.notifyRouteStateChanged();
    const QImage before = panel.grid()->grab().toImage();
    panel.grid()->ToggleCursorFrame(2, 2); // around the lit cell
    const QImage framed = panel.grid()->grab().toImage();
    QVERIFY(framed != before);
    // The frame surrounds the cell: its corners changed, the picture's middle did not.
    const QRect picture = ButtonRect(panel.g(), 1, 1);
    QVERIFY(framed.pixel(picture.topLeft() - QPoint(2, 2)) !=
            before.pixel(picture.topLeft() - QPoint(2, 2)));
    QVERIFY(framed.pixel(picture.bottomRight() + QPoint(2, 2)) !=
            before.pixel(picture.bottomRight() + QPoint(2, 2)));
    QCOMPARE(framed.pixel(picture.center()), before.pixel(picture.center()));
    // Around the lit (red) cell the frame is the solid contrasting colour, all round.
    QCOMPARE(framed.pixel(picture.topLeft() - QPoint(1, 1)), CrosspointGrid::kLitFrameColour);
    QCOMPARE(framed.pixel(picture.bottomRight() + QPoint(1, 1)), CrosspointGrid::kLitFrameColour);
    panel.grid()->ToggleCursorFrame(2, 2);
    QCOMPARE(panel.grid()->grab().toImage(), before);

    // Around an unlit cell: XOR with aqua on the background.
    panel.grid()->ToggleCursorFrame(3, 2);
    const QImage unlit = panel.grid()->grab().toImage();
    const QRect other = ButtonRect(panel.g(), 2, 1);
    const QRgb bg = before.pixel(other.topLeft() - QPoint(1, 1));
    QCOMPARE(unlit.pixel(other.topLeft() - QPoint(1, 1)), (bg ^ 0x00ffffu) | 0xff000000u);
    panel.grid()->ToggleCursorFrame(3, 2);
    QCOMPARE(panel.grid()->grab().toImage(), before);
    panel.grid()->ToggleCursorFrame(0, 2);
    panel.grid()->ToggleCursorFrame(2, 0);
    QCOMPARE(panel.grid()->grab().toImage(), before);
}

void TestCrosspointPage::drawButtonOutsideTheMatrixDrawsNothing() {
    Panel panel(QStringLiteral("AV-8x8"));
    const QImage before = panel.grid()->grab().toImage();
    panel.grid()->DrawButton(-1, 1, true);
    panel.grid()->DrawButton(0, 0, true);
    panel.grid()->DrawButton(9, 1, true);
    panel.grid()->DrawButton(0, 9, true);
    QCOMPARE(panel.grid()->grab().toImage(), before);
    panel.grid()->DrawButton(8, 8, true);
    QVERIFY(panel.grid()->grab().toImage() != before);
}

void TestCrosspointPage::pictureFilesReplaceTheBuiltInOnes() {
    Panel panel(QStringLiteral("AV-8x8"));
    const QRect lit = ButtonRect(panel.g(), 0, 0); // output 1 <- input 0
    const QRect unlit = ButtonRect(panel.g(), 1, 0);
    const QImage builtIn = panel.grid()->grab().toImage();

    QImage blue(5, 7, QImage::Format_RGB888);
    blue.fill(QColor(0, 0, 255));
    QVERIFY(blue.save(panel.dir.filePath(QStringLiteral("Btn_Set.bmp")), "BMP"));
    writeFile(panel.dir.filePath(QStringLiteral("Btn_Unset.bmp")), "not a picture");
    panel.page->loadPictures(panel.dir.path() + QLatin1Char('/'));
    panel.page->BuildButtonPanel();
    const QImage shown = panel.grid()->grab().toImage();
    // Stretched to the whole picture rectangle of the cell.
    QCOMPARE(QColor(shown.pixel(lit.topLeft())), QColor(0, 0, 255));
    QCOMPARE(QColor(shown.pixel(lit.bottomRight())), QColor(0, 0, 255));
    QVERIFY(QColor(shown.pixel(lit.bottomRight() + QPoint(1, 1))) != QColor(0, 0, 255));
    // The unreadable file left the built-in unset picture.
    QCOMPARE(shown.copy(unlit), builtIn.copy(unlit));
}

void TestCrosspointPage::wheelScrollBarsAndZoomMoveGridAndStrips() {
    Panel panel(QStringLiteral("128x128"));
    CrosspointPage &page = *panel.page;
    QCOMPARE(panel.g().cellWidth, 16);
    QVERIFY(page.ScrollBar_BS_Horz->isVisibleTo(&page));
    QVERIFY(page.ScrollBar_BS_Vert->isVisibleTo(&page));
    // The bars take their room from the grid's view; the strips end where the view ends.
    const QSize view = page.scrollViewSize();
    QCOMPARE(view.width(), page.ScrollBox_BS->width());
    QCOMPARE(page.ScrollBar_BS_Vert->x(), page.ScrollBox_BS->geometry().right() + 1);
    QCOMPARE(page.ScrollBar_BS_Horz->maximum(), panel.g().gridWidth() - view.width());

    // One notch down scrolls three rows; Shift turns it sideways; the strips follow the grid.
    turnWheel(panel.grid(), -1, Qt::NoModifier);
    QCOMPARE(panel.gridPos(), QPoint(0, -3 * 17));
    QCOMPARE(panel.stripPos(), QPoint(0, -3 * 17));
    QCOMPARE(page.ScrollBar_BS_Vert->value(), 3 * 17);
    turnWheel(panel.grid(), -2, Qt::ShiftModifier);
    QCOMPARE(panel.gridPos(), QPoint(-6 * 17, -3 * 17));
    QCOMPARE(panel.stripPos(), QPoint(-6 * 17, -3 * 17));
    QCOMPARE(page.ScrollBar_BS_Horz->value(), 6 * 17);
    // A wheel over a label strip scrolls the grid too; never past the start.
    turnWheel(page.Panel_Vert_PortLbl, 5, Qt::NoModifier);
    QCOMPARE(panel.gridPos(), QPoint(-6 * 17, 0));
    // The scroll bar moves grid and strips.
    page.ScrollBar_BS_Horz->setValue(page.ScrollBar_BS_Horz->maximum());
    QCOMPARE(panel.gridPos().x(), view.width() - panel.g().gridWidth());
    QCOMPARE(page.Panel_Horz_PortLbl->x(), view.width() - panel.g().gridWidth());

    // Ctrl+wheel zooms in a quarter of the built cell per notch.
    QVERIFY(page.Button_BS_ZoomIn->isEnabled());
    QVERIFY(page.Button_BS_ZoomOut->isEnabled());
    turnWheel(panel.grid(), 1, Qt::ControlModifier);
    QCOMPARE(panel.g().cellWidth, 20);
    QCOMPARE(page.panelState().zoomStep, 1);
    QCOMPARE(page.Panel_Horz_PortLbl->width(), panel.g().gridWidth());
    QVERIFY(page.Button_BS_ZoomOut->isEnabled());
    page.Button_BS_ZoomIn->click();
    QCOMPARE(panel.g().cellWidth, 24);
    turnWheel(panel.grid(), -1, Qt::ControlModifier);
    turnWheel(panel.grid(), -1, Qt::ControlModifier);
    QCOMPARE(panel.g().cellWidth, 16);
    QCOMPARE(page.panelState().zoomStep, 0);
    // Zooming out goes on below the built size.
    turnWheel(panel.grid(), -1, Qt::ControlModifier);
    QCOMPARE(panel.g().cellWidth, 12);
    QCOMPARE(page.panelState().zoomStep, -1);
    // At the largest step that fits the surface the + button gives up.
    for (int i = 0; i < 20; ++i)
        page.zoomIn();
    QCOMPARE(panel.g().cellWidth, 48);
    QVERIFY(!page.Button_BS_ZoomIn->isEnabled());
    // Zoom to fit: the whole grid in view, no bars, no map.
    page.zoomToFit();
    QCOMPARE(QSize(panel.g().cellWidth, panel.g().cellHeight), QSize(4, 2));
    QVERIFY(panel.g().gridWidth() <= page.scrollViewSize().width());
    QVERIFY(panel.g().gridHeight() <= page.scrollViewSize().height());
    QVERIFY(!page.ScrollBar_BS_Horz->isVisibleTo(&page));
    QVERIFY(!page.ScrollBar_BS_Vert->isVisibleTo(&page));
    QVERIFY(!page.Image_Outline->isVisibleTo(&page));
    QVERIFY(!page.Button_BS_ZoomOut->isEnabled());
    QVERIFY(page.Button_BS_ZoomIn->isEnabled());
    // Tiny cells thin the labels out so that none touch.
    QVERIFY(page.Panel_Horz_PortLbl->labelStep() > 2);
    // Zooming in from there grows the cells step by step back to the built size.
    int width = panel.g().cellWidth;
    while (page.panelState().zoomStep < 0) {
        page.zoomIn();
        QVERIFY(panel.g().cellWidth >= width);
        width = panel.g().cellWidth;
    }
    QCOMPARE(panel.g().cellWidth, 16);

    // A matrix that fits its view shows no bars, and a wheel moves nothing.
    Panel small(QStringLiteral("AV-8x8"));
    QVERIFY(!small.page->ScrollBar_BS_Horz->isVisibleTo(small.page.get()));
    QVERIFY(!small.page->ScrollBar_BS_Vert->isVisibleTo(small.page.get()));
    turnWheel(small.grid(), -1, Qt::NoModifier);
    QCOMPARE(small.gridPos(), QPoint(0, 0));
}

void TestCrosspointPage::zoomWithNamesGoesDownToTheWholeGrid() {
    // 128 x 128 with names: built at the smallest named cell, too large to grow.
    Panel panel(QStringLiteral("128x128"), numberedNames("Input source ", 129));
    CrosspointPage &page = *panel.page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    panel.grid()->setFocus();
    QCOMPARE(QSize(panel.g().cellWidth, panel.g().cellHeight), QSize(48, 40));
    QVERIFY(!page.Button_BS_ZoomIn->isEnabled());
    QVERIFY(page.Button_BS_ZoomOut->isEnabled());
    // Ctrl+- makes the cells smaller.
    QTest::keyClick(panel.grid(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(page.panelState().zoomStep, -1);
    QVERIFY(panel.g().cellWidth < 48 && panel.g().cellHeight < 40);
    QVERIFY(page.Button_BS_ZoomIn->isEnabled());
    // Ctrl+0 shows the whole grid.
    QTest::keyClick(panel.grid(), Qt::Key_0, Qt::ControlModifier);
    const QSize view = page.scrollViewSize();
    QVERIFY(panel.g().gridWidth() <= view.width());
    QVERIFY(panel.g().gridHeight() <= view.height());
    QVERIFY(!page.ScrollBar_BS_Vert->isVisibleTo(&page));
    QVERIFY(!page.Button_BS_ZoomOut->isEnabled());
    // The tiny cells still show what is lit: plain red against grey.
    panel.model.setRoute(5, 100);
    int column = 0;
    int row = 0;
    QVERIFY(ButtonCell(panel.g(), 100, 5, &column, &row));
    const QImage cells = panel.grid()->grab().toImage();
    QCOMPARE(cells.pixel(ButtonRect(panel.g(), column, row).topLeft()),
             CrosspointGrid::kPlainSetColour);
    QCOMPARE(cells.pixel(ButtonRect(panel.g(), column + 1, row).topLeft()),
             CrosspointGrid::kPlainUnsetColour);
    // A click on a tiny cell still switches its crosspoint.
    panel.click(100, 128);
    QCOMPARE(
        panel.sink.sent.value(panel.sink.sent.size() - 1),
        CrosspointCommand(QStringLiteral("A"), page.panelState().switchMode, 100, 128, 128, 128));
    // Ctrl++ from there goes back up; a resize keeps the zoom; new counts start afresh.
    const int all = page.panelState().zoomStep;
    QTest::keyClick(panel.grid(), Qt::Key_Plus, Qt::ControlModifier);
    const int step = page.panelState().zoomStep;
    QCOMPARE(step, all + 1);
    page.resize(page.width() + 20, page.height());
    QCOMPARE(page.panelState().zoomStep, step);
    panel.model.ApplyMtrxKind(QStringLiteral("RGB32x32"));
    QCOMPARE(page.panelState().zoomStep, 0);
    QCOMPARE(QSize(panel.g().cellWidth, panel.g().cellHeight), QSize(48, 40));
}

void TestCrosspointPage::mapShowsTheViewAndMovesItThere() {
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    CrosspointPage &page = *panel.page;
    const QSize view = page.scrollViewSize();
    const QSize grid(panel.g().gridWidth(), panel.g().gridHeight());
    QCOMPARE(page.Image_Outline->region(), MapRegion(kMapSize, grid, view, QPoint(0, 0)));
    QCOMPARE(page.Image_Outline->region().topLeft(), QPoint(1, 1));

    // The map is a miniature of the routing: 33 x 32 cells on its 38 x 18 field, a red dot on
    // each lit one. Output 16 on input 30: column 30 of 33 at x 35, row 15 of 32 at y 9.
    const QColor red(220, 0, 0);
    const auto mapAt = [&](int x, int y) {
        return page.Image_Outline->grab().toImage().pixelColor(x, y);
    };
    panel.model.setRoute(16, 30);
    QCOMPARE(mapAt(35, 9), red);
    QCOMPARE(mapAt(34, 9), QColor(Qt::white));
    panel.model.setRoute(16, 29); // one entry changed: the dot moves
    QCOMPARE(mapAt(34, 9), red);
    QCOMPARE(mapAt(35, 9), QColor(Qt::white));

    // A click centres the view on the point; the map's rectangle follows.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(page.Image_Outline, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    const QPoint middle(MapCentredScroll(20, 40, grid.width(), view.width()),
                        MapCentredScroll(10, 20, grid.height(), view.height()));
    QVERIFY(middle.x() < 0 && middle.y() < 0);
    QCOMPARE(panel.gridPos(), middle);
    QCOMPARE(panel.stripPos(), middle);
    QCOMPARE(page.Image_Outline->region(), MapRegion(kMapSize, grid, view, middle));
    // The rectangle is drawn on the map.
    const QImage map = page.Image_Outline->grab().toImage();
    QCOMPARE(map.pixel(page.Image_Outline->region().topLeft()), OverviewMap::kRegionColour);
    // Dragging with the button held moves the view along; the far corner stops at the ends.
    QMouseEvent drag(QEvent::MouseMove, QPointF(39, 19),
                     page.Image_Outline->mapToGlobal(QPointF(39, 19)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page.Image_Outline, &drag);
    QCOMPARE(panel.gridPos(), QPoint(view.width() - grid.width(), view.height() - grid.height()));
    QCOMPARE(page.Image_Outline->region().bottomRight(), QPoint(38, 18));
    // A move without a button is no drag.
    QMouseEvent hover(QEvent::MouseMove, QPointF(2, 2),
                      page.Image_Outline->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page.Image_Outline, &hover);
    QCOMPARE(panel.gridPos(), QPoint(view.width() - grid.width(), view.height() - grid.height()));
}

void TestCrosspointPage::resizeKeepsThePlaceLanguageStartsAfresh() {
    Panel panel(QStringLiteral("128x128"));
    CrosspointPage &page = *panel.page;
    page.scrollTo(-800, -600);
    page.Image_BSMouseMove(QPoint(900, 700));
    const QPoint frame(page.panelState().hoverCol, page.panelState().hoverRow);
    page.zoomIn();
    const int zoomedCell = panel.g().cellWidth;
    const QPoint placed = panel.gridPos();
    QVERIFY(placed.x() < 0 && placed.y() < 0);

    // A window a little larger: same cells, same place, same frame.
    page.resize(CrosspointPage::kDesignSize + QSize(40, 30));
    page.adjustStrips();
    page.BuildButtonPanel();
    QCOMPARE(panel.g().cellWidth, zoomedCell);
    QCOMPARE(panel.gridPos(), placed);
    QCOMPARE(panel.stripPos(), placed);
    QVERIFY(frame.x() > 0);
    QCOMPARE(page.panelState().hoverCol, 0); // the pointer's frame goes (no keyboard focus)
    // A status reply redraws in place.
    panel.model.setRoute(5, 9);
    panel.model.notifyRouteStateChanged();
    QCOMPARE(panel.gridPos(), placed);
    // The switch mode keeps the place as well.
    page.ComboBox_BS_SwitchMode->setCurrentIndex(3);
    QCOMPARE(panel.gridPos(), placed);

    // A new language starts afresh: fitted cells, the first cell, no frame.
    panel.data.Language = 1;
    page.retranslate(1);
    page.BuildButtonPanel();
    QCOMPARE(panel.g().cellWidth, 16);
    QCOMPARE(panel.gridPos(), QPoint(0, 0));
    QVERIFY(panel.grid()->frames().isEmpty());
    // So do new port counts.
    page.scrollTo(-300, -300);
    panel.model.ApplyMtrxKind(QStringLiteral("64x64"));
    QCOMPARE(panel.gridPos(), QPoint(0, 0));
}

void TestCrosspointPage::offscreenInputGetsAMarkerAtTheEdge() {
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("In ", 3));
    CrosspointPage &page = *panel.page;
    const auto markerOf = [&](int output) {
        for (const EdgeMarker &m : page.edgeMarkers())
            if (m.output == output)
                return m;
        return EdgeMarker();
    };
    panel.model.setRoute(1, 30); // far right of the view
    panel.model.setRoute(2, 3);  // in view
    panel.model.notifyRouteStateChanged();
    QCOMPARE(markerOf(1).input, 30);
    QVERIFY(!markerOf(1).before);
    QCOMPARE(markerOf(2).output, 0);
    QCOMPARE(page.EdgeMarkers_BS->markersAfter().size(), 1);
    QVERIFY(page.EdgeMarkers_BS->markersBefore().isEmpty());
    // Drawn at the view's right edge, in the output's row.
    const QRect mark = markerOf(1).rect;
    QCOMPARE(mark.right(), page.ScrollBox_BS->width() - 1);
    QCOMPARE(mark.top(), 0);

    // Scrolled to the far end: output 1's input is in view, output 2's has gone left.
    page.scrollTo(-5000, 0);
    QCOMPARE(markerOf(1).output, 0);
    QCOMPARE(markerOf(2).input, 3);
    QVERIFY(markerOf(2).before);
    QVERIFY(!page.EdgeMarkers_BS->markersBefore().isEmpty());
    // One changed route moves its marker at once.
    panel.model.setRoute(2, 31);
    QCOMPARE(markerOf(2).output, 0);
    // The marker is painted over the grid: red at its middle.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.scrollTo(0, 0);
    const QRect shown = markerOf(1).rect;
    const QImage image = page.ScrollBox_BS->grab().toImage();
    const QColor colour = image.pixelColor(shown.center());
    QVERIFY2(colour.red() > 180 && colour.green() < 80, qPrintable(colour.name()));
}

void TestCrosspointPage::outputLabelsNameTheirSource() {
    // Names: two lines per output label; numbers: one line, the number whole.
    Panel panel(QStringLiteral("RGB32x32"), numberedNames("LED Wall left camera ", 33),
                numberedNames("Screen ", 33));
    panel.model.setRoute(3, 12);
    PortLabelStrip *side = panel.page->Panel_Vert_PortLbl;
    QCOMPARE(side->fullText(3),
             QStringLiteral("Screen 2") + kSourceArrow + QStringLiteral("LED Wall left camera 12"));
    const QString shown = side->shownText(2);
    QVERIFY2(shown.startsWith(QStringLiteral("Screen 2\n\u2190 ")), qPrintable(shown));
    // The middle of a long name goes, so its end (the number) stays.
    QVERIFY2(shown.endsWith(QStringLiteral("12")) && shown.contains(QChar(0x2026)),
             qPrintable(shown));
    // The top strip (inputs) names no source.
    QCOMPARE(panel.page->Panel_Horz_PortLbl->fullText(12),
             QStringLiteral("LED Wall left camera 12"));

    // A trailing number stays whole where the name has to lose its middle.
    Panel wide(QStringLiteral("128x128"), numberedNames("Input source ", 129));
    const QString top = wide.page->Panel_Horz_PortLbl->shownText(105);
    QVERIFY2(top.endsWith(QStringLiteral("\u2026105")), qPrintable(top));

    Panel numbers(QStringLiteral("128x128"));
    numbers.model.setRoute(7, 100);
    QCOMPARE(numbers.page->Panel_Vert_PortLbl->shownText(6),
             QStringLiteral("7") + kSourceArrow + QStringLiteral("100"));
}

void TestCrosspointPage::focusShowsAFrameAtOnce() {
    Panel panel(QStringLiteral("AV-8x8"));
    CrosspointPage &page = *panel.page;
    panel.model.setRoute(1, 4);
    panel.model.notifyRouteStateChanged();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // No frame yet: focus frames the first output's lit cell.
    panel.grid()->setFocus(Qt::TabFocusReason);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(5, 1)});
    QTest::keyClick(panel.grid(), Qt::Key_Down);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(5, 2)});
    // The pointer passing over and away does not take the keyboard's frame.
    page.Image_BSMouseLeave();
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(5, 2)});
    // Away to Refresh: the grid no longer shows a frame; back: the frame is where it was.
    page.SpeedButton_BS_Fresh->setFocus(Qt::TabFocusReason);
    QVERIFY(panel.grid()->frames().isEmpty());
    QCOMPARE(page.panelState().hoverCol, 0);
    panel.grid()->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(5, 2)});
    // A menu opened from the grid leaves the frame on the output it is for.
    auto *popup = new QWidget(&page, Qt::Popup);
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(5, 2)});
    delete popup;
    // Away and back: the cell framed last, also when the pointer framed it.
    page.ComboBox_BS_SwitchMode->setFocus(Qt::TabFocusReason);
    page.Image_BSMouseMove(panel.cellPoint(7, 7));
    page.Image_BSMouseLeave();
    QVERIFY(panel.grid()->frames().isEmpty());
    panel.grid()->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(panel.grid()->frames(), QVector<QPoint>{QPoint(7, 7)});
}

void TestCrosspointPage::takeIsEnabledOnlyWhileArmed() {
    Panel panel(QStringLiteral("AV-8x8"));
    CrosspointPage &page = *panel.page;
    router::TakeMode take;
    page.attachRouter(nullptr, &take);
    QVERIFY(!page.Button_BS_Take->isEnabled());
    page.CheckBox_BS_TakeMode->click();
    QVERIFY(take.isEnabled());
    QVERIFY(!page.Button_BS_Take->isEnabled()); // nothing armed
    QVERIFY(!page.Button_BS_Take->font().bold());
    panel.click(3, 2);
    QVERIFY(take.isArmed(3, 2));
    QVERIFY(page.Button_BS_Take->isEnabled());
    QVERIFY(page.Button_BS_Take->font().bold());
    QCOMPARE(page.Button_BS_Take->palette().color(QPalette::Button),
             QColor::fromRgb(CrosspointGrid::kArmedColour));
    page.Button_BS_Take->click();
    QCOMPARE(panel.sink.sent, QStringList{QStringLiteral("A02<03!")});
    QVERIFY(!page.Button_BS_Take->isEnabled());
    QVERIFY(!page.Button_BS_Take->font().bold());
    // Armed, then take mode off: nothing to take.
    panel.click(4, 5);
    QVERIFY(page.Button_BS_Take->isEnabled());
    page.CheckBox_BS_TakeMode->click();
    QVERIFY(!page.Button_BS_Take->isEnabled());
}

void TestCrosspointPage::lockByKeyAndLockedClickSaysWhy() {
    Panel panel(QStringLiteral("AV-8x8"), {}, QByteArray("Stage\nHall\nFoyer\n"));
    CrosspointPage &page = *panel.page;
    router::OutputLocks locks;
    panel.sink.locks = &locks;
    page.attachRouter(&locks, nullptr);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));

    // L on the framed cell locks its output; L again unlocks; Ctrl+L does the same.
    panel.grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel.grid(), Qt::Key_Down); // output 2
    QTest::keyClick(panel.grid(), Qt::Key_L);
    QCOMPARE(locks.owner(2), router::OutputLocks::kStation);
    QCOMPARE(page.statusText(), QStringLiteral("Output port No.=2(Hall) locked"));
    QVERIFY(page.Panel_Vert_PortLbl->labels().at(1).locked);

    // A click on the locked output: nothing sent, and the status says why.
    panel.click(5, 2);
    QVERIFY(panel.sink.sent.isEmpty());
    QCOMPARE(page.statusText(), UiTextOf(0, UiText::LockedRefusedStation).arg(2).arg("Hall"));
    QVERIFY(page.statusText().startsWith(QStringLiteral("Output 2 (Hall) is locked here")));
    // Hovering the locked output's cells says so before any click.
    page.Image_BSMouseMove(panel.crosspointPoint(6, 2));
    QCOMPARE(page.statusText(),
             QStringLiteral("Input port No.=6(6),  Output port No.=2(Hall) locked"));
    QTest::keyClick(panel.grid(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!locks.isLocked(2));
    panel.click(5, 2);
    QCOMPARE(panel.sink.sent, QStringList{QStringLiteral("A02<05!")});

    // Another station's lock: named on a click, and L cannot release it.
    QVERIFY(locks.lock(3, QStringLiteral("desk-7")));
    panel.click(1, 3);
    QCOMPARE(page.statusText(),
             QStringLiteral("Output 3 (Foyer) is locked by router panel desk-7: not switched"));
    QTest::keyClick(panel.grid(), Qt::Key_L);
    QCOMPARE(locks.owner(3), QStringLiteral("desk-7"));
    QCOMPARE(page.statusText(), UiTextOf(0, UiText::LockedByPanel).arg(3));

    // The context-menu key opens the framed output's menu, its one action the default.
    panel.page->Image_BSMouseMove(panel.crosspointPoint(1, 4));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          panel.grid()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel.grid(), &key);
    QMenu *menu = page.findChild<QMenu *>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->defaultAction(), menu->actions().first());
    QCOMPARE(menu->defaultAction()->text(), UiTextOf(0, UiText::LockOutput).arg(4));
    menu->defaultAction()->trigger();
    QVERIFY(locks.isLocked(4));
    menu->close();
    // A right press (the pan) opens no menu.
    delete menu;
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5),
                            panel.grid()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel.grid(), &mouse);
    QVERIFY(!page.findChild<QMenu *>());
    // Another station's lock in the label's menu: named, disabled, no default.
    QMenu *other = page.portLabelMenu(false, 3);
    QVERIFY(!other->actions().first()->isEnabled());
    QVERIFY(!other->defaultAction());
    delete other;
}

void TestCrosspointPage::breakawayIsMarkedInAll() {
    Panel panel(QStringLiteral("AV-8x8"), QByteArray("Off\nCam 1\nCam 2\nCam 3\nCam 4\nCam 5\n"));
    CrosspointPage &page = *panel.page;
    panel.model.setRoute(3, 2);     // video of output 3 from input 2
    panel.model.setRoute(8 + 3, 5); // its audio from input 5
    panel.model.notifyRouteStateChanged();
    QVERIFY(panel.litAt(2, 3));
    QCOMPARE(panel.grid()->audioMark(3), 5);
    QCOMPARE(panel.grid()->audioMark(1), -1); // audio and video together: no mark
    // Hovering the output's cells says where each goes.
    page.Image_BSMouseMove(panel.crosspointPoint(2, 3));
    QVERIFY2(page.statusText().endsWith(QStringLiteral(",  video from Cam 2, audio from Cam 5")),
             qPrintable(page.statusText()));
    // The mark is painted on the audio input's cell.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    int column = 0;
    int row = 0;
    QVERIFY(ButtonCell(panel.g(), 5, 3, &column, &row));
    const QRect mark = panel.grid()->audioMarkRect(column, row);
    const QImage image = panel.grid()->grab().toImage();
    QCOMPARE(image.pixel(mark.center()), CrosspointGrid::kAudioMarkColour);
    QVERIFY(image.pixel(panel.grid()->audioMarkRect(column - 1, row).center()) !=
            CrosspointGrid::kAudioMarkColour);

    // The audio coming back to the video's input clears it; a single-plane view shows none.
    panel.model.setRoute(8 + 3, 2);
    QCOMPARE(panel.grid()->audioMark(3), -1);
    panel.model.setRoute(8 + 3, 5);
    QCOMPARE(panel.grid()->audioMark(3), 5);
    page.ComboBox_BS_SwitchMode->setCurrentIndex(1);
    QCOMPARE(panel.grid()->audioMark(3), -1);
    page.Image_BSMouseMove(panel.crosspointPoint(2, 3));
    QVERIFY(!page.statusText().isEmpty());
    QVERIFY(!page.statusText().contains(QStringLiteral("audio from")));
}

void TestCrosspointPage::chineseVerticalCaptionStandsUpright() {
    Panel panel(QStringLiteral("AV-8x8"));
    VerticalCaption *caption = panel.page->Image1;
    QVERIFY(caption->stackedBoxes().isEmpty()); // English is turned
    panel.data.Language = 1;
    panel.page->retranslate(1);
    panel.page->BuildButtonPanel();
    const QString text = caption->text();
    QVERIFY(VerticalCaption::StacksUpright(text));
    const QVector<QRect> boxes = caption->stackedBoxes();
    QCOMPARE(boxes.size(), text.size());
    // One above the other, top to bottom, inside the caption.
    for (int i = 1; i < boxes.size(); ++i)
        QCOMPARE(boxes.at(i).top(), boxes.at(i - 1).bottom() + 1);
    QVERIFY(boxes.first().top() >= 0 && boxes.last().bottom() < caption->height());
    // Each character is drawn as it stands in a line of text, not turned.
    const QImage drawn = caption->grab().toImage();
    QImage upright(boxes.first().size(), drawn.format());
    upright.fill(drawn.pixel(boxes.first().topLeft())); // the caption's own background
    {
        QPainter p(&upright);
        p.setFont(caption->font());
        p.setPen(QColor(Qt::black));
        p.drawText(QRect(QPoint(0, 0), boxes.first().size()), Qt::AlignCenter, text.left(1));
    }
    const auto ink = [](const QImage &image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    const QRect expected = ink(upright);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ink(drawn.copy(boxes.first())), expected);
}

QTEST_MAIN(TestCrosspointPage)
#include "tst_crosspointpage.moc"
