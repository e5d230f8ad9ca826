#include "combokeyguard.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>

namespace ui {

namespace {

class StrayChangeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Wheel)
            return true;
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        // What leaves the box or opens its list goes through.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_F4:
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return !(key->modifiers() & Qt::AltModifier);
        default:
            // Shortcuts of the window (Ctrl or Alt) are not the box's business either.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            return true;
        }
    }
};

} // namespace

void GuardAgainstStrayChanges(QComboBox *box) {
    box->installEventFilter(new StrayChangeFilter(box));
}

} // namespace ui
