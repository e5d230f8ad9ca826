#pragma once

#include "protocol/auditevent.h"
#include "protocol/peerallowlist.h"
#include "router/outputlocks.h"
#include "router/takemode.h"
#include "web/httpguard.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QAbstractHttpServer;
class QHttpServerRequest;
class QTcpSocket;
class QWebSocket;

namespace protocol {
class CommandSink;
class MatrixModel;
} // namespace protocol

namespace presets {
class PresetTable;
}

namespace protocol {
class TimerFactory;
}

namespace settings {
class ValueStore;
}

template <typename T> class QFutureWatcher;

namespace web {

class HttpFront;

/// How the web remote is started: where it listens and who may do what.
struct WebRemoteOptions {
    QHostAddress address = QHostAddress::Any;
    quint16 port = 8080; ///< 0 picks a free port (tests)
    QString codeHash;    ///< HashAccessCode() of the access code; required
    bool readOnlyWithoutCode = false;
    QString allowList; ///< PeerAllowList text; empty lets every address in
    /// Names besides this computer's own that a request's Host may give (a name in the venue's
    /// DNS, a reverse proxy's name); the stored web settings' names are added.
    QStringList hosts;
    WebLimits limits;
};

/// The web remote: serves the embedded page, answers its requests and pushes every change of the
/// routing, the model, its link and the presets to every open page over a WebSocket: a "layout"
/// message (model, ports, names, presets) when a page connects and when it changed, then a
/// "state" message (routing, locks, take mode, link) on every change. Switches go
/// through the same command sink as the window's crosspoint panel, presets through the preset
/// executor; neither writes the model, which follows what reached the switcher. While the
/// model's link is down every action is refused (503, "link-down") and nothing is sent.
/// Lives on the model's thread.
class WebRemote : public QObject {
    Q_OBJECT
public:
    /// The page's switch modes (the crosspoint panel's modes 0..3).
    static constexpr int kSwitchModeCount = 4;
    /// Sessions kept at most; the oldest goes first.
    static constexpr int kMaxSessions = 256;
    /// Largest request body taken.
    static constexpr int kMaxBody = 4096;
    static constexpr char kSessionCookie[] = "vududoro_session";
    /// How many hex digits of a sign-in's token hash name it in the audit trail.
    static constexpr int kAuditSessionDigits = 12;
    /// How long a sign-in lasts, in the browser and here.
    static constexpr qint64 kSessionSeconds = 30 * 24 * 3600;
    /// Wrong codes from one address before it must wait; then the wait doubles from
    /// kFirstBackoffMs up to kMaxBackoffMs.
    static constexpr int kFreeTries = 5;
    static constexpr qint64 kFirstBackoffMs = 1000;
    static constexpr qint64 kMaxBackoffMs = 15 * 60 * 1000;
    /// Wrong codes from all addresses together before every address must wait.
    static constexpr int kGlobalFreeTries = 50;
    /// Codes checked at once, in all (one per address).
    static constexpr int kMaxChecks = 4;
    /// Name of the stored value that keeps the sign-ins (hashed) across a restart.
    static constexpr char kSessionsValue[] = "WebSessions";

    WebRemote(protocol::MatrixModel &model, protocol::CommandSink &sink, QObject *parent = nullptr);
    ~WebRemote() override;

    /// The preset list whose rows the page offers (none when null).
    void setPresetTable(presets::PresetTable *table);
    /// The output locks the pages show and respect: a locked output is not switched from a page
    /// (none when null; the locks must outlive the remote).
    void setOutputLocks(router::OutputLocks *locks);
    /// The crosspoint panel's take mode: while it is on, a page arms crosspoints and sends them
    /// with its Take button, and a single switch from a page is refused (none when null; must
    /// outlive the remote).
    void setTakeMode(router::TakeMode *takeMode);
    /// Port names as the crosspoint panel has them (lines of the port-name files).
    void setPortNames(const QStringList &inNames, const QStringList &outNames);
    /// The transport the commands take, for the page's status line: "serial" or "network". The
    /// port or server name and whether commands reach the switcher now are the model's link.
    void setConnectionKind(const QString &kind);
    /// The time-outs' timers (null: Qt timers; must outlive the remote).
    void setTimers(protocol::TimerFactory *timers);
    /// Milliseconds since the epoch, for sign-in expiry and the wait after wrong codes (null:
    /// the system clock).
    void setClock(std::function<qint64()> clock);
    /// Where sign-ins and the user's host names are kept (null: the current user's store;
    /// must outlive the remote). Read at start().
    void setStore(settings::ValueStore *store);

