#include "cli.h"

#include "presets/presettable.h"
#include "protocol/dispatcher.h"
#include "router/routersettings.h"
#include "session/matrixsession.h"
#include "settings/valuestore.h"
#include "util/error.h"
#include "util/portnames.h"
#include "web/accesscode.h"
#include "web/webconfig.h"
#include "web/webremote.h"

#include <QFile>

namespace cli {

// web-code: reads the web remote's access code from the first line of standard input (so it
// never shows in the process list or the shell history) and stores only its hash.
int RunWeb(Context &ctx, const QStringList &) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        ctx.err << "matrixctl: cannot read standard input\n";
        return kExitFailure;
    }
    const QString code = QString::fromUtf8(in.readLine()).trimmed();
    if (web::IsShortAccessCode(code)) {
        ctx.err << "matrixctl: the access code needs at least " << web::kMinAccessCodeLength
                << " characters\n";
        // A shorter code set before still works: say why it should go too.
        ctx.err << "matrixctl: " << web::ShortAccessCodeAdvice() << "\n";
        return kExitUsage;
    }
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    web::WebConfig config = web::LoadWebConfig(*store);
    config.codeHash = web::HashAccessCode(code);
    web::SaveWebConfig(*store, config);
    ctx.out << "web remote access code stored (as a salted hash)\n";
    return kExitOk;
}

} // namespace cli

namespace cli {

bool StartWebRemote(Context &ctx, session::MatrixSession &session, const WebServeOptions &opt,
                    web::WebRemote &remote, presets::PresetTable &table) {
    const std::unique_ptr<settings::ValueStore> store = settings::CreateUserStore();
    const web::WebConfig config = web::LoadWebConfig(*store);

    // The same files the window reads at start: port names and the default preset file.
    QStringList inNames;
    QStringList outNames;
    util::LoadPortNames(inNames, util::kInPortNameFile);
    util::LoadPortNames(outNames, util::kOutPortNameFile);
    remote.setPortNames(inNames, outNames);
    const QString presetFile =
        opt.presetFile.isEmpty() ? QStringLiteral("VuduDoro.ZQM") : opt.presetFile;
    try {
        table.LoadPresetFile(presetFile);
    } catch (const util::Error &e) {
        ctx.err << "matrixctl: " << e.message() << "\n";
    }
    remote.setPresetTable(&table);
    remote.setOutputLocks(&session.locks());
    remote.setConnectionKind(QStringLiteral("serial"));

    web::WebRemoteOptions options;
    options.address = opt.address;
    options.port = opt.port;
    options.codeHash = config.codeHash;
    options.readOnlyWithoutCode = config.readOnlyWithoutCode;
    // As the window: --allow, else the shared list, else the web remote's own stored list.
    const QString shared = router::SharedAllowList::load(*store);
    options.allowList = opt.allowSet ? opt.allowList : shared.isEmpty() ? config.allowList : shared;
    if (!remote.start(options)) {
        ctx.err << "matrixctl: " << remote.errorString() << "\n";
        if (config.codeHash.isEmpty())
            ctx.err << "matrixctl: set one with: matrixctl web-code\n";
        return false;
    }
    ctx.out << "web remote on http://" << opt.address.toString() << ":" << remote.serverPort()
            << "/\n";
    ctx.out.flush();
    return true;
}

} // namespace cli
