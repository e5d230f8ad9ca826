/*
 * Paces the routing queries so that requests made close together become one query and only one
 * query awaits its answer at a time. request() starts the coalesce timer, or only marks a query as
 * wanted while the link is down or a query waits. onCoalesced() sends the query through the
 * dispatcher, and noteQuerySent() marks it as awaited. The model's status reply, or the answer
 * timeout, clears the wait and replays a wanted request.
 */
#include "readback.h"

#include "protocol/composer.h"
#include "protocol/dispatcher.h"
#include "protocol/matrixmodel.h"
#include "protocol/timer.h"

namespace session {

ReadBack::ReadBack(protocol::MatrixModel &model, protocol::Dispatcher &dispatcher,
                   protocol::TimerFactory *timers, QObject *parent)
    : QObject(parent), m_model(model), m_dispatcher(dispatcher) {
    protocol::TimerFactory &factory = timers ? *timers : protocol::QtTimerFactory::instance();
    m_coalesce = factory.createTimer(this);
    m_answerWait = factory.createTimer(this);
    m_poll = factory.createTimer(this);
    connect(m_coalesce, &protocol::Timer::timeout, this, &ReadBack::onCoalesced);
    connect(m_answerWait, &protocol::Timer::timeout, this, &ReadBack::onAnswerTimeout);
    // Restarted only after each timeout, with the period in force then, so setPollSeconds(0) ends
    // the cycle.
    connect(m_poll, &protocol::Timer::timeout, this, [this] {
        request();
        if (m_pollSeconds > 0)
            m_poll->start(m_pollSeconds * 1000);
    });
    connect(&m_model, &protocol::MatrixModel::statusReplyReceived, this, &ReadBack::onAnswered);
    connect(&m_model, &protocol::MatrixModel::linkChanged, this, [this](bool up) {
        // A link that comes back (or now leads elsewhere) may have a switcher changed meanwhile.
        if (up) {
            // A wait left from the old link would hold this query back for up to kAnswerWaitMs.
            m_waiting = false;
            m_answerWait->stop();
            request();
        }
    });
}

bool ReadBack::isPending() const {
    return m_wanted || m_coalesce->isActive();
}

void ReadBack::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        m_coalesce->stop();
        m_wanted = false;
    }
}

void ReadBack::request() {
    if (!m_enabled)
        return;
    if (!m_model.linkUp() || m_waiting) {
        m_wanted = true;
        return;
    }
    // A running timer is not restarted: requests in a burst send one query 150 ms after the first
    // request, not after the last.
    if (!m_coalesce->isActive())
        m_coalesce->start(kCoalesceMs);
}

void ReadBack::noteQuerySent() {
    m_waiting = true;
    m_answerWait->start(kAnswerWaitMs);
    // A query of ours that was coalescing is answered by this one.
    if (m_coalesce->isActive()) {
        m_coalesce->stop();
        m_wanted = false;
    }
}

void ReadBack::onCoalesced() {
    if (!m_enabled)
        return;
    // Checked again: the link may drop, or a relayed query may leave, during the 150 ms.
    if (!m_model.linkUp() || m_waiting) {
        m_wanted = true;
        return;
    }
    m_wanted = false;
    ++m_sent;
    // Through the one exit of commands: logged, and counted by noteQuerySent() when it leaves.
    m_dispatcher.SendCommand(protocol::GetIdCommand(), false);
}

void ReadBack::onAnswered() {
    m_waiting = false;
    m_answerWait->stop();
    if (m_wanted) {
        m_wanted = false;
        request();
    }
}

void ReadBack::onAnswerTimeout() {
    m_waiting = false;
    if (m_wanted) {
        m_wanted = false;
        request();
    }
}

void ReadBack::setPollSeconds(int seconds) {
    // A negative count turns polling off, the same as 0.
    m_pollSeconds = seconds > 0 ? seconds : 0;
    if (m_pollSeconds > 0)
        m_poll->start(m_pollSeconds * 1000);
    else
        m_poll->stop();
}

} // namespace session
