#include "crosspointpage.h"

#include "crosspointgrid.h"
#include "portnames.h"
#include "protocol/commandsink.h"
#include "protocol/matrixmodel.h"
#include "router/outputlocks.h"
#include "router/routecommands.h"
#include "router/takemode.h"
#include "settings/langtext.h"
#include "settings/systemdata.h"
#include "uitexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

namespace ui {

namespace {

// Design sizes of the page's regions.
constexpr int kStripHeight = 22;    // top strip and second strip
constexpr int kModePartWidth = 233; // switch-mode label and list
constexpr int kRefreshWidth = 70;   // Refresh button
constexpr int kTakeWidth = 56;      // Take button, left of Refresh
constexpr int kTakeBoxWidth = 104;  // take-mode check box, left of Take
constexpr int kMapPartWidth = 86;   // left part of the second strip
constexpr int kCaptionColumn = 23;  // Panel_CB_OutLbl
constexpr int kLabelColumn = 64;    // Bevel_BS_Vert
constexpr int kHorzViewHeight = 18; // ScrollBox_Horz_Port, Panel_Horz_PortLbl
constexpr int kVertViewWidth = 63;  // ScrollBox_Vert_Port, Panel_Vert_PortLbl
constexpr int kLabelPointSize = 8;
constexpr int kZoomButtonWidth = 20; // + left of the map, - right of it
constexpr int kWheelRows = 3;        // cells scrolled per wheel notch

QFrame *sunkenFrame(QWidget *parent, const char *name) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// A tool button that shows the keyboard focus: the flat buttons of the page would otherwise look
// the same focused or not.
class PageButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override {
        QToolButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
};

// A view that shows part of its one child and no scroll bars; the child is moved to scroll.
QWidget *clipView(QWidget *parent, const char *name) {
    auto *view = new QWidget(parent);
    view->setObjectName(QLatin1String(name));
    return view;
}

} // namespace

CrosspointPage::CrosspointPage(protocol::MatrixModel &model, protocol::CommandSink &sink,
                               settings::SystemData &data, QWidget *parent)
    : QWidget(parent), m_model(model), m_sink(sink), m_data(data) {
    setObjectName(QStringLiteral("TabSheet_VuduDoroBtn"));
    resize(kDesignSize);

    Label_SwMode = new QLabel(this);
    Label_SwMode->setObjectName(QStringLiteral("Label_SwMode"));
    ComboBox_BS_SwitchMode = new QComboBox(this);
    ComboBox_BS_SwitchMode->setObjectName(QStringLiteral("ComboBox_BS_SwitchMode"));
    // Every control of the page is reached with Tab, so the page works without a mouse.
    ComboBox_BS_SwitchMode->setFocusPolicy(Qt::StrongFocus);
    SpeedButton_BS_Fresh = new PageButton(this);
    SpeedButton_BS_Fresh->setObjectName(QStringLiteral("SpeedButton_BS_Fresh"));
    SpeedButton_BS_Fresh->setAutoRaise(true);
    SpeedButton_BS_Fresh->setFocusPolicy(Qt::StrongFocus);
    CheckBox_BS_TakeMode = new QCheckBox(this);
    CheckBox_BS_TakeMode->setObjectName(QStringLiteral("CheckBox_BS_TakeMode"));
    CheckBox_BS_TakeMode->setFocusPolicy(Qt::StrongFocus);
    CheckBox_BS_TakeMode->setEnabled(false); // until take mode is attached
    Button_BS_Take = new PageButton(this);
    Button_BS_Take->setObjectName(QStringLiteral("Button_BS_Take"));
    Button_BS_Take->setFocusPolicy(Qt::StrongFocus);
    Button_BS_Take->setEnabled(false); // until something is armed
    Button_BS_ZoomIn = new PageButton(this);
    Button_BS_ZoomIn->setObjectName(QStringLiteral("Button_BS_ZoomIn"));
    Button_BS_ZoomIn->setText(QStringLiteral("+"));
    Button_BS_ZoomIn->setAutoRaise(true);
    Button_BS_ZoomIn->setFocusPolicy(Qt::StrongFocus);
    Button_BS_ZoomOut = new PageButton(this);
    Button_BS_ZoomOut->setObjectName(QStringLiteral("Button_BS_ZoomOut"));
    Button_BS_ZoomOut->setText(QStringLiteral("\u2212"));
    Button_BS_ZoomOut->setAutoRaise(true);
    Button_BS_ZoomOut->setFocusPolicy(Qt::StrongFocus);
    Button_BS_ZoomOut->setEnabled(false);
    Label_CBtn_Port_X = new QLabel(this);
    Label_CBtn_Port_X->setObjectName(QStringLiteral("Label_CBtn_Port_X"));
    Label_CBtn_Port_X->setAlignment(Qt::AlignCenter);

    Image_Outline = new OverviewMap(this);
    Image_Outline->hide();
    Bevel_BS_Horz = sunkenFrame(this, "Bevel_BS_Horz");
    ScrollBox_Horz_Port = clipView(this, "ScrollBox_Horz_Port");
    Panel_Horz_PortLbl = new PortLabelStrip(ScrollBox_Horz_Port);
    Panel_Horz_PortLbl->setObjectName(QStringLiteral("Panel_Horz_PortLbl"));

    Panel_CB_OutLbl = new QWidget(this);
    Panel_CB_OutLbl->setObjectName(QStringLiteral("Panel_CB_OutLbl"));
    Image1 = new VerticalCaption(Panel_CB_OutLbl);
    Image1->setObjectName(QStringLiteral("Image1"));

    Bevel_BS_Vert = sunkenFrame(this, "Bevel_BS_Vert");
    ScrollBox_Vert_Port = clipView(this, "ScrollBox_Vert_Port");
    Panel_Vert_PortLbl = new PortLabelStrip(ScrollBox_Vert_Port);
    Panel_Vert_PortLbl->setObjectName(QStringLiteral("Panel_Vert_PortLbl"));

    ScrollBox_BS = clipView(this, "ScrollBox_BS");
    Image_BS = new CrosspointGrid(ScrollBox_BS);
    EdgeMarkers_BS = new EdgeMarkers(ScrollBox_BS);
    ScrollBar_BS_Horz = new QScrollBar(Qt::Horizontal, this);
    ScrollBar_BS_Horz->setObjectName(QStringLiteral("ScrollBar_BS_Horz"));
    ScrollBar_BS_Vert = new QScrollBar(Qt::Vertical, this);
    ScrollBar_BS_Vert->setObjectName(QStringLiteral("ScrollBar_BS_Vert"));
    for (QScrollBar *bar : {ScrollBar_BS_Horz, ScrollBar_BS_Vert}) {
        bar->setFocusPolicy(Qt::NoFocus); // the grid's arrow keys scroll
        bar->hide();
    }

    // Only the size is set here, so the labels follow the page's font face when the language
    // switch changes it.
    QFont labelFont;
    labelFont.setPointSize(kLabelPointSize);
    Panel_Horz_PortLbl->setFont(labelFont);
    Panel_Vert_PortLbl->setFont(labelFont);

    connect(Image_BS, &CrosspointGrid::mouseMoved, this, &CrosspointPage::Image_BSMouseMove);
    connect(Image_BS, &CrosspointGrid::mousePressed, this, &CrosspointPage::Image_BSMouseDown);
    connect(Image_BS, &CrosspointGrid::mouseReleased, this, &CrosspointPage::Image_BSMouseUp);
    connect(Image_BS, &CrosspointGrid::mouseLeft, this, &CrosspointPage::Image_BSMouseLeave);
    connect(Image_BS, &CrosspointGrid::keyPressed, this, &CrosspointPage::Image_BSKeyDown);
    connect(Image_BS, &CrosspointGrid::wheelTurned, this, &CrosspointPage::Image_BSWheel);
    connect(Image_BS, &CrosspointGrid::focusEntered, this, &CrosspointPage::Image_BSFocusIn);
    connect(Image_BS, &CrosspointGrid::focusLeft, this, &CrosspointPage::Image_BSFocusOut);
    connect(Image_BS, &CrosspointGrid::contextMenuKey, this, [this] { openFramedOutputMenu(); });
    connect(ScrollBar_BS_Horz, &QScrollBar::valueChanged, this,
            [this](int value) { scrollTo(-value, m_state.vertScrollPos); });
    connect(ScrollBar_BS_Vert, &QScrollBar::valueChanged, this,
            [this](int value) { scrollTo(m_state.horzScrollPos, -value); });
    // A wheel over the label strips scrolls the grid as well.
    Panel_Horz_PortLbl->installEventFilter(this);
    Panel_Vert_PortLbl->installEventFilter(this);
    connect(Button_BS_ZoomIn, &QToolButton::clicked, this, &CrosspointPage::zoomIn);
    connect(Button_BS_ZoomOut, &QToolButton::clicked, this, &CrosspointPage::zoomOut);
    connect(Panel_Horz_PortLbl, &PortLabelStrip::labelHovered, this,
            [this](int port) { portLabelHovered(true, port); });
    connect(Panel_Vert_PortLbl, &PortLabelStrip::labelHovered, this,
            [this](int port) { portLabelHovered(false, port); });
    connect(
        Panel_Horz_PortLbl, &PortLabelStrip::labelPressed, this,
        [this](int port, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               QPoint globalPos) { portLabelPressed(true, port, button, modifiers, globalPos); });
    connect(
        Panel_Vert_PortLbl, &PortLabelStrip::labelPressed, this,
        [this](int port, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               QPoint globalPos) { portLabelPressed(false, port, button, modifiers, globalPos); });
    connect(CheckBox_BS_TakeMode, &QCheckBox::clicked, this,
            &CrosspointPage::CheckBox_BS_TakeModeClick);
    connect(Button_BS_Take, &QToolButton::clicked, this, &CrosspointPage::Button_BS_TakeClick);
    // Enter takes and Escape clears anywhere on the page, but only while take mode is on:
    // otherwise Enter keeps switching the framed crosspoint.
    const auto pageKey = [this](QKeySequence key, void (CrosspointPage::*slot)()) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, slot);
        return shortcut;
    };
    m_takeKey = pageKey(QKeySequence(Qt::Key_Return), &CrosspointPage::Button_BS_TakeClick);
    m_takeKeypadKey = pageKey(QKeySequence(Qt::Key_Enter), &CrosspointPage::Button_BS_TakeClick);
    m_clearKey = pageKey(QKeySequence(Qt::Key_Escape), &CrosspointPage::clearArmed);
    // Zoom keys anywhere on the page.
    const auto zoomKey = [this](QKeySequence key, void (CrosspointPage::*slot)()) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Plus), &CrosspointPage::zoomIn);
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Equal), &CrosspointPage::zoomIn);
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_Minus), &CrosspointPage::zoomOut);
    zoomKey(QKeySequence(Qt::CTRL | Qt::Key_0), &CrosspointPage::zoomToFit);
    // Tab runs along the top strip from left to right, then the zoom buttons, then the grid.
    QWidget::setTabOrder(ComboBox_BS_SwitchMode, CheckBox_BS_TakeMode);
    QWidget::setTabOrder(CheckBox_BS_TakeMode, Button_BS_Take);
    QWidget::setTabOrder(Button_BS_Take, SpeedButton_BS_Fresh);
    QWidget::setTabOrder(SpeedButton_BS_Fresh, Button_BS_ZoomIn);
    QWidget::setTabOrder(Button_BS_ZoomIn, Button_BS_ZoomOut);
    QWidget::setTabOrder(Button_BS_ZoomOut, Image_BS);
    connect(Image_Outline, &OverviewMap::pressed, this, &CrosspointPage::Image_OutlineMouseDown);
    connect(Image_Outline, &OverviewMap::dragged, this, &CrosspointPage::Image_OutlineDrag);
    connect(ComboBox_BS_SwitchMode, &QComboBox::currentIndexChanged, this,
            &CrosspointPage::ComboBox_BS_SwitchModeChange);
    connect(SpeedButton_BS_Fresh, &QToolButton::clicked, this,
            &CrosspointPage::SpeedButton_BS_FreshClick);
    // The routing redraws cells in place (frame, scroll position and labels stay); new counts
    // need a new panel.
    connect(&m_model, &protocol::MatrixModel::routeEntryChanged, this,
            &CrosspointPage::onRouteEntryChanged);
    connect(&m_model, &protocol::MatrixModel::routeStateChanged, this,
            &CrosspointPage::showRouting);
    connect(&m_model, &protocol::MatrixModel::portCountsChanged, this,
            &CrosspointPage::BuildButtonPanel);
    connect(&m_model, &protocol::MatrixModel::linkChanged, this, &CrosspointPage::onLinkChanged);

    retranslate(m_data.Language);
    layoutRegions();
    adjustStrips();
}

