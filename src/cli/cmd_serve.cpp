/*
 * Runs the relay server with no window: it checks the options, opens the serial line, then starts
 * listening and, on request, starts the web remote, the router panel server and the MQTT bridge,
 * all sharing one session. `mqttOptions` checks the broker options and gets the password.
 * `advertise` publishes the servers on the network. All option checks that throw `UsageError`
 * happen before the serial port opens, so a mistyped option never touches the line. The event
 * handlers capture `ctx`, `out` and locals by reference, which stays valid because the event loop
 * runs inside `runServe`'s own frame.
 */
#include "transport.h"

#include "discovery/serviceadvertiser.h"
#include "mqtt/mqttbridge.h"
#include "mqtt/mqttsettings.h"
#include "presets/presettable.h"
#include "protocol/peerallowlist.h"
#include "protocol/relayserver.h"
#include "router/outputlocks.h"
#include "router/routerserver.h"
#include "router/routersettings.h"
#include "session/readback.h"
#include "settings/friendlyname.h"
#include "settings/valuestore.h"
#include "util/encoding.h"
#include "util/error.h"
#include "util/portnames.h"
#include "util/textutil.h"
#include "web/accesscode.h"
#include "web/webremote.h"

#include <QFile>
#include <memory>

namespace cli {

namespace {

// The broker settings of serve --mqtt; empty URL: no MQTT. The password comes from a file or the
// environment, never from the command line.
struct MqttServe {
    // `enabled` is set only when a `--mqtt` URL is given; a default `MqttServe` means no MQTT.
    mqtt::MqttSettings settings;
    QString password;
};

// An empty `--mqtt` returns a disabled `MqttServe`. Otherwise the URL is parsed, the CA file must
// exist, and the password is read. Every problem throws `UsageError`, which the caller turns into
// a usage exit.
MqttServe mqttOptions(const Context &ctx) {
    MqttServe serve;
    if (ctx.mqtt.isEmpty()) {
        // The companion options without a URL are refused rather than silently ignored.
        if (!ctx.mqttCa.isEmpty() || !ctx.mqttPasswordFile.isEmpty() || !ctx.mqttId.isEmpty())
            throw UsageError{
                QStringLiteral("--mqtt-ca, --mqtt-password-file and --mqtt-id go with --mqtt URL")};
        return serve;
    }
    serve.settings.enabled = true;
    serve.settings.url = ctx.mqtt;
    serve.settings.caFile = ctx.mqttCa;
    QString error;
    // The parse serves only as a check here; nothing from it but the verdict is kept.
    if (!mqtt::ParseBrokerUrl(ctx.mqtt, &error))
        throw UsageError{QStringLiteral("--mqtt: ") + error};
    if (!ctx.mqttCa.isEmpty() && !QFile::exists(ctx.mqttCa))
        throw UsageError{QStringLiteral("--mqtt-ca: no file '%1'").arg(ctx.mqttCa)};
    if (!ctx.mqttPasswordFile.isEmpty()) {
        QFile file(ctx.mqttPasswordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError{QStringLiteral("--mqtt-password-file: cannot read '%1' (%2)")
                                 .arg(ctx.mqttPasswordFile, file.errorString())};
        // At most 4096 bytes are read, and only trailing CR and LF are chopped. For example,
        // "secret\r\n" becomes "secret", while leading or inner spaces stay part of the password.
        QByteArray bytes = file.read(4096);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        serve.password = QString::fromUtf8(bytes);
    } else {
        // With no file, the password comes from the environment; an unset variable gives an empty
        // password.
        serve.password = qEnvironmentVariable("VUDUDORO_MQTT_PASSWORD");
    }
    return serve;
}

} // namespace

// The servers are findable on the network under the stored friendly name and unique ID while
// they listen. Without the system's advertiser everything else works; the operator is told.
static void advertise(Context &ctx, session::MatrixSession &session, settings::ValueStore &store,
                      QObject &owner) {
    // The stored unique ID goes to the router object even when no router port is given.
    session.router().setUniqueId(router::RouterServer::StoredUniqueId(store));
    // A `--name` that is blank after trimming, such as "  ", falls back to the stored friendly
    // name.
    session.setFriendlyName(ctx.name.trimmed().isEmpty() ? settings::FriendlyName::load(store)
                                                         : ctx.name.trimmed());
    session.setAdvertiser(discovery::CreateSystemAdvertiser());
    // Each message is flushed at once, so it shows while the event loop runs.
    const auto tell = [&ctx](const QString &reason) {
        ctx.err << "matrixctl: not advertised on the network: " << reason << "\n";
        ctx.err.flush();
    };
    // The connections belong to `owner`, so they end when it is destroyed.
    QObject::connect(session.advertiser(), &discovery::ServiceAdvertiser::unavailable, &owner,
                     tell);
    QObject::connect(session.advertiser(), &discovery::ServiceAdvertiser::failed, &owner,
                     [tell](const QString &, const QString &reason) { tell(reason); });
}

// serve: the relay server without a window.
int runServe(Context &ctx) {
    const Options opt = parseOptions(ctx);
    quint16 webPort = 0;
    if (!opt.webPort.isEmpty()) {
        bool ok = false;
        const uint port = opt.webPort.toUInt(&ok);
        // Zero is refused here because a `webPort` of 0 is what means "no web remote" below.
        if (!ok || port < 1 || port > 65535)
            throw UsageError{
                QStringLiteral("--web-port must be a TCP port number, not '%1'").arg(opt.webPort)};
        webPort = static_cast<quint16>(port);
    }
    // Serve takes the serial port only from the command line, never from the stored settings.
    if (ctx.serial.isEmpty())
        throw UsageError{QStringLiteral("serve needs --serial PORT")};
    // The MQTT options are checked before anything is opened, so their usage errors exit cleanly.
    const MqttServe mqttServe = mqttOptions(ctx);
    const Route route = chooseRoute(ctx);
    // The default is every IPv4 interface. An IPv6 text such as "::1" parses but fails the
    // protocol check.
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!opt.listen.isEmpty() &&
        (!address.setAddress(opt.listen) || address.protocol() != QAbstractSocket::IPv4Protocol))
        throw UsageError{
            QStringLiteral("--listen must be an IPv4 address, not '%1'").arg(opt.listen)};
    // One allow-list for the three servers: --allow for this run, else the stored shared one,
    // as the window does (the web remote's own stored list only where no shared one is set).
    // A stored list that cannot be read keeps the server shut, not open to all.
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    // `allow` is filled once here and handed to the relay and the router server.
    protocol::PeerAllowList allow;
    QString bad;
    if (ctx.allowSet) {
        if (!allow.parse(ctx.allow, &bad))
            throw UsageError{QStringLiteral("--allow: '%1' is neither an address nor a subnet "
                                            "(give addresses or subnets such as 192.168.1.20 "
                                            "or 10.0.0.0/8, comma-separated)")
                                 .arg(bad)};
    } else if (!allow.parse(router::SharedAllowList::load(*store), &bad)) {
        ctx.err << "matrixctl: the stored allow-list holds '" << bad
                << "', neither an address nor a subnet; give --allow LIST\n";
        // A failure exit rather than serving with an empty list.
        return kExitFailure;
    }
    // This fills the device ID and model from the stored settings where the command line left them
    // out. It must come before `ApplyMtrxKind` and `setDeviceId` read them.
    LoadStoredDefaults(ctx);

