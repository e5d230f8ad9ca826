#pragma once

#include "routecommands.h"

#include <QList>
#include <QObject>

namespace router {

/// Take mode of the crosspoint panel: while it is on, a click arms a crosspoint instead of
/// switching it (one armed input per output; arming another input replaces it), and Take hands
/// every armed crosspoint over at once. Clearing disarms them all.
class TakeMode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isEnabled() const { return m_enabled; }
    /// Turns take mode on or off; turning it off disarms everything.
    void setEnabled(bool enabled);

    /// Arms input -> output (replacing another input armed for that output).
    void arm(int input, int output);
    bool isArmed(int input, int output) const;
    /// The armed crosspoints in the order they were armed.
    QList<Crosspoint> armed() const { return m_armed; }
    /// Disarms everything.
    void clear();
    /// Returns the armed crosspoints and disarms them.
    QList<Crosspoint> take();

signals:
    void enabledChanged(bool enabled);
    void armedChanged();

private:
    bool m_enabled = false;
    QList<Crosspoint> m_armed;
};

} // namespace router