CrosspointPage::~CrosspointPage() {
    // The grid outlives this part of the page; a focus change while the window goes down must
    // not reach the page's handlers.
    disconnect(Image_BS, nullptr, this, nullptr);
}

QString CrosspointPage::langText(int row) const {
    return settings::LangText(m_data.Language, row);
}

void CrosspointPage::retranslate(int language) {
    Label_SwMode->setText(settings::LangText(language, 78));
    {
        // Refilling the list must not look like a user's choice of mode.
        const QSignalBlocker blocker(ComboBox_BS_SwitchMode);
        const int selected = ComboBox_BS_SwitchMode->count() > 0
                                 ? ComboBox_BS_SwitchMode->currentIndex()
                                 : m_state.switchMode;
        ComboBox_BS_SwitchMode->clear();
        for (int row = 79; row <= 82; ++row)
            ComboBox_BS_SwitchMode->addItem(settings::LangText(language, row));
        ComboBox_BS_SwitchMode->setCurrentIndex(selected);
    }
    ComboBox_BS_SwitchMode->setStatusTip(settings::LangText(language, 83));
    SpeedButton_BS_Fresh->setText(settings::LangText(language, 84));
    SpeedButton_BS_Fresh->setStatusTip(settings::LangText(language, 85));
    Image_Outline->setStatusTip(settings::LangText(language, 91));
    CheckBox_BS_TakeMode->setText(UiTextOf(language, UiText::TakeMode));
    CheckBox_BS_TakeMode->setStatusTip(UiTextOf(language, UiText::TakeModeHint));
    Button_BS_Take->setText(UiTextOf(language, UiText::Take));
    Button_BS_Take->setStatusTip(UiTextOf(language, UiText::TakeHint));
    Panel_Horz_PortLbl->setStatusTip(UiTextOf(language, UiText::LockHint));
    Panel_Vert_PortLbl->setStatusTip(UiTextOf(language, UiText::LockHint));
    Button_BS_ZoomIn->setStatusTip(UiTextOf(language, UiText::ZoomInHint));
    Button_BS_ZoomOut->setStatusTip(UiTextOf(language, UiText::ZoomOutHint));
}

