#pragma once

#include "crosspointgeometry.h"
#include "crosspointstrips.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QScrollBar;
class QShortcut;
class QToolButton;

namespace protocol {
class CommandSink;
class MatrixModel;
} // namespace protocol

namespace router {
class OutputLocks;
class TakeMode;
} // namespace router

namespace settings {
struct SystemData;
}

namespace ui {

class CrosspointGrid;

/// The BtnSwitch page: the crosspoint button grid with its port labels, axis captions, overview
/// map, switch-mode list and Refresh button. It shows only the routing state of the model: a
/// click sends the crosspoint command through the command sink and lights nothing itself; the
/// cells follow when the model changes (redrawing only the outputs that changed), and the page
/// rebuilds itself when the port counts change. While the model's link is down the grid is
/// dimmed and clicks, Take and Refresh are refused with the reason as the status text.
/// A grid larger than its view scrolls (scroll bars, wheel, Shift+wheel, right-button drag, the
/// overview map) and zooms (Ctrl+wheel, the + and - buttons); outputs whose lit input lies
/// outside the view get a marker at the view's edge, and each output's label names its source.
class CrosspointPage : public QWidget {
    Q_OBJECT
public:
    /// Size of the page in the window's design (the grid view is then 687 x 422).
    static constexpr QSize kDesignSize{774, 466};

    /// The panel state between rebuilds.
    struct PanelState {
        PanelGeometry geometry;
        int hoverCol = 0;      // HoverCol
        int hoverRow = 0;      // HoverRow
        int dragStartX = -1;   // DragStartX
        int dragStartY = -1;   // DragStartY
        int horzScrollPos = 0; // HorzScrollPos
        int vertScrollPos = 0; // VertScrollPos
        int switchMode = 0;    // PanelSwitchMode
        int zoomStep = 0;      // 0: the built cell size; below 0 down to the whole grid in view
    };

    /// A port label as shown: which strip, which port, its text and its geometry on the strip.
    struct PortLabelInfo {
        bool horizontal = true;
        int port = 0;
        QString text;
        QRect geometry;
        bool locked = false; // shown with the lock mark
    };

    CrosspointPage(protocol::MatrixModel &model, protocol::CommandSink &sink,
                   settings::SystemData &data, QWidget *parent = nullptr);
    ~CrosspointPage() override;

    /// Recomputes the layout, recreates the labels, redraws the whole grid and ends a drag. A
    /// rebuild for new port counts or a new language also resets zoom and scroll position; any
    /// other (a resize, the switch mode, new port names) keeps the zoom, the scroll position
    /// within the new ends and, while the grid has the keyboard focus, the frame where its cell
    /// still exists. A pointer's frame always goes. Does nothing
    /// while a port count is below 1. After buildWhenShown(), a call while the page is hidden is
    /// kept for its first show.
    void BuildButtonPanel();
    /// The window's page behind another tab at start: rebuilds asked for before the page is
    /// first shown (or ensureBuilt() is called) wait for that moment, and one build then does
    /// for all of them. A page never shown thus costs no port labels, font or grid surface.
    void buildWhenShown() { m_buildWhenShown = true; }
    /// Runs a build kept by buildWhenShown(); from then on every build runs at once.
    void ensureBuilt();
    /// The strip part of the window's resize rule: the label strips' views follow their frames.
    void adjustStrips();
    /// The output locks and take mode the panel shows and changes (the session's; both must
    /// outlive the page). Without them no output is marked or locked here and take mode stays
    /// off.
    void attachRouter(router::OutputLocks *locks, router::TakeMode *takeMode);
    /// Reads both port-name files (each is left as it is when its file is missing).
    void LoadPortNames(const QString &inFile, const QString &outFile);
    /// Replaces the built-in button pictures by "Btn_Set.bmp" / "Btn_Unset.bmp" in `appDir`
    /// where those files can be read.
    void loadPictures(const QString &appDir);
    /// Puts the texts of `language` into the page's captions, hints and switch-mode list (the
    /// selection stays, no rebuild runs); the window rebuilds the panel afterwards.
    void retranslate(int language);

