/*
 * Provides a captioned set of exclusive option buttons whose index follows the button-group id of
 * the checked button, and a helper that limits Tab focus to one option per exclusive set. The
 * group's toggle handler stores the index and emits the change, except when the selection is
 * cleared.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QHash>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>

namespace ui {

// Button ids equal list positions, and the column count is at least 1, so the layout never divides
// by zero.
RadioGroup::RadioGroup(const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_columns(std::max(1, columns)) {
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        m_group->addButton(button, i);
        m_buttons << button;
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Unchecks also arrive here; only a newly checked id that differs from the stored index
        // updates it and signals.
        if (!checked || id == m_index)
            return;
        m_index = id;
        emit itemIndexChanged(id);
    });
    placeButtons();
}

void RadioGroup::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        if (m_index < 0)
            return;
        // An exclusive group cannot uncheck its last button; lift the rule for a moment.
        {
            // The blocker keeps the toggle handler from seeing this uncheck, so the -1 signal
            // below is emitted once.
            const QSignalBlocker blocker(m_group);
            m_group->setExclusive(false);
            m_buttons[m_index]->setChecked(false);
            m_group->setExclusive(true);
        }
        m_index = -1;
        emit itemIndexChanged(-1);
        return;
    }
    // Checking goes through the toggle handler, which stores the index and emits; an already
    // checked button toggles nothing.
    m_buttons[index]->setChecked(true);
}

QString RadioGroup::itemText(int index) const {
    return index >= 0 && index < count() ? m_buttons[index]->text() : QString();
}

void LandTabOnCheckedOption(QWidget *root) {
    QHash<QObject *, QList<QRadioButton *>> sets;
    QList<QObject *> order;
    for (QRadioButton *button : root->findChildren<QRadioButton *>()) {
        QObject *key = button->group() ? static_cast<QObject *>(button->group())
                                       : static_cast<QObject *>(button->parentWidget());
        // A button outside any group that is not auto-exclusive belongs to no set and keeps its
        // focus policy.
        if (!button->group() && !button->autoExclusive())
            continue;
        if (!sets.contains(key))
            order.append(key);
        sets[key].append(button);
    }
    for (QObject *key : std::as_const(order)) {
        const QList<QRadioButton *> buttons = sets.value(key);
        const auto update = [buttons] {
            QRadioButton *target = buttons.first();
            for (QRadioButton *b : buttons) {
                if (b->isChecked()) {
                    target = b;
                    break;
                }
            }
            for (QRadioButton *b : buttons)
                b->setFocusPolicy(b == target ? Qt::StrongFocus : Qt::ClickFocus);
        };
        for (QRadioButton *b : buttons)
            QObject::connect(b, &QRadioButton::toggled, b, update);
        update();
    }
}

void RadioGroup::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void RadioGroup::placeButtons() {
    if (m_buttons.isEmpty())
        return;
    // The items fill the frame below the caption in equal cells, row by row.
    const QRect area = contentsRect().adjusted(8, 0, -4, -2);
    // Rows round up: 5 items in 2 columns give 3 rows, with item 4 going to row 2, column 0.
    const int rows = (count() + m_columns - 1) / m_columns;
    const int top = fontMetrics().height() + 2;
    const int cellWidth = area.width() / m_columns;
    const int cellHeight = std::max(1, (height() - top - 4) / rows);
    for (int i = 0; i < count(); ++i) {
        const int row = i / m_columns;
        const int col = i % m_columns;
        // A button shorter than its cell is centred vertically within it.
        const int buttonHeight = std::min(cellHeight, m_buttons[i]->sizeHint().height());
        m_buttons[i]->setGeometry(area.left() + col * cellWidth,
                                  top + row * cellHeight + (cellHeight - buttonHeight) / 2,
                                  cellWidth, buttonHeight);
    }
}

} // namespace ui