void CrosspointPage::attachRouter(router::OutputLocks *locks, router::TakeMode *takeMode) {
    m_locks = locks;
    m_take = takeMode;
    if (m_locks)
        connect(m_locks, &router::OutputLocks::lockChanged, this, &CrosspointPage::showLockMarks);
    if (m_take) {
        connect(m_take, &router::TakeMode::enabledChanged, this, &CrosspointPage::takeModeChanged);
        connect(m_take, &router::TakeMode::armedChanged, this, &CrosspointPage::drawArmed);
        connect(m_take, &router::TakeMode::armedChanged, this, &CrosspointPage::updateTakeButton);
        // Armed crosspoints are for the ports they were chosen on.
        connect(&m_model, &protocol::MatrixModel::portCountsChanged, m_take,
                &router::TakeMode::clear);
    }
    CheckBox_BS_TakeMode->setEnabled(m_take != nullptr);
    takeModeChanged(m_take && m_take->isEnabled());
    showLockMarks();
}

void CrosspointPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutRegions();
}

void CrosspointPage::layoutRegions() {
    // The regions anchored to the page's edges; the label strips' views follow through
    // adjustStrips(), as the window's resize rule asks.
    const int w = width();
    const int h = height();
    Label_SwMode->setGeometry(4, 0, 86, kStripHeight);
    ComboBox_BS_SwitchMode->setGeometry(90, 1, kModePartWidth - 92, kStripHeight - 2);
    SpeedButton_BS_Fresh->setGeometry(w - kRefreshWidth, 0, kRefreshWidth, kStripHeight);
    Button_BS_Take->setGeometry(w - kRefreshWidth - kTakeWidth, 1, kTakeWidth - 4,
                                kStripHeight - 2);
    const int takeBoxLeft = w - kRefreshWidth - kTakeWidth - kTakeBoxWidth;
    CheckBox_BS_TakeMode->setGeometry(takeBoxLeft, 0, kTakeBoxWidth, kStripHeight);
    Label_CBtn_Port_X->setGeometry(kModePartWidth, 0, std::max(0, takeBoxLeft - kModePartWidth),
                                   kStripHeight);
    Image_Outline->move(26, kStripHeight + 1);
    Button_BS_ZoomIn->setGeometry(26 - kZoomButtonWidth - 2, kStripHeight + 1, kZoomButtonWidth,
                                  kStripHeight - 2);
    Button_BS_ZoomOut->setGeometry(26 + kMapSize.width() + 1, kStripHeight + 1,
                                   kMapPartWidth - 26 - kMapSize.width() - 2, kStripHeight - 2);
    Bevel_BS_Horz->setGeometry(kMapPartWidth, kStripHeight, std::max(0, w - kMapPartWidth),
                               kStripHeight);
    const int top = 2 * kStripHeight;
    const int columnHeight = std::max(0, h - top);
    Panel_CB_OutLbl->setGeometry(0, top, kCaptionColumn, columnHeight);
    Bevel_BS_Vert->setGeometry(kCaptionColumn, top, kLabelColumn, columnHeight);
    const int gridLeft = kCaptionColumn + kLabelColumn;
    // The scroll bars take their room from the grid's area, right and bottom.
    const QSize area = gridArea();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int viewWidth = std::max(0, area.width() - (m_bars.vertical ? bar : 0));
    const int viewHeight = std::max(0, area.height() - (m_bars.horizontal ? bar : 0));
    ScrollBox_BS->setGeometry(gridLeft, top, viewWidth, viewHeight);
    EdgeMarkers_BS->setGeometry(0, 0, viewWidth, viewHeight);
    EdgeMarkers_BS->raise();
    ScrollBar_BS_Horz->setGeometry(gridLeft, top + viewHeight, viewWidth, bar);
    ScrollBar_BS_Horz->setVisible(m_bars.horizontal);
    ScrollBar_BS_Vert->setGeometry(gridLeft + viewWidth, top, bar, viewHeight);
    ScrollBar_BS_Vert->setVisible(m_bars.vertical);
    ScrollBox_Horz_Port->move(Bevel_BS_Horz->x() + 1, Bevel_BS_Horz->y() + 2);
    ScrollBox_Vert_Port->move(Bevel_BS_Vert->x() + 2, Bevel_BS_Vert->y() + 2);
    ScrollBox_BS->raise();
}

QSize CrosspointPage::gridArea() const {
    const int top = 2 * kStripHeight;
    return QSize(std::max(0, width() - kCaptionColumn - kLabelColumn), std::max(0, height() - top));
}

QSize CrosspointPage::scrollViewSize() const {
    return QSize(ScrollBox_Horz_Port->width(), ScrollBox_Vert_Port->height());
}

void CrosspointPage::adjustStrips() {
    layoutRegions();
    // The strips' views end where the grid's view ends, so no label stands beside a scroll bar.
    const int vertOffset = ScrollBox_Vert_Port->y() - ScrollBox_BS->y();
    const int horzView = std::max(0, std::min(Bevel_BS_Horz->width() - 4, ScrollBox_BS->width()));
    ScrollBox_Horz_Port->resize(horzView, kHorzViewHeight);
    const int vertView =
        std::max(0, std::min(Bevel_BS_Vert->height() - 4, ScrollBox_BS->height() - vertOffset));
    ScrollBox_Vert_Port->resize(kVertViewWidth, vertView);
    // Until a panel is built the strips fill their views. A built panel keeps its strips: the
    // page rebuilds on its own resize, and the window's rule can run after that rebuild (or
    // without any change of the page's size), so strips cut to their views would drop the
    // labels beyond them and stop the panning.
    const PanelGeometry &g = m_state.geometry;
    Panel_Horz_PortLbl->resize(g.isValid() ? g.gridWidth() : horzView, kHorzViewHeight);
    Panel_Vert_PortLbl->resize(kVertViewWidth, g.isValid() ? g.gridHeight() : vertView);
}