    /// Starts listening. False with errorString() when there is no access code, the allow list
    /// cannot be read or the port cannot be had; a running server is stopped first.
    bool start(const WebRemoteOptions &options);
    void stop();
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const { return m_error; }
    /// A page signed in with a code shorter than new codes may be (set before they had to be
    /// longer): the host should advise changing it (ShortAccessCodeAdvice()).
    bool shortCodeInUse() const { return m_shortCode; }
    /// Pages connected over the WebSocket now.
    int pageCount() const { return int(m_pages.size()); }

signals:
    /// A page connected or went away.
    void pageCountChanged(int count);
    /// A page switched a crosspoint or ran a preset (for the host's log).
    void actionTaken(const QHostAddress &peer, const QString &what);
    /// A page signed in with a code shorter than new codes may be.
    void shortCodeUsed();
    /// The server started (true, serverPort() set) or stopped (false) listening.
    void listeningChanged(bool listening);

private:
    enum class Access { None, ReadOnly, Full };
    struct Page {
        QWebSocket *socket = nullptr;
        Access access = Access::None;
        quint64 layoutVersion = 0; // of the last layout message it was sent
    };

    friend class HttpFront;
    void handleRequest(const QHttpServerRequest &request, QTcpSocket *socket);
    bool mayOpenWebSocket(const QHttpServerRequest &request) const;
    void onWebSocket();
    void schedulePush();
    /// Something the layout message carries may have changed.
    void scheduleLayout();
    void push();

    Access accessOf(const QByteArray &cookieHeader) const;
    bool originMatches(const QByteArray &origin, const QByteArray &host) const;
    bool hostAllowed(const QByteArray &host) const;
    int webSocketCount(const QHostAddress &peer) const;
    qint64 now() const;

    settings::ValueStore &store();
    void loadSessions();
    void saveSessions();
    QByteArray addSession();

    struct Tries {
        int failures = 0;
        qint64 until = 0; // may try again from then (ms since the epoch)
        qint64 last = 0;
    };
    /// Milliseconds `peer` must still wait before a code of it is checked; 0: none.
    qint64 loginWait(const QByteArray &peer) const;
    void noteLogin(const QByteArray &peer, bool right);
    void checkCode(const QString &code, const QHostAddress &peer, QTcpSocket *socket);
    /// What changes seldom: the model, its ports and their names, the presets.
    QJsonObject layoutJson() const;
    /// What every push carries: routing, locks, take mode and the link; the link's name only
    /// for pages with full access.
    QJsonObject stateJson(Access access) const;
    /// Brings m_layout up to date after scheduleLayout(); a changed layout gets a new version.
    void refreshLayout();
    QString stateMessage(Access access) const;
    /// Sends the layout (when the page has not had this one) and then `state` to `page`.
    void sendTo(Page &page, const QString &state);

    // Actions; each returns an empty text or the reason the request is refused.
    /// The audit trail's source of an action request: the page's address, its sign-in, and
    /// what the body names.
    protocol::AuditEvent auditSource(const QHttpServerRequest &request, const QString &path,
                                     const QJsonObject &body) const;
    QString switchCrosspoint(const QJsonObject &body);
    QString runPreset(const QJsonObject &body);
    QString takeCrosspoints(const QJsonObject &body, int *lockedOutput);
    /// Locked by the window, matrixctl or a router panel: not switched from a page.
    bool isLocked(int output) const;

    protocol::MatrixModel &m_model;
    protocol::CommandSink &m_sink;
    presets::PresetTable *m_presets = nullptr;
    QPointer<router::OutputLocks> m_locks;
    QPointer<router::TakeMode> m_takeMode;
    QStringList m_inNames;
    QStringList m_outNames;
    QString m_connectionKind;

    std::unique_ptr<HttpFront> m_http;
    WebRemoteOptions m_options;
    protocol::PeerAllowList m_allow;
    QString m_error;
    QHash<QByteArray, qint64> m_sessions; // SHA-256 of the token (hex) -> expiry (ms)
    QStringList m_hostNames;
    bool m_shortCode = false;
    qint64 m_statusReplies = 0; // status replies of the switcher applied to the model
    protocol::TimerFactory *m_timers = nullptr;
    std::function<qint64()> m_clock;
    settings::ValueStore *m_store = nullptr;
    std::unique_ptr<settings::ValueStore> m_ownStore;
    QHash<QByteArray, Tries> m_tries;
    Tries m_globalTries;
    QHash<QByteArray, QFutureWatcher<bool> *> m_checks; // codes being checked, by address
    QList<Page> m_pages;
    QTimer m_pushTimer;
    QString m_layout; // the last layout message built
    quint64 m_layoutVersion = 0;
    bool m_layoutDirty = true;
};

} // namespace web
