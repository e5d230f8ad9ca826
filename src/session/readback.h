#pragma once

#include <QObject>

namespace protocol {
class Dispatcher;
class MatrixModel;
class Timer;
class TimerFactory;
} // namespace protocol

namespace session {

/// Asks the switcher for its routing ("*!") whenever what the program believes may differ from
/// what the switcher has: when the link comes up, after commands whose effect only the switcher
/// knows, and every few seconds when polling is on. Requests are coalesced: those made within
/// kCoalesceMs lead to one query, and no query is sent while another waits for its answer
/// (at most kAnswerWaitMs), so a burst of commands never becomes a flood of queries. A query
/// that somebody else sent (a relay client's "*!") counts as one.
class ReadBack : public QObject {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 150;
    static constexpr int kAnswerWaitMs = 2000;

    /// `timers` drives the three timers; null: Qt timers.
    ReadBack(protocol::MatrixModel &model, protocol::Dispatcher &dispatcher,
             protocol::TimerFactory *timers = nullptr, QObject *parent = nullptr);

    /// Asks for the routing soon (coalesced); while the link is down, as soon as it is up.
    void request();
    /// Off: requests are dropped (a command line that sends one command and ends wants nothing
    /// on the line but that command). On by default.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    /// A status query left for the switcher (sent by us or relayed): its answer is awaited.
    void noteQuerySent();
    /// Asks every `seconds` (0: never, the default).
    void setPollSeconds(int seconds);
    int pollSeconds() const { return m_pollSeconds; }
    /// Queries sent by the read-back itself so far.
    int queriesSent() const { return m_sent; }
    /// A query is wanted and has not gone yet.
    bool isPending() const;

private:
    void onCoalesced();
    void onAnswered();
    void onAnswerTimeout();

    protocol::MatrixModel &m_model;
    protocol::Dispatcher &m_dispatcher;
    protocol::Timer *m_coalesce;
    protocol::Timer *m_answerWait;
    protocol::Timer *m_poll;
    int m_pollSeconds = 0;
    bool m_enabled = true;
    bool m_wanted = false;  // asked for while one waits for its answer, or while the link is down
    bool m_waiting = false; // a query waits for its answer
    int m_sent = 0;
};

} // namespace session
