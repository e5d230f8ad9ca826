#pragma once

#include <QRect>
#include <QString>
#include <Qt>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Small helpers that create a control with its object name at its design place, so the pages'
// construction reads like the design tables.
namespace ui {

class SpinEdit;

QLabel *MakeLabel(QWidget *parent, const char *name, QRect rect,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
QGroupBox *MakeGroup(QWidget *parent, const char *name, QRect rect);
QPushButton *MakeButton(QWidget *parent, const char *name, QRect rect);
QRadioButton *MakeRadio(QWidget *parent, const char *name, QRect rect);
QCheckBox *MakeCheck(QWidget *parent, const char *name, QRect rect);
QLineEdit *MakeEdit(QWidget *parent, const char *name, QRect rect);
/// A number field; its value starts at 1.
SpinEdit *MakeSpin(QWidget *parent, const char *name, QRect rect, int minimum, int maximum);

/// A read-only field in the page colour that Tab skips.
void MakeDisplayOnly(QLineEdit *edit);

} // namespace ui
