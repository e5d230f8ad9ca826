#pragma once

#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

// The small painted parts of the crosspoint page around the grid: the two port-label strips,
// the turned caption of the vertical axis and the overview map.
namespace ui {

/// One port label: its rectangle on its strip and its text.
struct PortLabel {
    int port = 0;
    QRect geometry;
    QString text;
    bool locked = false; // drawn with the lock mark
    QString source;      // an output's current source, shown after an arrow; empty: none
};

/// The arrow between an output's name and its source's name.
inline const QString kSourceArrow = QStringLiteral(" \u2190 ");

/// A port-label strip (Panel_Horz_PortLbl or Panel_Vert_PortLbl): paints its labels' texts
/// centred on their cells, only where exposed. Labels never touch: the strip takes the largest
/// font size up to its own that fits the cell pitch, down to kMinLabelPixels; when even that is
/// too large it shows every second label (every 5th, 10th, 20th ... on still smaller cells). Names
/// too long for their place lose their middle
/// ("LED W…left"), so two names that differ at the end stay apart, and a trailing number stays
/// whole ("LED…100"); the page shows the whole name in the status text on hover.
/// An output's source follows its name after an arrow, on a second line where the row has room.
class PortLabelStrip : public QWidget {
    Q_OBJECT
public:
    /// The smallest label text height in pixels that stays readable.
    static constexpr int kMinLabelPixels = 9;

    explicit PortLabelStrip(QWidget *parent = nullptr);

    /// Labels along the strip (`horizontal`: side by side, else one above the other), one cell
    /// pitch apart.
    void setLabels(QVector<PortLabel> labels, bool horizontal, int pitch);
    void clearLabels();
    const QVector<PortLabel> &labels() const { return m_labels; }

    /// The font the labels are drawn in, the step between shown labels (1 all, 2 every second, ...)
    /// and the text shown for label `index` (empty for a label that is not shown).
    QFont labelFont() const { return m_fitFont; }
    int labelStep() const { return m_step; }
    QString shownText(int index) const;
    /// Where label `index` is drawn (its cell's width, less a pixel each side).
    QRect shownRect(int index) const;
    /// Sets the source shown after the label of `port` (empty: none); only that label is fitted
    /// and repainted again.
    void setSource(int port, const QString &source);
    /// The whole text of the label of `port`: its name, and its source after the arrow.
    QString fullText(int port) const;
    /// Marks the labels of `ports` as locked and every other label as not locked.
    void setLockedPorts(const QList<int> &ports);
    /// Where the lock mark of label `index` is drawn; empty when it has none or no room for
    /// one (the label's cell is still tinted).
    QRect lockMarkRect(int index) const;
    /// The tint behind a locked label.
    static constexpr QRgb kLockedTint = 0xffffd27f;

signals:
    /// The pointer rests on the label of `port`; -1 when it left the labels.
    void labelHovered(int port);
    /// A mouse button was pressed on the label of `port` (the whole cell pitch counts).
    void labelPressed(int port, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitLabels();
    /// The shown text and lock mark of label `index` in the fitted font.
    void fitLabel(int index);
    /// The port whose cell pitch holds `pos`; -1 for none.
    int portAt(QPoint pos) const;
    /// The whole cell pitch of label `index` across the strip.
    QRect pitchRect(int index) const;

    QVector<PortLabel> m_labels;
    QStringList m_shown;
    QVector<QRect> m_marks; // lock mark per label; empty rect: none
    bool m_horizontal = true;
    int m_pitch = 0;
    int m_step = 1;
    int m_hovered = -1;
    QFont m_fitFont;
};

/// The caption of the vertical axis (Image1): the text turned 90 degrees clockwise, reading top
/// to bottom, centred, with a transparent background. Chinese text is not turned: its characters
/// stand upright, stacked from top to bottom.
class VerticalCaption : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 22;
    static constexpr int kHeight = 232;

    explicit VerticalCaption(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    /// True when the text is drawn as upright characters stacked top to bottom (it holds
    /// Chinese characters), false when the whole line is turned.
    static bool StacksUpright(const QString &text);
    /// The boxes of the stacked characters, one per character, top to bottom; empty when the
    /// text is turned.
    QVector<QRect> stackedBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

/// The 40 x 20 overview map (Image_Outline): a miniature of the grid's routing, one red dot per
/// lit crosspoint, with a rectangle round the part the view shows. Any button press reports the
/// point on the map, and so does every move while a button is held.
class OverviewMap : public QWidget {
    Q_OBJECT
public:
    /// The colour of the rectangle of the shown region.
    static constexpr QRgb kRegionColour = 0xff0030ff;

    explicit OverviewMap(QWidget *parent = nullptr);

    /// The map's picture: aqua border, white field standing for a grid of `columns` x `rows`
    /// cells, on it a red dot for each lit cell (0-based column, row) in its scaled place.
    static QImage picture(int columns, int rows, const QVector<QPoint> &lit);
    /// Draws the routing of a grid of `columns` x `rows` cells whose `lit` cells are set.
    void setRouting(int columns, int rows, const QVector<QPoint> &lit);
    /// The rectangle of the region the view shows (map coordinates); empty: none drawn.
    void setRegion(const QRect &region);
    QRect region() const { return m_region; }

signals:
    void pressed(Qt::MouseButton button, QPoint pos);
    /// The pointer moved with a button held after a press on the map.
    void dragged(QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    QRect m_region;
};

/// Marks at the edges of the grid's view (over the grid, transparent to the mouse): for every
/// output shown whose lit input lies outside the view, a small red wedge on the side where that
/// input is.
class EdgeMarkers : public QWidget {
    Q_OBJECT
public:
    explicit EdgeMarkers(QWidget *parent = nullptr);
    /// The markers in this widget's coordinates, pointing left/right (`horizontal`) or up/down;
    /// only the areas of old and new markers repaint.
    void setMarkers(const QVector<QRect> &before, const QVector<QRect> &after, bool horizontal);
    QVector<QRect> markersBefore() const { return m_before; }
    QVector<QRect> markersAfter() const { return m_after; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<QRect> m_before;
    QVector<QRect> m_after;
    bool m_horizontal = true;
};

} // namespace ui
