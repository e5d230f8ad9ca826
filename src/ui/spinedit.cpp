/*
 * Keeps the number only in the line edit's text: value() parses it, setValue() and stepBy()
 * rewrite it, validate() allows at most three ASCII digits, and the range binds only steps.
 */
#include "spinedit.h"

#include <QLineEdit>
#include <algorithm>

namespace ui {

namespace {
constexpr int kMaxDigits = 3;
}

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent) {
    lineEdit()->setMaxLength(kMaxDigits);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit valueChanged(value()); });
}

void SpinEdit::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

int SpinEdit::value() const {
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok);
    return ok ? v : m_minimum;
}

void SpinEdit::setValue(int value) {
    lineEdit()->setText(QString::number(value));
}

void SpinEdit::stepBy(int steps) {
    // std::max keeps clamp's bounds ordered when maximum is below minimum; the empty-text test
    // still writes a step that clamps back to the minimum, e.g. empty field, range 0..100, step
    // down: "0" shown.
    const int next = std::clamp(value() + steps, m_minimum, std::max(m_minimum, m_maximum));
    if (next != value() || lineEdit()->text().trimmed().isEmpty())
        setValue(next);
    selectAll();
}

QValidator::State SpinEdit::validate(QString &input, int &) const {
    if (input.size() > kMaxDigits)
        return QValidator::Invalid;
    for (QChar c : input) {
        // The > '9' test drops the non-ASCII digits that isDigit accepts.
        if (!c.isDigit() || c.unicode() > '9')
            return QValidator::Invalid;
    }
    return input.isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
}

QSize SpinEdit::sizeHint() const {
    return {57, 22};
}

QSize SpinEdit::minimumSizeHint() const {
    return {40, 20};
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

} // namespace ui
