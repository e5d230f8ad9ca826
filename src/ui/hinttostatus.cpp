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
        // Qt sends Enter to the control the pointer moves onto.
        if (watched->isWidgetType())
            setHint(HintOf(static_cast<QWidget *>(watched)));
        break;
    case QEvent::Leave:
        // Going back from a control to the one around it enters nothing: the pointer is now
        // over the enclosing control (an Enter that follows puts the right hint for a sibling).
        if (watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            setHint(widget->isWindow() ? QString() : HintOf(widget->parentWidget()));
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

void HintToStatus::setHint(const QString &hint) {
    if (hint == m_hint)
        return;
    m_hint = hint;
    emit hintChanged(hint);
}

} // namespace ui
