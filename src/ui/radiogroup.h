#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace ui {

/// A captioned group of exclusive option buttons laid out in columns, with an item index that
/// may be -1 (nothing selected). A change of the selection, by the user or the program, emits
/// itemIndexChanged once; choosing the selected item again emits nothing.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QStringList &items, int columns, QWidget *parent = nullptr);

    int itemIndex() const { return m_index; }
    /// Selects item `index`; -1 clears the selection. Out-of-range indexes select nothing.
    void setItemIndex(int index);
    QString itemText(int index) const;
    int count() const { return static_cast<int>(m_buttons.size()); }
    QRadioButton *button(int index) const { return m_buttons.value(index); }

signals:
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons();

    QList<QRadioButton *> m_buttons;
    QButtonGroup *m_group;
    int m_columns;
    int m_index = -1;
};

/// Makes Tab land on the checked button of every set of exclusive option buttons under `root`
/// (a button group, or the auto-exclusive buttons of one parent), or on the first when none is
/// checked: the others are left out of the Tab chain and reached with the arrow keys. So Space
/// after a Tab never chooses another option by accident.
void LandTabOnCheckedOption(QWidget *root);

} // namespace ui