    Link link;
    protocol::MatrixModel &model = link.session.model();
    try {
        // An unknown model is reported but does not stop the server.
        model.ApplyMtrxKind(ctx.model);
    } catch (const util::Error &e) {
        ctx.err << "matrixctl: " << e.message() << "\n";
    }
    model.setDeviceId(ctx.id);
    // The routing is read from the switcher as soon as the port is open, and whenever only the
    // switcher knows what a command did; with --poll also every few seconds.
    link.session.readBack().setEnabled(true);
    // `pollSeconds` is 0 to 86400, as `parseOptions` checked.
    link.session.readBack().setPollSeconds(opt.pollSeconds);
    // `openSerial` has already written the reason.
    if (!link.openSerial(ctx, route))
        return kExitFailure;

    protocol::RelayServer &relay = link.session.relay();
    // The relay is the owner of the advertiser's connections.
    advertise(ctx, link.session, *store, relay);
    relay.setAllowList(allow);
    relay.setListenAddress(address);
    relay.setPort(route.tcpPort);
    // `route.tcpPort` is `--port` if given, else `Route`'s own default.
    if (!relay.UpdateServerState(true)) {
        ctx.err << "matrixctl: cannot listen on " << address.toString() << ":" << route.tcpPort
                << "\n";
        return kExitFailure;
    }
    // The stored output locks hold for the web remote and the router server alike.
    link.session.locks().attachStore(store.get());
    // The web remote beside the relay: same session, same serial line.
    web::WebRemote &remote = link.session.web();
    // The table is declared outside the `if`, so both the web remote and the MQTT service can
    // point to it for the whole run.
    presets::PresetTable table;
    if (webPort != 0) {
        WebServeOptions web;
        web.address = address;
        web.port = webPort;
        web.presetFile = opt.webPresets;
        // The raw `--allow` text is passed on. `StartWebRemote` does its own fallback to the
        // shared list, then to the web remote's stored list.
        web.allowList = ctx.allow;
        web.allowSet = ctx.allowSet;
        if (!StartWebRemote(ctx, link.session, web, remote, table))
            return kExitFailure;
        // A code shorter than today's minimum still opens the pages: its operator is told once.
        QObject::connect(&remote, &web::WebRemote::shortCodeUsed, &remote,
                         [&ctx, told = false]() mutable {
                             if (told)
                                 return;
                             told = true;
                             ctx.err << "matrixctl: " << web::ShortAccessCodeAdvice() << "\n";
                             ctx.err.flush();
                         });
    }
    QTextStream &out = ctx.out;
    // `serverPort()` prints the port actually bound, not merely the one requested.
    out << "serving " << route.port << " on " << address.toString() << ":" << relay.serverPort()
        << "\n";
    // The router control server beside it: same session, the stored locks and unique ID.
    if (opt.routerPort != 0) {
        router::RouterServer &server = link.session.router();
        server.setAllowList(allow);
        server.setListenAddress(address);
        server.setPort(opt.routerPort);
        if (!server.setActive(true)) {
            ctx.err << "matrixctl: cannot listen on " << address.toString() << ":" << opt.routerPort
                    << "\n";
            return kExitFailure;
        }
        out << "router panels on " << address.toString() << ":" << server.serverPort() << "\n";
    }
    // The switcher on the building's MQTT broker: same session, the same presets as the pages.
    mqtt::MqttService mqttService(link.session);
    if (mqttServe.settings.enabled) {
        // With the web remote running, `StartWebRemote` has already loaded the table. Otherwise it
        // is loaded here with the same default file, and a load error is only reported.
        if (webPort == 0) {
            try {
                table.LoadPresetFile(opt.webPresets.isEmpty() ? QStringLiteral("VuduDoro.ZQM")
                                                              : opt.webPresets);
            } catch (const util::Error &e) {
                ctx.err << "matrixctl: " << e.message() << "\n";
            }
        }
        QStringList inNames;
        QStringList outNames;
        util::LoadPortNames(inNames, util::kInPortNameFile);
        util::LoadPortNames(outNames, util::kOutPortNameFile);
        mqttService.setPortNames(inNames, outNames);
        mqttService.setPresetTable(&table);
        mqttService.setSoftwareVersion(QStringLiteral(VUDUDORO_VERSION));
        // `--mqtt-id` is trimmed; without it, the ID held in the store is used.
        const QString id =
            ctx.mqttId.isEmpty() ? mqtt::MqttSwitcherId(*store) : ctx.mqttId.trimmed();
        // A disconnect with an empty reason prints nothing, and every call flushes.
        QObject::connect(&mqttService, &mqtt::MqttService::connectionChanged, &relay,
                         [&out, &ctx](bool connected, const QString &reason) {
                             if (connected) {
                                 out << "mqtt: connected to " << ctx.mqtt << "\n";
                             } else if (!reason.isEmpty()) {
                                 out << "mqtt: not connected to " << ctx.mqtt << ": " << reason
                                     << "; trying again\n";
                             }
                             out.flush();
                         });
        // A bridge that cannot start ends the run with a failure exit.
        if (!mqttService.start(mqttServe.settings, mqttServe.password, id)) {
            ctx.err << "matrixctl: --mqtt: " << mqttService.errorString() << "\n";
            return kExitFailure;
        }
        out << "mqtt: topics under " << mqttService.bridge()->topic(QString()) << "\n";
    }
    out.flush();
    QObject::connect(
        &relay, &protocol::RelayServer::requestHandled, &relay,
        [&out](const QHostAddress &peer, const QByteArray &request, const QByteArray &reply) {
            QHostAddress v4 = peer;
            bool isV4 = false;
            const quint32 ip = peer.toIPv4Address(&isV4);
            if (isV4)
                v4 = QHostAddress(ip);
            out << "request from " << v4.toString() << ": "
                << util::HexDump(util::FromWireBytes(request))
                << " reply: " << util::FromWireBytes(reply) << "\n";
            out.flush();
        });
    QObject::connect(&link.session.log(), &protocol::TrafficLog::receivedAppended, &relay,
                     [&out](const QString &line) {
                         out << "received: " << line << "\n";
                         out.flush();
                     });
    QObject::connect(&link.session, &session::MatrixSession::errorRaised, &relay,
                     [&ctx](const QString &message) {
                         ctx.err << "matrixctl: " << message << "\n";
                         ctx.err.flush();
                     });
    // The port comes back by itself: the session tries it again every two seconds.
    QObject::connect(&link.session.dispatcher(), &protocol::Dispatcher::portLost, &relay,
                     [&out](const QString &port, const QString &reason) {
                         out << "serial port " << port << " lost: " << reason
                             << "; trying again every " << protocol::Dispatcher::kReopenMs / 1000
                             << " s\n";
                         out.flush();
                     });
    QObject::connect(&link.session.dispatcher(), &protocol::Dispatcher::portRestored, &relay,
                     [&out](const QString &port) {
                         out << "serial port " << port << " is back\n";
                         out.flush();
                     });
    QObject::connect(&relay, &protocol::RelayServer::holdingBackChanged, &relay,
                     [&out](bool holding, qint64 pending) {
                         if (holding)
                             out << "holding back: " << pending
                                 << " bytes wait for the serial line; new requests wait\n";
                         else
                             out << "taking requests again: " << pending
                                 << " bytes wait for the serial line\n";
                         out.flush();
                     });
    // `exec()` returns only when the loop is quit. The shutdown below then runs in this order:
    // MQTT first, then the relay stops listening.
    QEventLoop loop;
    StopSignals stop(loop);
    loop.exec();
    mqttService.stop();
    relay.UpdateServerState(false);
    out << "stopped\n";
    return kExitOk;
}

} // namespace cli