void CrosspointPage::LoadPortNames(const QString &inFile, const QString &outFile) {
    ui::LoadPortNames(m_inPortNames, inFile);
    ui::LoadPortNames(m_outPortNames, outFile);
}

void CrosspointPage::loadPictures(const QString &appDir) {
    const QDir dir(appDir);
    // A missing or unreadable file gives a null image, which keeps the built-in picture. A file
    // that is not there is not handed to a reader at all: that would load the image plugins.
    const auto read = [&dir](const char *name) {
        const QString path = dir.filePath(QLatin1String(name));
        return QFileInfo::exists(path) ? QImageReader(path).read() : QImage();
    };
    const QImage set = read("Btn_Set.bmp");
    const QImage unset = read("Btn_Unset.bmp");
    if (!set.isNull() || !unset.isNull())
        Image_BS->setPictures(set, unset);
}

QString CrosspointPage::PortName(int origin, int n) const {
    return ui::PortName(m_inPortNames, m_outPortNames, origin, n);
}

void CrosspointPage::ensureBuilt() {
    m_buildWhenShown = false;
    if (m_buildPending) {
        m_buildPending = false;
        BuildButtonPanel();
    }
}

void CrosspointPage::showEvent(QShowEvent *event) {
    ensureBuilt();
    QWidget::showEvent(event);
}

void CrosspointPage::BuildButtonPanel() {
    if (m_buildWhenShown && !isVisible()) {
        m_buildPending = true;
        return;
    }
    // New counts or a new language start afresh; any other rebuild keeps the operator's place.
    const PanelGeometry &built = m_state.geometry;
    const bool keepView = built.isValid() && built.inPorts == m_model.inPorts() &&
                          built.outPorts == m_model.outPorts() &&
                          m_builtLanguage == m_data.Language;
    rebuild(keepView);
}

void CrosspointPage::rebuild(bool keepView) {
    const int inPorts = m_model.inPorts();
    const int outPorts = m_model.outPorts();
    if (inPorts < 1 || outPorts < 1)
        return;
    const PanelState before = m_state;
    if (!keepView)
        m_bars = {};
    layoutRegions();

    const bool largeMinimum = m_inPortNames.size() > 1 || m_outPortNames.size() > 1;
    const QSize area = gridArea();
    const PanelGeometry fit = ComputePanelGeometry(inPorts, outPorts, area, largeMinimum);
    // A fresh panel starts at the built size; the operator's zoom may go below it, down to the
    // size that shows the whole grid.
    const int minZoom = MinZoomStep(fit, area);
    const int maxZoom = MaxZoomStep(fit);
    const int zoom = keepView ? std::clamp(before.zoomStep, minZoom, maxZoom) : 0;
    const PanelGeometry g = ZoomedGeometry(fit, zoom, area);
    m_state.geometry = g;
    m_state.zoomStep = zoom;
    m_builtLanguage = m_data.Language;
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_bars = ScrollBarsNeeded(QSize(g.gridWidth(), g.gridHeight()), area, barExtent);
    adjustStrips(); // the regions with the bars, and the strips' views beside them

    const QString inputCaption = langText(86);
    const QString outputCaption = langText(87);
    Label_CBtn_Port_X->setText(g.inputsAcross ? inputCaption : outputCaption);
    Image1->setText(g.inputsAcross ? outputCaption : inputCaption);
    Image1->move(0, (Panel_CB_OutLbl->height() - Image1->height()) / 2);

    Image_Outline->setVisible(g.panelOverflow);
    Button_BS_ZoomIn->setEnabled(zoom < maxZoom);
    Button_BS_ZoomOut->setEnabled(zoom > minZoom);
    m_minZoomStep = minZoom;

    Panel_Horz_PortLbl->setGeometry(0, 0, g.gridWidth(), kHorzViewHeight);
    Panel_Vert_PortLbl->setGeometry(0, 0, kVertViewWidth, g.gridHeight());

    const int lineHeight = QFontMetrics(Panel_Horz_PortLbl->font()).height();
    QVector<PortLabel> horz;
    horz.reserve(g.columns);
    for (int p = g.horzOrigin; p <= g.horzCount; ++p)
        horz.append({p, HorzLabelRect(g, p, lineHeight), PortName(g.horzOrigin, p), false, {}});
    QVector<PortLabel> vert;
    vert.reserve(g.rows);
    for (int p = g.vertOrigin; p <= g.vertCount; ++p) {
        vert.append({p,
                     VertLabelRect(g, p, Panel_Vert_PortLbl->width(), lineHeight),
                     PortName(g.vertOrigin, p),
                     false,
                     {}});
    }
    // Each output's label names its source.
    const QVector<int> routes = shownRoutes();
    for (PortLabel &label : g.inputsAcross ? vert : horz) {
        const int input = routes.value(label.port - 1, -1);
        if (input >= 0 && input <= inPorts)
            label.source = PortName(0, input);
    }
    Panel_Horz_PortLbl->setLabels(std::move(horz), true, g.pitchX());
    Panel_Vert_PortLbl->setLabels(std::move(vert), false, g.pitchY());

    // Every cell from the plane that the switch mode shows; an entry above InPorts lights none.
    QVector<bool> lit(qsizetype(g.columns) * g.rows, false);
    for (int o = 1; o <= outPorts; ++o) {
        int column = 0;
        int row = 0;
        if (ButtonCell(g, routes.at(o - 1), o, &column, &row))
            lit[qsizetype(row) * g.columns + column] = true;
    }
    Image_BS->resetSurface(g, ScrollBox_BS->size(), lit);
    showMapRouting();
    for (int o = 1; o <= outPorts; ++o)
        showSource(o); // the audio marks of "All"
    Image_BS->setDimmed(!m_model.linkUp());
    drawArmed();
    showLockMarks();

    m_state.hoverCol = 0;
    m_state.hoverRow = 0;
    m_state.dragStartX = -1;
    m_state.dragStartY = -1;
    m_state.horzScrollPos = 0;
    m_state.vertScrollPos = 0;
    if (!keepView)
        m_lastFrame = QPoint();
    Image_BS->unsetCursor();
    if (keepView) {
        const QSize view = scrollViewSize();
        m_state.horzScrollPos = ClampedScroll(before.horzScrollPos, view.width(), g.gridWidth());
        m_state.vertScrollPos = ClampedScroll(before.vertScrollPos, view.height(), g.gridHeight());
        // The keyboard's frame stays on its cell; a pointer's frame goes, as the cell under the
        // pointer may now be another one.
        if (Image_BS->hasFocus() && before.hoverCol >= 1 && before.hoverCol <= g.columns &&
            before.hoverRow >= 1 && before.hoverRow <= g.rows) {
            m_state.hoverCol = before.hoverCol;
            m_state.hoverRow = before.hoverRow;
            Image_BS->ToggleCursorFrame(m_state.hoverCol, m_state.hoverRow);
        }
    }
    placeScroll();
}

