/*
 * Creates Qt controls as children of a given parent, each with an object name and fixed geometry
 * set through one shared template helper, so a page is built one positioned control per call. The
 * label and number-field makers then add alignment, or a range and a starting value, and a
 * separate function turns an existing line edit into a display-only field.
 */
#include "widgetfactory.h"

#include "spinedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

namespace ui {

namespace {
// Returns the same pointer with its own type, so callers can go on to type-specific setup; the
// name is read as Latin-1.
template <typename W> W *place(W *widget, const char *name, QRect rect) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(rect);
    return widget;
}
} // namespace

QLabel *MakeLabel(QWidget *parent, const char *name, QRect rect, Qt::Alignment align) {
    auto *label = place(new QLabel(parent), name, rect);
    label->setAlignment(align);
    return label;
}

QGroupBox *MakeGroup(QWidget *parent, const char *name, QRect rect) {
    return place(new QGroupBox(parent), name, rect);
}

QPushButton *MakeButton(QWidget *parent, const char *name, QRect rect) {
    return place(new QPushButton(parent), name, rect);
}

QRadioButton *MakeRadio(QWidget *parent, const char *name, QRect rect) {
    return place(new QRadioButton(parent), name, rect);
}

QCheckBox *MakeCheck(QWidget *parent, const char *name, QRect rect) {
    return place(new QCheckBox(parent), name, rect);
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect rect) {
    return place(new QLineEdit(parent), name, rect);
}

SpinEdit *MakeSpin(QWidget *parent, const char *name, QRect rect, int minimum, int maximum) {
    auto *spin = place(new SpinEdit(parent), name, rect);
    spin->setRange(minimum, maximum);
    spin->setValue(1);
    return spin;
}

void MakeDisplayOnly(QLineEdit *edit) {
    edit->setReadOnly(true);
    // Click focus keeps the field out of the Tab order while a click can still focus it.
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = edit->palette();
    // The field's background takes the window colour so it blends with the page; the palette is
    // edited as a copy and then set back.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

} // namespace ui