    const PanelState &panelState() const { return m_state; }
    /// CursorCell: the port pair of the framed cell and whether it is a valid crosspoint.
    bool CursorCell(int *input, int *output) const;
    /// PortName of port `n` on the axis whose first port is `origin`.
    QString PortName(int origin, int n) const;
    QStringList inPortNames() const { return m_inPortNames; }
    QStringList outPortNames() const { return m_outPortNames; }
    /// Every port label in store order: the horizontal axis, then the vertical axis.
    QVector<PortLabelInfo> portLabels() const;
    /// The caption text of the vertical axis (drawn turned into Image1).
    QString verticalCaption() const;
    /// The last hover status text (while the link is down: why nothing is sent).
    QString statusText() const { return m_statusText; }
    /// Why nothing reaches the switcher now; empty while the model's link is up.
    QString linkDownText() const;
    /// The extents the grid scrolls in: the label strips' views (the grid's view less its
    /// scroll bars).
    QSize scrollViewSize() const;
    /// The off-screen markers shown now (view coordinates of ScrollBox_BS).
    QVector<EdgeMarker> edgeMarkers() const { return m_markers; }

    // The page's controls, named as in the window's design.
    QLabel *Label_SwMode = nullptr;
    QComboBox *ComboBox_BS_SwitchMode = nullptr;
    QToolButton *SpeedButton_BS_Fresh = nullptr;
    QCheckBox *CheckBox_BS_TakeMode = nullptr;
    QToolButton *Button_BS_Take = nullptr;
    QLabel *Label_CBtn_Port_X = nullptr;
    OverviewMap *Image_Outline = nullptr;
    QFrame *Bevel_BS_Horz = nullptr;
    QWidget *ScrollBox_Horz_Port = nullptr;
    PortLabelStrip *Panel_Horz_PortLbl = nullptr;
    QWidget *Panel_CB_OutLbl = nullptr;
    VerticalCaption *Image1 = nullptr;
    QFrame *Bevel_BS_Vert = nullptr;
    QWidget *ScrollBox_Vert_Port = nullptr;
    PortLabelStrip *Panel_Vert_PortLbl = nullptr;
    QWidget *ScrollBox_BS = nullptr;
    CrosspointGrid *Image_BS = nullptr;
    QScrollBar *ScrollBar_BS_Horz = nullptr;
    QScrollBar *ScrollBar_BS_Vert = nullptr;
    QToolButton *Button_BS_ZoomIn = nullptr;
    QToolButton *Button_BS_ZoomOut = nullptr;
    EdgeMarkers *EdgeMarkers_BS = nullptr;

