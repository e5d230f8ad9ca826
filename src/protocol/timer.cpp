/*
 * Connects each QtTimer's single-shot QTimer to its timeout signal, and keeps one shared factory.
 */
#include "timer.h"

namespace protocol {

QtTimer::QtTimer(QObject *parent) : Timer(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
}

QtTimerFactory &QtTimerFactory::instance() {
    static QtTimerFactory factory;
    return factory;
}

} // namespace protocol
