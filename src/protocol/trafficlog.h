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

    void appendSent(const QString &line) {
        m_sent.append(line);
        emit sentAppended(line);
    }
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
};

} // namespace protocol
