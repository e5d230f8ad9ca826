// Requests from the network: a client on 127.0.0.1 sends the input to the matrix control server
// (in up to three pieces) and reads until the server closes. What the server forwarded to the
// serial port must be a prefix of what was sent, and the reply must be the one its model state
// gives for that request (a status query waits for a switcher that never answers here).
#include "fuzzinput.h"
#include "protocol/relayserver.h"
#include "session/matrixsession.h"
#include "session/readback.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "util/encoding.h"
#include "util/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

using protocol::RelayServer;

namespace {

struct Server {
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    session::MatrixSession session{data, comm, tcp};
    quint16 port = 0;

    Server() {
        data.UseRS232 = true;
        session.dispatcher().OpenComm(0, 9600);
        RelayServer &relay = session.relay();
        relay.setListenAddress(QHostAddress::LocalHost);
        relay.setPort(0);
        relay.setSilenceTimeout(100); // an empty request is served after this
        if (relay.UpdateServerState(true))
            port = relay.serverPort();
    }
};

Server *g_server = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    static Server server;
    if (server.port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        std::abort();
    }
    g_server = &server;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    Server &s = *g_server;
    protocol::MatrixModel &model = s.session.model();

    // The state the reply is built from.
    model.setDeviceId(in.text());
    try {
        model.ApplyMtrxKind(in.text());
    } catch (const util::Error &) {
    }
    for (int n = in.byte(); n > 0; --n)
        model.setRoute(int(in.range(0, 1030)), in.byte());
    model.setLastReply(in.text());

    // The request in up to three pieces.
    QList<QByteArray> pieces;
    for (int n = int(in.range(1, 3)); n > 1; --n)
        pieces << in.bytes();
    pieces << in.rest();
    QByteArray request;
    for (const QByteArray &p : pieces)
        request += p;

    const qsizetype writesBefore = s.comm.writes().size();
    const int queriesBefore = s.session.readBack().queriesSent();
    QTcpSocket client;
    QByteArray reply;
    bool closed = false;
    QObject::connect(&client, &QTcpSocket::connected, &client, [&] {
        for (const QByteArray &p : pieces) {
            if (!p.isEmpty())
                client.write(p);
        }
    });
    QObject::connect(&client, &QTcpSocket::readyRead, &client, [&] { reply += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, &client, [&] { closed = true; });
    client.connectToHost(QHostAddress::LocalHost, s.port);
    QElapsedTimer t;
    t.start();
    while (!closed) {
        // A server that never answers is a finding too (the silence limit is 100 ms).
        FUZZ_CHECK(t.elapsed() < 10000);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    reply += client.readAll();
    // Let the server finish its side of the close before the next input.
    while (s.session.relay().inService() > 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The session's own routing queries (after commands whose effect only the switcher knows)
    // are not part of what the server forwarded.
    QList<QByteArray> writes = s.comm.writes().mid(writesBefore);
    for (int n = s.session.readBack().queriesSent() - queriesBefore; n > 0; --n) {
        const qsizetype at = writes.lastIndexOf(QByteArray("*!"));
        FUZZ_CHECK(at >= 0);
        writes.removeAt(at);
    }
    QByteArray forwarded;
    for (const QByteArray &w : writes)
        forwarded += w;
    FUZZ_CHECK(forwarded.size() <= RelayServer::kMaxRequest);
    FUZZ_CHECK(request.startsWith(forwarded));
    if (!request.isEmpty() && writes.isEmpty())
        FUZZ_CHECK(false); // a request with bytes must reach the switcher
    const qsizetype zero = forwarded.indexOf('\0');
    const QString text = util::FromWireBytes(zero < 0 ? forwarded : forwarded.left(zero));
    FUZZ_EQUAL(reply, util::ToWireBytes(protocol::RelayReply(text, model)));
    return 0;
}