void CrosspointPage::placeScroll() {
    Panel_Horz_PortLbl->move(m_state.horzScrollPos, 0);
    Panel_Vert_PortLbl->move(0, m_state.vertScrollPos);
    Image_BS->move(m_state.horzScrollPos, m_state.vertScrollPos);
    showViewState();
}

void CrosspointPage::showViewState() {
    const PanelGeometry &g = m_state.geometry;
    const QSize view = scrollViewSize();
    const QSize grid(g.gridWidth(), g.gridHeight());
    const auto setBar = [](QScrollBar *bar, int extent, int viewExtent, int pitch, int pos) {
        const QSignalBlocker blocker(bar);
        bar->setRange(0, std::max(0, extent - viewExtent));
        bar->setPageStep(std::max(1, viewExtent));
        bar->setSingleStep(std::max(1, pitch));
        bar->setValue(-pos);
    };
    setBar(ScrollBar_BS_Horz, grid.width(), view.width(), g.pitchX(), m_state.horzScrollPos);
    setBar(ScrollBar_BS_Vert, grid.height(), view.height(), g.pitchY(), m_state.vertScrollPos);
    Image_Outline->setRegion(g.isValid()
                                 ? MapRegion(Image_Outline->size(), grid, view,
                                             QPoint(m_state.horzScrollPos, m_state.vertScrollPos))
                                 : QRect());
    updateEdgeMarkers();
}

QVector<int> CrosspointPage::shownRoutes() const {
    const int outPorts = m_model.outPorts();
    const bool audio = ShowsAudioPlane(m_state.switchMode);
    QVector<int> routes(outPorts);
    for (int o = 1; o <= outPorts; ++o)
        routes[o - 1] = m_model.route(RoutePosition(outPorts, o, audio));
    return routes;
}

void CrosspointPage::updateEdgeMarkers() {
    const PanelGeometry &g = m_state.geometry;
    m_markers = g.isValid() && g.outPorts == m_model.outPorts()
                    ? OffscreenMarkers(g, QPoint(m_state.horzScrollPos, m_state.vertScrollPos),
                                       ScrollBox_BS->size(), shownRoutes())
                    : QVector<EdgeMarker>();
    QVector<QRect> before;
    QVector<QRect> after;
    for (const EdgeMarker &m : std::as_const(m_markers))
        (m.before ? before : after).append(m.rect);
    EdgeMarkers_BS->setMarkers(before, after, g.inputsAcross);
}

void CrosspointPage::showSource(int output) {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid() || output < 1 || output > g.outPorts)
        return;
    const bool audio = ShowsAudioPlane(m_state.switchMode);
    const int input = m_model.route(RoutePosition(g.outPorts, output, audio));
    PortLabelStrip *strip = g.inputsAcross ? Panel_Vert_PortLbl : Panel_Horz_PortLbl;
    strip->setSource(output, input >= 0 && input <= g.inPorts ? PortName(0, input) : QString());
    // "All" switches both planes but shows the video one: audio gone elsewhere gets its mark.
    const int audioInput = m_model.route(RoutePosition(g.outPorts, output, true));
    const bool breakaway = m_state.switchMode == 0 && audioInput != input;
    Image_BS->setAudioRoute(output, breakaway ? audioInput : -1);
}

void CrosspointPage::scrollTo(int h, int v) {
    const QSize view = scrollViewSize();
    const PanelGeometry &g = m_state.geometry;
    h = ClampedScroll(h, view.width(), g.gridWidth());
    v = ClampedScroll(v, view.height(), g.gridHeight());
    if (h == m_state.horzScrollPos && v == m_state.vertScrollPos)
        return;
    m_state.horzScrollPos = h;
    m_state.vertScrollPos = v;
    placeScroll();
}

void CrosspointPage::Image_BSWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid())
        return;
    if (modifiers & Qt::ControlModifier) {
        const int turn = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
        if (turn > 0)
            zoomIn();
        else if (turn < 0)
            zoomOut();
        return;
    }
    // Shift turns the wheel sideways (some platforms already hand it over as a sideways turn).
    const bool sideways = modifiers & Qt::ShiftModifier;
    const int dx = angleDelta.x() != 0 ? angleDelta.x() : (sideways ? angleDelta.y() : 0);
    const int dy = sideways ? 0 : angleDelta.y();
    // 120 units are one notch of a common wheel.
    const int h = m_state.horzScrollPos + dx * kWheelRows * g.pitchX() / 120;
    const int v = m_state.vertScrollPos + dy * kWheelRows * g.pitchY() / 120;
    scrollTo(h, v);
}

void CrosspointPage::wheelEvent(QWheelEvent *event) {
    // Beside the grid (captions, map) the wheel scrolls the grid too.
    Image_BSWheel(event->angleDelta(), event->modifiers());
    event->accept();
}

bool CrosspointPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel &&
        (watched == Panel_Horz_PortLbl || watched == Panel_Vert_PortLbl)) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        Image_BSWheel(wheel->angleDelta(), wheel->modifiers());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CrosspointPage::zoomIn() {
    if (m_state.geometry.isValid() && Button_BS_ZoomIn->isEnabled())
        setZoomStep(m_state.zoomStep + 1);
}

void CrosspointPage::zoomOut() {
    if (m_state.geometry.isValid() && Button_BS_ZoomOut->isEnabled())
        setZoomStep(m_state.zoomStep - 1);
}

void CrosspointPage::setZoomStep(int step) {
    const PanelGeometry &g = m_state.geometry;
    const QSize view = scrollViewSize();
    // The point in the middle of the view stays in the middle.
    const double cx = (view.width() / 2.0 - m_state.horzScrollPos) / std::max(1, g.gridWidth());
    const double cy = (view.height() / 2.0 - m_state.vertScrollPos) / std::max(1, g.gridHeight());
    m_state.zoomStep = step;
    rebuild(true);
    const PanelGeometry &z = m_state.geometry;
    const QSize zoomed = scrollViewSize();
    scrollTo(int(zoomed.width() / 2.0 - cx * z.gridWidth()),
             int(zoomed.height() / 2.0 - cy * z.gridHeight()));
}

void CrosspointPage::zoomToFit() {
    if (m_state.geometry.isValid() && m_state.zoomStep != m_minZoomStep)
        setZoomStep(m_minZoomStep);
}

bool CrosspointPage::CursorCell(int *input, int *output) const {
    Crosspoint cell;
    const bool valid = ui::CursorCell(m_state.geometry, m_state.hoverCol, m_state.hoverRow, &cell);
    if (input)
        *input = cell.input;
    if (output)
        *output = cell.output;
    return valid;
}

