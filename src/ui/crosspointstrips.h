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
};

/// A port-label strip (Panel_Horz_PortLbl or Panel_Vert_PortLbl): paints its labels' texts
/// centred in their rectangles, each clipped to its own rectangle, only where exposed.
class PortLabelStrip : public QWidget {
    Q_OBJECT
public:
    explicit PortLabelStrip(QWidget *parent = nullptr);

    void setLabels(QVector<PortLabel> labels);
    void clearLabels();
    const QVector<PortLabel> &labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<PortLabel> m_labels;
};

/// The caption of the vertical axis (Image1): the text turned 90 degrees clockwise, reading top
/// to bottom, centred, with a transparent background.
class VerticalCaption : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 22;
    static constexpr int kHeight = 232;

    explicit VerticalCaption(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

/// The 40 x 20 overview map (Image_Outline): a miniature of a button grid. Any button press
/// reports the point on the map.
class OverviewMap : public QWidget {
    Q_OBJECT
public:
    explicit OverviewMap(QWidget *parent = nullptr);

    /// The map's picture: aqua border, white field, rows of small grey squares, a few red.
    static QImage picture();

signals:
    void pressed(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

} // namespace ui
