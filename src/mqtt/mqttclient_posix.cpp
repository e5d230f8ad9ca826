#include "mqttclient.h"

#include <QList>
#include <QPair>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mosquitto.h>
#include <mutex>

namespace mqtt {

namespace {

// One call of mosquitto_connect_async on a thread of its own: it looks the broker's name up
// (getaddrinfo, which may wait for a slow or absent DNS server) before it returns. The client
// that started it may give it up (a new connection, or the client goes away): the handle is then
// destroyed by whichever side finishes last.
struct ConnectJob {
    std::mutex mutex;
    mosquitto *mosq = nullptr;
    bool done = false;
    bool abandoned = false;
    int rc = MOSQ_ERR_SUCCESS;
    int error = 0; // errno after the call
};

// libmosquitto without its thread: its socket is watched by the owning thread's event loop, a
// timer runs its keep-alive, and a lost connection is tried again after a pause that doubles
// from kFirstRetryMs up to kMaxRetryMs. Only the connect call, which may look a name up, runs
// elsewhere: the handle is not touched here until it returns.
class MosquittoClient : public MqttClient {
public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kMaxRetryMs = 30000;
    static constexpr int kMiscMs = 1000;

    explicit MosquittoClient(QObject *parent) : MqttClient(parent) {
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, [this] { tryConnect(); });
        m_misc.setInterval(kMiscMs);
        connect(&m_misc, &QTimer::timeout, this, [this] {
            if (m_mosq && m_notifierRead) {
                afterIo(mosquitto_loop_misc(m_mosq));
            }
        });
    }

    ~MosquittoClient() override {
        dropSocket();
        releaseHandle();
    }

    bool connectToBroker(const MqttConnectOptions &options) override {
        disconnectFromBroker();
        releaseHandle();
        m_options = options;
        const QByteArray id = options.clientId.toUtf8();
        m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
        if (!m_mosq) {
            m_error = QStringLiteral("cannot make an MQTT client");
            return false;
        }
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(m_mosq, &MosquittoClient::onConnect);
        mosquitto_disconnect_callback_set(m_mosq, &MosquittoClient::onDisconnect);
        mosquitto_message_callback_set(m_mosq, &MosquittoClient::onMessage);
        int rc = MOSQ_ERR_SUCCESS;
        if (!options.user.isEmpty()) {
            rc = mosquitto_username_pw_set(
                m_mosq, options.user.toUtf8().constData(),
                options.password.isEmpty() ? nullptr : options.password.toUtf8().constData());
        }
        if (rc == MOSQ_ERR_SUCCESS && !options.willTopic.isEmpty()) {
            rc = mosquitto_will_set(m_mosq, options.willTopic.toUtf8().constData(),
                                    int(options.willPayload.size()),
                                    options.willPayload.constData(), 1, options.willRetain);
        }
        if (rc == MOSQ_ERR_SUCCESS && options.tls) {
            if (options.caFile.isEmpty()) {
                rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
                if (rc == MOSQ_ERR_SUCCESS)
                    rc = mosquitto_tls_set(m_mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr,
                                           nullptr);
            } else {
                rc = mosquitto_tls_set(m_mosq, options.caFile.toLocal8Bit().constData(), nullptr,
                                       nullptr, nullptr, nullptr);
            }
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            m_error = QString::fromUtf8(mosquitto_strerror(rc));
            mosquitto_destroy(m_mosq);
            m_mosq = nullptr;
            return false;
        }
        m_wanted = true;
        m_retryMs = kFirstRetryMs;
        m_misc.start();
        tryConnect();
        return true;
    }

    void disconnectFromBroker() override {
        m_wanted = false;
        m_retry.stop();
        m_misc.stop();
        if (m_mosq && m_notifierRead) {
            // A clean DISCONNECT: the broker drops the last will.
            mosquitto_disconnect(m_mosq);
            if (m_connected)
                mosquitto_loop_write(m_mosq, 1);
        }
        dropSocket();
        if (m_connected) {
            m_connected = false;
            emit disconnected(QStringLiteral("disconnected"));
        }
    }

    bool isConnected() const override { return m_connected; }

    bool publish(const QString &topic, const QByteArray &payload, bool retain, int qos) override {
        if (!m_connected)
            return false;
        const int rc = mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(),
                                         int(payload.size()), payload.constData(), qos, retain);
        afterIo(rc);
        return rc == MOSQ_ERR_SUCCESS;
    }

    bool subscribe(const QString &filter, int qos) override {
        m_subscriptions.append({filter, qos});
        if (!m_connected)
            return true; // made once connected
        const int rc = mosquitto_subscribe(m_mosq, nullptr, filter.toUtf8().constData(), qos);
        afterIo(rc);
        return rc == MOSQ_ERR_SUCCESS;
    }

    QString errorString() const override { return m_error; }

private:
    static void onConnect(mosquitto *, void *obj, int rc) {
        auto *self = static_cast<MosquittoClient *>(obj);
        if (rc != 0) {
            self->m_error = QString::fromUtf8(mosquitto_connack_string(rc));
            self->m_failed = true;
            return;
        }
        self->m_connected = true;
        self->m_retryMs = kFirstRetryMs;
        for (const auto &[filter, qos] : std::as_const(self->m_subscriptions))
            mosquitto_subscribe(self->m_mosq, nullptr, filter.toUtf8().constData(), qos);
        emit self->connected();
    }

