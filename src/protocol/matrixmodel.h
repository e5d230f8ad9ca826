#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace protocol {

/// Port counts derived from a model designation.
struct PortCounts {
    qint32 inPorts = 4;
    qint32 outPorts = 2;
};

/// Derives the port counts from a model designation ("VGA-8x4" gives 8 and 4). Throws util::Error
/// (an invalid-number error) when the digits form three or more groups or a number exceeds
/// 2147483647.
PortCounts ParseMtrxKind(const QString &text);

/// The address character of commands: the first character of the trimmed device address text,
/// or an empty text when nothing is left.
QString IdChar(const QString &deviceIdText);

/// The switcher as the program knows it: model designation, port counts, device address text,
/// routing state and the text last received. One instance is shared by the window, the relay
/// server and matrixctl; it lives on the thread that owns it and is changed only there.
class MatrixModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kRouteSize = 1024;

    explicit MatrixModel(QObject *parent = nullptr);

    QString mtrxKind() const { return m_mtrxKind; }
    qint32 inPorts() const { return m_counts.inPorts; }
    qint32 outPorts() const { return m_counts.outPorts; }

    /// Applies a designation: sets and announces the text, derives the counts, announces them.
    /// Throws util::Error after the first step when the designation cannot be parsed; the
    /// counts then keep their previous values.
    void ApplyMtrxKind(const QString &text);
    /// Takes the counts kept from the last run (the settings record) as the ones in force until
    /// a designation is applied; a count outside 2..128 becomes 1, as a derived one would.
    /// Announces them.
    void restorePortCounts(qint32 inPorts, qint32 outPorts);

    /// The device address text (the Setup page's address box), whole and untrimmed.
    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString &text);
    /// IdChar() of the device address text.
    QString idChar() const { return IdChar(m_deviceId); }

    /// RouteState position 1..1024; 0 for any other position.
    quint8 route(int position) const;
    /// Writes RouteState position 1..1024 and announces a changed entry by routeEntryChanged();
    /// other positions are ignored.
    void setRoute(int position, quint8 input);
    /// Announces a change of the routing state made through setRoute().
    void notifyRouteStateChanged() { emit routeStateChanged(); }

    /// The text last received from the switcher.
    QString lastReply() const { return m_lastReply; }
    void setLastReply(const QString &text) { m_lastReply = text; }

    /// The text of the last status reply applied to the routing state (the switcher's own,
    /// both planes as it sent them); empty before the first.
    QString lastStatusReply() const { return m_lastStatusReply; }
    /// Records a status reply that has just been applied and announces it.
    void noteStatusReply(const QString &text);

    /// Whether commands reach the switcher now: the serial port is open (serial mode), or the
    /// matrix control server took the last command (network mode). True until told otherwise.
    bool linkUp() const { return m_linkUp; }
    /// Where commands go: the serial port's name, or the matrix control server's name.
    QString linkName() const { return m_linkName; }
    /// Sets the link's state and name; a change is announced by linkChanged().
    void setLink(bool up, const QString &name);

signals:
    void mtrxKindChanged(const QString &text);
    void portCountsChanged(int inPorts, int outPorts);
    void deviceIdChanged(const QString &text);
    void routeStateChanged();
    /// One position of the routing state took a new value (also when nothing announces the
    /// whole state, as after a crosspoint click); for observers that report single changes.
    void routeEntryChanged(int position);
    /// A status reply from the switcher was applied (its text as received).
    void statusReplyReceived(const QString &text);
    /// The link went down or came back, or now leads elsewhere.
    void linkChanged(bool up);

private:
    QString m_mtrxKind;
    PortCounts m_counts;
    QString m_deviceId;
    QString m_lastReply;
    QString m_lastStatusReply;
    bool m_linkUp = true;
    QString m_linkName;
    std::array<quint8, kRouteSize + 1> m_route{}; // index 0 unused
};

} // namespace protocol