QVector<CrosspointPage::PortLabelInfo> CrosspointPage::portLabels() const {
    QVector<PortLabelInfo> all;
    for (const PortLabel &label : Panel_Horz_PortLbl->labels())
        all.append({true, label.port, label.text, label.geometry, label.locked});
    for (const PortLabel &label : Panel_Vert_PortLbl->labels())
        all.append({false, label.port, label.text, label.geometry, label.locked});
    return all;
}

QString CrosspointPage::verticalCaption() const {
    return Image1->text();
}

void CrosspointPage::Image_BSMouseMove(QPoint pos) {
    const PanelGeometry &g = m_state.geometry;
    if (m_state.dragStartX > 0 && m_state.dragStartY > 0) {
        // X and Y are measured on the moving surface, so the grabbed point stays under the
        // pointer without moving the drag start.
        m_state.horzScrollPos =
            PannedPosition(m_state.horzScrollPos, pos.x() - m_state.dragStartX,
                           ScrollBox_Horz_Port->width(), Panel_Horz_PortLbl->width());
        m_state.vertScrollPos =
            PannedPosition(m_state.vertScrollPos, pos.y() - m_state.dragStartY,
                           ScrollBox_Vert_Port->height(), Panel_Vert_PortLbl->height());
        placeScroll();
        return;
    }
    int col = 0;
    int row = 0;
    // Off the cells (the margin of the surface) the frame goes, as when the pointer leaves the
    // surface: a frame left behind would make a later click there switch a crosspoint.
    if (!CellAtPoint(g, pos, &col, &row)) {
        setFrame(0, 0);
        return;
    }
    setFrame(col, row);
}

void CrosspointPage::setFrame(int col, int row) {
    if (col == m_state.hoverCol && row == m_state.hoverRow)
        return;
    Image_BS->ToggleCursorFrame(m_state.hoverCol, m_state.hoverRow);
    m_state.hoverCol = col;
    m_state.hoverRow = row;
    Image_BS->ToggleCursorFrame(col, row);
    if (col > 0 && row > 0)
        m_lastFrame = QPoint(col, row);

    m_statusText = cellStatusText();
    emit statusTextChanged(m_statusText);
}

QString CrosspointPage::cellStatusText() const {
    // While nothing can be switched the grid says why, wherever the pointer is on it.
    if (!m_model.linkUp())
        return linkDownText();
    if (m_state.hoverCol <= 0 || m_state.hoverRow <= 0)
        return QString();
    const PanelGeometry &g = m_state.geometry;
    const Crosspoint cell = CellPorts(g, m_state.hoverCol, m_state.hoverRow);
    const StatusWords words{langText(88), langText(89), langText(90)};
    QString text = HoverStatusText(words, g, cell.input, PortName(0, cell.input), cell.output,
                                   PortName(1, cell.output)) +
                   breakawayText(cell.output);
    // Before a click that would switch nothing.
    if (m_locks && m_locks->isLocked(cell.output))
        text += QLatin1Char(' ') + UiTextOf(m_data.Language, UiText::LockedNote);
    return text;
}

QString CrosspointPage::breakawayText(int output) const {
    const PanelGeometry &g = m_state.geometry;
    if (m_state.switchMode != 0 || output < 1 || output > g.outPorts)
        return QString();
    const int video = m_model.route(RoutePosition(g.outPorts, output, false));
    const int audio = m_model.route(RoutePosition(g.outPorts, output, true));
    if (video == audio)
        return QString();
    const auto name = [&](int input) {
        return input >= 0 && input <= g.inPorts ? PortName(0, input) : QString::number(input);
    };
    return QStringLiteral(",  ") +
           UiTextOf(m_data.Language, UiText::Breakaway).arg(name(video), name(audio));
}

QString CrosspointPage::lockedText(int output) const {
    const QString owner = m_locks ? m_locks->owner(output) : QString();
    const QString name = PortName(1, output);
    if (owner == router::OutputLocks::kStation)
        return UiTextOf(m_data.Language, UiText::LockedRefusedStation).arg(output).arg(name);
    return UiTextOf(m_data.Language, UiText::LockedRefusedPanel)
        .arg(output)
        .arg(name, owner.isEmpty() ? QStringLiteral("?") : owner);
}

QString CrosspointPage::linkDownText() const {
    if (m_model.linkUp())
        return QString();
    return LinkDownText(m_data.Language, m_data.UseRS232, m_model.linkName());
}

bool CrosspointPage::refusedWhileDown() {
    if (m_model.linkUp())
        return false;
    m_statusText = linkDownText();
    emit statusTextChanged(m_statusText);
    return true;
}

void CrosspointPage::onLinkChanged(bool up) {
    Image_BS->setDimmed(!up);
    m_statusText = cellStatusText();
    emit statusTextChanged(m_statusText);
}

void CrosspointPage::onRouteEntryChanged(int position) {
    const PanelGeometry &g = m_state.geometry;
    // A panel waiting for its build, or built for other counts, is drawn whole by that build.
    if (!g.isValid() || g.inPorts != m_model.inPorts() || g.outPorts != m_model.outPorts())
        return;
    const int first = RoutePosition(g.outPorts, 1, ShowsAudioPlane(m_state.switchMode));
    const int output = position - first + 1;
    if (output >= 1 && output <= g.outPorts) {
        Image_BS->showRoute(output, m_model.route(position));
        updateEdgeMarkers();
        showMapRouting();
    }
    // The source beside the label and, in "All", the audio mark (either plane may change it).
    const int other = RoutePosition(g.outPorts, 1, !ShowsAudioPlane(m_state.switchMode));
    const int any = output >= 1 && output <= g.outPorts ? output : position - other + 1;
    showSource(any);
}

void CrosspointPage::showRouting() {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid() || g.inPorts != m_model.inPorts() || g.outPorts != m_model.outPorts())
        return;
    const bool audio = ShowsAudioPlane(m_state.switchMode);
    for (int o = 1; o <= g.outPorts; ++o) {
        Image_BS->showRoute(o, m_model.route(RoutePosition(g.outPorts, o, audio)));
        showSource(o);
    }
    updateEdgeMarkers();
    showMapRouting();
}

void CrosspointPage::showMapRouting() {
    const PanelGeometry &g = m_state.geometry;
    const QVector<int> routes = shownRoutes();
    QVector<QPoint> cells;
    cells.reserve(routes.size());
    for (int o = 1; o <= routes.size(); ++o) {
        int column = 0;
        int row = 0;
        if (ButtonCell(g, routes.at(o - 1), o, &column, &row))
            cells.append(QPoint(column, row));
    }
    Image_Outline->setRouting(g.columns, g.rows, cells);
}