    // Event handlers of the grid, the map and the page's own controls.
    void Image_BSMouseMove(QPoint pos);
    void Image_BSMouseDown(Qt::MouseButton button, QPoint pos);
    void Image_BSMouseUp(Qt::MouseButton button, QPoint pos);
    /// Any press on the map centres the view on the point of the grid it stands for; so does
    /// every move while the button is held (Image_OutlineDrag).
    void Image_OutlineMouseDown(Qt::MouseButton button, QPoint pos);
    void Image_OutlineDrag(QPoint pos);
    /// The wheel over the grid or its strips: scrolls down/up, sideways with Shift, zooms with
    /// Ctrl.
    void Image_BSWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    /// Moves the view to the scroll position (h, v) (<= 0), within the strips' ends.
    void scrollTo(int h, int v);
    /// Zoom: one step in or out (never below the size at which the whole grid fits the view),
    /// or straight to that size.
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    /// The grid got the keyboard focus: a frame appears at once (on the cell framed last, else
    /// on the lit cell of the first output).
    void Image_BSFocusIn();
    /// The grid lost the keyboard focus: its frame goes (the cell is kept for the return), so
    /// the grid shows whether it has the focus. A menu opened from the grid keeps the frame.
    void Image_BSFocusOut(Qt::FocusReason reason);
    /// L or Ctrl+L on the grid: locks or unlocks the framed cell's output; another station's
    /// lock is named in the status text instead.
    void lockFramedOutput();
    /// The context-menu key on the grid: the menu of the framed cell's output, shown at the
    /// cell; null when no output is framed or there are no locks.
    QMenu *openFramedOutputMenu();
    void ComboBox_BS_SwitchModeChange(int index);
    void SpeedButton_BS_FreshClick();
    /// The pointer left the grid surface: the frame and the hover text go.
    void Image_BSMouseLeave();
    /// Keyboard use of the grid: arrows move the frame (the view follows), Home/End jump to the
    /// first/last input of the framed output, Enter/Space switch the framed crosspoint.
    void Image_BSKeyDown(int key);
    /// The pointer rests on the label of `port` on the horizontal (or vertical) strip; -1: none.
    void portLabelHovered(bool horizontal, int port);
    /// A press on a port label: Ctrl with the left button locks or unlocks an output, the right
    /// button opens the label's menu.
    void portLabelPressed(bool horizontal, int port, Qt::MouseButton button,
                          Qt::KeyboardModifiers modifiers, QPoint globalPos);
    /// The menu of an output's label: lock it, or unlock this station's lock (another station's
    /// lock is named and cannot be released here). Null for an input label or without locks.
    /// The caller shows it; it deletes itself when closed.
    QMenu *portLabelMenu(bool horizontal, int port);
    /// Locks `output` for this station, or releases this station's lock; false when another
    /// station's lock stays.
    bool toggleOutputLock(int output);
    /// The take-mode box: on, clicks arm crosspoints; off, armed crosspoints are dropped.
    void CheckBox_BS_TakeModeClick(bool checked);
    /// Take (the button, or Enter while take mode is on): switches every armed crosspoint at
    /// once; outputs locked meanwhile are left out.
    void Button_BS_TakeClick();
    /// Escape while take mode is on: drops every armed crosspoint.
    void clearArmed();

signals:
    /// The hover text for status panel 2 changed.
    void statusTextChanged(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutRegions();
    /// The rebuild; `keepView` keeps zoom, scroll position and frame.
    void rebuild(bool keepView);
    /// The grid's area below and right of the strips, scroll bars included.
    QSize gridArea() const;
    /// The routed input of every output in the plane shown (index output - 1).
    QVector<int> shownRoutes() const;
    /// Scroll bars, map region and edge markers after the scroll position or routing changed.
    void showViewState();
    void updateEdgeMarkers();
    /// The overview map's miniature of the routing shown.
    void showMapRouting();
    /// The source named beside output `output`'s label, and its audio mark in "All" mode.
    void showSource(int output);
    void updateTakeButton();
    void setZoomStep(int step);
    /// The status text for a refused click on a locked output.
    QString lockedText(int output) const;
    /// ", video from X, audio from Y" when output's audio differs from its video in "All" mode.
    QString breakawayText(int output) const;
    void switchCrosspoint(int input, int output);
    /// The model's routing entry `position` changed: the output it belongs to is redrawn when
    /// the shown plane holds it.
    void onRouteEntryChanged(int position);
    /// Brings every cell in line with the model's routing (only differing cells are redrawn).
    void showRouting();
    void onLinkChanged(bool up);
    /// True when the link is down: the reason goes to the status text, and the caller sends
    /// nothing.
    bool refusedWhileDown();
    /// The status text of the framed cell (empty without a frame).
    QString cellStatusText() const;
    /// A click or key on the crosspoint: switched at once, or armed in take mode.
    void chooseCrosspoint(int input, int output);
    void drawArmed();
    void showLockMarks();
    void takeModeChanged(bool enabled);
    void placeScroll();
    /// Moves the frame to 1-based cell (col, row) and shows its status text; (0, 0) removes
    /// the frame and clears the text.
    void setFrame(int col, int row);
    /// Scrolls so that the framed cell lies inside the view.
    void scrollToFrame();
    QString langText(int row) const;

    protocol::MatrixModel &m_model;
    protocol::CommandSink &m_sink;
    settings::SystemData &m_data;
    router::OutputLocks *m_locks = nullptr;
    router::TakeMode *m_take = nullptr;
    QShortcut *m_takeKey = nullptr;
    QShortcut *m_takeKeypadKey = nullptr;
    QShortcut *m_clearKey = nullptr;
    PanelState m_state;
    QStringList m_inPortNames;
    QStringList m_outPortNames;
    QString m_statusText;
    bool m_buildWhenShown = false;
    bool m_buildPending = false;
    ScrollBars m_bars;
    int m_builtLanguage = -1;
    int m_minZoomStep = 0; // the zoom step that shows the whole grid (MinZoomStep)
    QPoint m_lastFrame;    // the cell framed last (1-based); (0, 0): none yet
    QVector<EdgeMarker> m_markers;
};

} // namespace ui