    static void onDisconnect(mosquitto *, void *obj, int rc) {
        auto *self = static_cast<MosquittoClient *>(obj);
        if (rc != 0 && self->m_error.isEmpty())
            self->m_error = QString::fromUtf8(mosquitto_strerror(rc));
        self->m_failed = true;
    }

    static void onMessage(mosquitto *, void *obj, const mosquitto_message *message) {
        auto *self = static_cast<MosquittoClient *>(obj);
        emit self->messageReceived(
            QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
            message->retain);
    }

    void tryConnect() {
        if (!m_wanted || !m_mosq || m_job)
            return;
        dropSocket();
        m_failed = false;
        m_error.clear();
        // The call looks a host name up before it returns: never on this thread, whose event
        // loop keeps the window and the servers going meanwhile.
        auto job = std::make_shared<ConnectJob>();
        job->mosq = m_mosq;
        m_job = job;
        QThread *thread = QThread::create([job, host = m_options.host.toUtf8(),
                                           port = int(m_options.port),
                                           keepAlive = m_options.keepAliveSeconds] {
            const int rc = mosquitto_connect_async(job->mosq, host.constData(), port, keepAlive);
            const int error = errno;
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->rc = rc;
            job->error = error;
            job->done = true;
            if (job->abandoned)
                mosquitto_destroy(job->mosq);
        });
        thread->setObjectName(QStringLiteral("mqtt-connect"));
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        connect(thread, &QThread::finished, this, [this, job] {
            if (m_job != job)
                return; // given up meanwhile
            m_job.reset();
            connectReturned(job->rc, job->error);
        });
        thread->start();
    }

    void connectReturned(int rc, int error) {
        if (!m_wanted || !m_mosq)
            return; // disconnected meanwhile: the next connect or the end closes the socket
        if (rc != MOSQ_ERR_SUCCESS) {
            m_error = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(error))
                                           : QString::fromUtf8(mosquitto_strerror(rc));
            lost();
            return;
        }
        const int fd = mosquitto_socket(m_mosq);
        if (fd < 0) {
            m_error = QStringLiteral("no socket");
            lost();
            return;
        }
        m_notifierRead = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifierRead, &QSocketNotifier::activated, this,
                [this] { afterIo(mosquitto_loop_read(m_mosq, 1)); });
        m_notifierWrite = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(m_notifierWrite, &QSocketNotifier::activated, this,
                [this] { afterIo(mosquitto_loop_write(m_mosq, 1)); });
        // The connect is under way and the CONNECT packet waits: writable tells both.
        m_notifierWrite->setEnabled(true);
    }

    // After every call into libmosquitto: a failure drops the connection; otherwise write
    // readiness is watched only while something waits to be written.
    void afterIo(int rc) {
        if (!m_mosq || !m_notifierRead)
            return;
        if (m_failed ||
            (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_PENDING &&
             rc != MOSQ_ERR_OVERSIZE_PACKET && rc != MOSQ_ERR_PAYLOAD_SIZE &&
             rc != MOSQ_ERR_INVAL) ||
            mosquitto_socket(m_mosq) < 0) {
            if (m_error.isEmpty())
                m_error = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(errno))
                                               : QString::fromUtf8(mosquitto_strerror(rc));
            lost();
            return;
        }
        m_notifierWrite->setEnabled(mosquitto_want_write(m_mosq));
    }

    void lost() {
        // libmosquitto closes a socket left open (a refused CONNACK) when it connects again.
        dropSocket();
        const bool was = m_connected;
        m_connected = false;
        if (m_wanted) {
            m_retry.start(m_retryMs);
            m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
        }
        const QString reason = m_error.isEmpty() ? QStringLiteral("connection lost") : m_error;
        if (was || m_wanted)
            emit disconnected(reason);
    }

    // Destroys the handle, or leaves that to the connect call still running with it.
    void releaseHandle() {
        if (!m_mosq)
            return;
        if (m_job) {
            const std::lock_guard<std::mutex> lock(m_job->mutex);
            m_job->abandoned = true;
            if (m_job->done)
                mosquitto_destroy(m_mosq);
        } else {
            mosquitto_destroy(m_mosq);
        }
        m_job.reset();
        m_mosq = nullptr;
    }

    void dropSocket() {
        delete m_notifierRead;
        m_notifierRead = nullptr;
        delete m_notifierWrite;
        m_notifierWrite = nullptr;
    }

    mosquitto *m_mosq = nullptr;
    std::shared_ptr<ConnectJob> m_job; // the connect call under way, if any
    MqttConnectOptions m_options;
    QString m_error;
    bool m_wanted = false;
    bool m_connected = false;
    bool m_failed = false;
    int m_retryMs = kFirstRetryMs;
    QTimer m_retry;
    QTimer m_misc;
    QSocketNotifier *m_notifierRead = nullptr;
    QSocketNotifier *m_notifierWrite = nullptr;
    QList<QPair<QString, int>> m_subscriptions;
};

} // namespace

std::unique_ptr<MqttClient> CreateMqttClient(QObject *parent) {
    return std::make_unique<MosquittoClient>(parent);
}

} // namespace mqtt
