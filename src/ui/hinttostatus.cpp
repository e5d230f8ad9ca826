#include "hinttostatus.h"

#include <QEvent>
#include <QWidget>

namespace ui {

QString HintOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (w->isWindow())
            break;
    }
    return {};
}

bool HintToStatus::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Enter:
        // Qt sends Enter to the control the pointer moves onto, and to the parent when the
        // pointer goes back from a child to it.
        if (watched->isWidgetType()) {
            const QString hint = HintOf(static_cast<QWidget *>(watched));
            if (hint != m_hint) {
                m_hint = hint;
                emit hintChanged(hint);
            }
        }
        break;
    case QEvent::ToolTip:
    case QEvent::StatusTip:
        return true; // hints reach the user through the status bar only
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