void CrosspointPage::Image_BSMouseLeave() {
    if (m_state.dragStartX > 0 && m_state.dragStartY > 0)
        return; // a pan in progress keeps its state until the button is released
    if (Image_BS->hasFocus())
        return; // the keyboard's frame stays where the keys put it
    setFrame(0, 0);
}

void CrosspointPage::Image_BSFocusIn() {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid() || (m_state.hoverCol > 0 && m_state.hoverRow > 0))
        return;
    QPoint cell = m_lastFrame;
    if (cell.x() < 1 || cell.y() < 1 || cell.x() > g.columns || cell.y() > g.rows) {
        // The lit cell of the first output, or the first cell when none is lit.
        int column = 0;
        int row = 0;
        cell = ButtonCell(g, shownRoutes().value(0, -1), 1, &column, &row)
                   ? QPoint(column + 1, row + 1)
                   : QPoint(1, 1);
    }
    setFrame(cell.x(), cell.y());
    scrollToFrame();
}

void CrosspointPage::Image_BSFocusOut(Qt::FocusReason reason) {
    if (reason == Qt::PopupFocusReason)
        return;
    if (m_state.dragStartX > 0 && m_state.dragStartY > 0)
        return;     // a pan in progress keeps its state until the button is released
    setFrame(0, 0); // the cell framed last stays in m_lastFrame
}

void CrosspointPage::lockFramedOutput() {
    int input = 0;
    int output = 0;
    if (!m_locks || !CursorCell(&input, &output))
        return;
    const QString owner = m_locks->owner(output);
    if (!owner.isEmpty() && owner != router::OutputLocks::kStation) {
        m_statusText = UiTextOf(m_data.Language, UiText::LockedByPanel).arg(output);
    } else {
        toggleOutputLock(output);
        m_statusText = langText(89) + QLatin1Char('=') + QString::number(output) +
                       QLatin1Char('(') + PortName(1, output) + QLatin1Char(')');
        if (m_locks->isLocked(output))
            m_statusText += QLatin1Char(' ') + UiTextOf(m_data.Language, UiText::LockedNote);
    }
    emit statusTextChanged(m_statusText);
}

QMenu *CrosspointPage::openFramedOutputMenu() {
    int input = 0;
    int output = 0;
    if (!CursorCell(&input, &output))
        return nullptr;
    QMenu *menu = portLabelMenu(!m_state.geometry.inputsAcross, output);
    if (!menu)
        return nullptr;
    const QRect cell = FrameOuterRect(m_state.geometry, m_state.hoverCol, m_state.hoverRow);
    menu->popup(Image_BS->mapToGlobal(cell.center()));
    return menu;
}

void CrosspointPage::scrollToFrame() {
    const PanelGeometry &g = m_state.geometry;
    if (!g.panelOverflow || m_state.hoverCol <= 0 || m_state.hoverRow <= 0)
        return;
    // The nearest position that shows the whole cell, within the strips' ends.
    const auto follow = [](int pos, int cellStart, int cellExtent, int view, int strip) {
        if (cellStart + pos < 0)
            pos = -cellStart;
        else if (cellStart + cellExtent + pos > view)
            pos = view - cellStart - cellExtent;
        return std::clamp(pos, std::min(0, view - strip), 0);
    };
    const int x = (m_state.hoverCol - 1) * g.pitchX();
    const int y = (m_state.hoverRow - 1) * g.pitchY();
    const QSize view = scrollViewSize();
    m_state.horzScrollPos =
        follow(m_state.horzScrollPos, x, g.pitchX(), view.width(), Panel_Horz_PortLbl->width());
    m_state.vertScrollPos =
        follow(m_state.vertScrollPos, y, g.pitchY(), view.height(), Panel_Vert_PortLbl->height());
    placeScroll();
}

void CrosspointPage::Image_BSKeyDown(int key) {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid())
        return;
    int col = m_state.hoverCol;
    int row = m_state.hoverRow;
    if (key == Qt::Key_L) {
        lockFramedOutput();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        int input = 0;
        int output = 0;
        if (CursorCell(&input, &output))
            chooseCrosspoint(input, output);
        return;
    }
    if (col <= 0 || row <= 0) {
        // The first key only shows where the frame starts: the first cell.
        setFrame(1, 1);
        scrollToFrame();
        return;
    }
    switch (key) {
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Home: // the first input of the framed output
        (g.inputsAcross ? col : row) = 1;
        break;
    case Qt::Key_End: // the last input of the framed output
        (g.inputsAcross ? col : row) = g.inputsAcross ? g.columns : g.rows;
        break;
    default:
        return;
    }
    setFrame(std::clamp(col, 1, g.columns), std::clamp(row, 1, g.rows));
    scrollToFrame();
}

void CrosspointPage::portLabelHovered(bool horizontal, int port) {
    if (port < 0) {
        m_statusText.clear();
        emit statusTextChanged(m_statusText);
        return;
    }
    const PanelGeometry &g = m_state.geometry;
    const bool input = horizontal == g.inputsAcross;
    const int origin = input ? 0 : 1;
    // The whole name, which the label may show shortened.
    m_statusText = langText(input ? 88 : 89) + QLatin1Char('=') + QString::number(port) +
                   QLatin1Char('(') + PortName(origin, port) + QLatin1Char(')');
    if (!input) {
        // The output's source, and where its audio goes when that differs.
        const QString source = (horizontal ? Panel_Horz_PortLbl : Panel_Vert_PortLbl)
                                   ->fullText(port)
                                   .mid(PortName(origin, port).size());
        m_statusText += source + breakawayText(port);
    }
    if (!input && m_locks && m_locks->isLocked(port))
        m_statusText += QLatin1Char(' ') + UiTextOf(m_data.Language, UiText::LockedNote);
    emit statusTextChanged(m_statusText);
}

void CrosspointPage::portLabelPressed(bool horizontal, int port, Qt::MouseButton button,
                                      Qt::KeyboardModifiers modifiers, QPoint globalPos) {
    const bool output = horizontal != m_state.geometry.inputsAcross;
    if (!output || !m_locks)
        return;
    if (button == Qt::LeftButton && (modifiers & Qt::ControlModifier)) {
        toggleOutputLock(port);
    } else if (button == Qt::RightButton) {
        if (QMenu *menu = portLabelMenu(horizontal, port))
            menu->popup(globalPos);
    }
}

QMenu *CrosspointPage::portLabelMenu(bool horizontal, int port) {
    const bool output = horizontal != m_state.geometry.inputsAcross;
    if (!output || !m_locks || port < 1)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int language = m_data.Language;
    const QString owner = m_locks->owner(port);
    QAction *action = nullptr;
    if (owner.isEmpty()) {
        action = menu->addAction(UiTextOf(language, UiText::LockOutput).arg(port));
    } else if (owner == router::OutputLocks::kStation) {
        action = menu->addAction(UiTextOf(language, UiText::UnlockOutput).arg(port));
    } else {
        action = menu->addAction(UiTextOf(language, UiText::LockedByPanel).arg(port));
        action->setEnabled(false);
    }
    connect(action, &QAction::triggered, this, [this, port] { toggleOutputLock(port); });
    // The one thing to do here is the default: bold, and Enter picks it.
    if (action->isEnabled())
        menu->setDefaultAction(action);
    return menu;
}

