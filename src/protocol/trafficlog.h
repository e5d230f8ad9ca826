#pragma once

#include <QObject>
#include <QStringList>

namespace protocol {

/// The sent and received logs: one line per command sent and per chunk received.
class TrafficLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList &sent() const { return m_sent; }
    const QStringList &received() const { return m_received; }

    /// `delivered` false: the command did not leave (no open port, the server not reached).
    void appendSent(const QString &line, bool delivered = true) {
        m_sent.append(line);
        m_lastSentDelivered = delivered;
        emit sentAppended(line);
    }
    /// Whether the command of the last sent line left; for listeners of sentAppended().
    bool lastSentDelivered() const { return m_lastSentDelivered; }
    void appendReceived(const QString &line) {
        m_received.append(line);
        emit receivedAppended(line);
    }
    void clearSent() {
        m_sent.clear();
        emit sentCleared();
    }
    void clearReceived() {
        m_received.clear();
        emit receivedCleared();
    }

signals:
    void sentAppended(const QString &line);
    void receivedAppended(const QString &line);
    void sentCleared();
    void receivedCleared();

private:
    QStringList m_sent;
    QStringList m_received;
    bool m_lastSentDelivered = true;
};

} // namespace protocol
