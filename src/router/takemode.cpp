/*
 * Keeps take mode's armed crosspoints as an ordered list with at most one entry per output, and
 * signals each change of state.
 */
#include "takemode.h"

namespace router {

void TakeMode::setEnabled(bool enabled) {
    // An unchanged state neither clears nor signals.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        clear();
    emit enabledChanged(enabled);
}

void TakeMode::arm(int input, int output) {
    for (Crosspoint &c : m_armed) {
        if (c.output == output) {
            if (c.input == input)
                return;
            c.input = input;
            emit armedChanged();
            return;
        }
    }
    m_armed.append({input, output});
    emit armedChanged();
}

bool TakeMode::isArmed(int input, int output) const {
    return m_armed.contains(Crosspoint{input, output});
}

void TakeMode::clear() {
    if (m_armed.isEmpty())
        return;
    m_armed.clear();
    emit armedChanged();
}

QList<Crosspoint> TakeMode::take() {
    // Copied before clear() empties the list, which also emits armedChanged once.
    QList<Crosspoint> taken = m_armed;
    clear();
    return taken;
}

} // namespace router