bool CrosspointPage::toggleOutputLock(int output) {
    if (!m_locks || output < 1 || output > m_model.outPorts())
        return false;
    const QString &station = router::OutputLocks::kStation;
    const bool unlocking = m_locks->isLocked(output);
    const bool done = unlocking ? m_locks->unlock(output, station) : m_locks->lock(output, station);
    protocol::AuditEvent event;
    event.action = unlocking ? protocol::AuditAction::Unlock : protocol::AuditAction::Lock;
    event.origin = protocol::AuditOrigin::Window;
    event.outputs = {output};
    if (!done) {
        event.result = protocol::AuditResult::Refused;
        event.reason = QStringLiteral("locked by a router client");
    }
    m_sink.audit(event);
    return done;
}

void CrosspointPage::showLockMarks() {
    const QList<int> locked = m_locks ? m_locks->lockedOutputs() : QList<int>();
    const bool outputsAcross = !m_state.geometry.inputsAcross;
    Panel_Horz_PortLbl->setLockedPorts(outputsAcross ? locked : QList<int>());
    Panel_Vert_PortLbl->setLockedPorts(outputsAcross ? QList<int>() : locked);
}

void CrosspointPage::takeModeChanged(bool enabled) {
    {
        const QSignalBlocker blocker(CheckBox_BS_TakeMode);
        CheckBox_BS_TakeMode->setChecked(enabled);
    }
    updateTakeButton();
    m_takeKey->setEnabled(enabled);
    m_takeKeypadKey->setEnabled(enabled);
    m_clearKey->setEnabled(enabled);
    drawArmed();
}

void CrosspointPage::updateTakeButton() {
    // Take means something only while a crosspoint waits for it; then it stands out.
    const bool armed = m_take && m_take->isEnabled() && !m_take->armed().isEmpty();
    Button_BS_Take->setEnabled(armed);
    QFont font = Button_BS_Take->font();
    font.setBold(armed);
    Button_BS_Take->setFont(font);
    Button_BS_Take->setAutoRaise(!armed);
    QPalette palette = Button_BS_Take->palette();
    palette.setColor(QPalette::Button, armed ? QColor::fromRgb(CrosspointGrid::kArmedColour)
                                             : this->palette().color(QPalette::Button));
    Button_BS_Take->setPalette(palette);
}

void CrosspointPage::CheckBox_BS_TakeModeClick(bool checked) {
    if (m_take)
        m_take->setEnabled(checked);
}

void CrosspointPage::Button_BS_TakeClick() {
    if (!m_take || !m_take->isEnabled())
        return;
    if (refusedWhileDown())
        return; // what is armed stays armed for a Take once the link is back
    QList<router::Crosspoint> taken = m_take->take();
    // An output locked since it was armed keeps its input.
    taken.removeIf([this](const router::Crosspoint &c) { return m_sink.isOutputLocked(c.output); });
    protocol::AuditEvent source;
    source.action = protocol::AuditAction::Take;
    source.origin = protocol::AuditOrigin::Window;
    const protocol::AuditScope scope(m_sink, source);
    router::SwitchCrosspoints(m_model, m_sink, taken, m_state.switchMode);
}

void CrosspointPage::clearArmed() {
    if (m_take)
        m_take->clear();
}

void CrosspointPage::drawArmed() {
    QVector<QPoint> cells;
    if (m_take) {
        for (const router::Crosspoint &c : m_take->armed()) {
            int column = 0;
            int row = 0;
            if (ButtonCell(m_state.geometry, c.input, c.output, &column, &row))
                cells.append(QPoint(column, row));
        }
    }
    Image_BS->setArmedCells(cells);
}

void CrosspointPage::Image_BSMouseDown(Qt::MouseButton button, QPoint pos) {
    int input = 0;
    int output = 0;
    if (button == Qt::LeftButton) {
        // Only a press inside the framed cell switches it; a press beside the cells, or on a
        // cell the pointer has not framed yet, does nothing.
        int col = 0;
        int row = 0;
        if (CellAtPoint(m_state.geometry, pos, &col, &row) && col == m_state.hoverCol &&
            row == m_state.hoverRow && CursorCell(&input, &output))
            chooseCrosspoint(input, output);
        return;
    }
    if (m_state.geometry.panelOverflow && button == Qt::RightButton) {
        Image_BS->setCursor(Qt::PointingHandCursor);
        m_state.dragStartX = pos.x();
        m_state.dragStartY = pos.y();
    }
}

void CrosspointPage::chooseCrosspoint(int input, int output) {
    if (refusedWhileDown())
        return;
    if (m_sink.isOutputLocked(output)) {
        // A locked output keeps its input, and is not armed either; the operator is told why.
        m_statusText = lockedText(output);
        emit statusTextChanged(m_statusText);
        return;
    }
    if (m_take && m_take->isEnabled())
        m_take->arm(input, output);
    else
        switchCrosspoint(input, output);
}

void CrosspointPage::switchCrosspoint(int input, int output) {
    if (m_sink.isOutputLocked(output))
        return; // a locked output keeps its input
    // Only sent: the cell lights when the model learns that the command reached the switcher.
    m_sink.SendCommand(CrosspointCommand(m_model.idChar(), m_state.switchMode, input, output,
                                         m_state.geometry.inPorts, m_state.geometry.outPorts),
                       false);
}

void CrosspointPage::Image_BSMouseUp(Qt::MouseButton, QPoint) {
    Image_BS->unsetCursor();
    m_state.dragStartX = -1;
    m_state.dragStartY = -1;
}

void CrosspointPage::Image_OutlineMouseDown(Qt::MouseButton, QPoint pos) {
    Image_OutlineDrag(pos);
}

void CrosspointPage::Image_OutlineDrag(QPoint pos) {
    const PanelGeometry &g = m_state.geometry;
    if (!g.isValid())
        return;
    const QSize view = scrollViewSize();
    scrollTo(MapCentredScroll(pos.x(), Image_Outline->width(), g.gridWidth(), view.width()),
             MapCentredScroll(pos.y(), Image_Outline->height(), g.gridHeight(), view.height()));
}

void CrosspointPage::ComboBox_BS_SwitchModeChange(int index) {
    m_state.switchMode = std::max(0, index);
    BuildButtonPanel();
}

void CrosspointPage::SpeedButton_BS_FreshClick() {
    if (refusedWhileDown())
        return; // the routing is read anyway as soon as the link is back
    m_sink.SendCommand(QStringLiteral("*!"), false);
}

} // namespace ui
