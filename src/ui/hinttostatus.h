#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace ui {

/// The hint of the control under the pointer: its status tip, or that of the nearest enclosing
/// control that has one, up to the window; empty when none has.
QString HintOf(const QWidget *widget);

/// The application's hint handler: installed on the application, it follows the pointer from
/// control to control and announces each change of the current hint (no pop-up tooltips).
class HintToStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString currentHint() const { return m_hint; }

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHint(const QString &hint);

    QString m_hint;
};

} // namespace ui
