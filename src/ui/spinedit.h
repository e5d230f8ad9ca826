#pragma once

#include <QAbstractSpinBox>

namespace ui {

/// A number field in the manner of the switcher tools' spin edits: whole numbers of at most
/// three digits, arrows that step within the range, and a range change that leaves the value as
/// it stands (QSpinBox would clamp it). The value is whatever the field shows; a field that holds
/// no number counts as its minimum.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setMinimum(int value) { m_minimum = value; }
    /// Changes the maximum only; the value shown is not touched.
    void setMaximum(int value) { m_maximum = value; }
    void setRange(int minimum, int maximum);

    /// The number shown, or the minimum when the field holds none.
    int value() const;
    /// Shows `value` as it is (not clamped), like a value typed by the user.
    void setValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// Every change of the text, typed or set.
    void valueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minimum = 0;
    int m_maximum = 100;
};

} // namespace ui
