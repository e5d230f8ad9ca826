#include "cli.h"

#include "settings/valuestore.h"
#include "web/accesscode.h"
#include "web/webconfig.h"

#include <QFile>

namespace cli {

// web-code: reads the web remote's access code from the first line of standard input (so it
// never shows in the process list or the shell history) and stores only its hash.
int RunWeb(Context &ctx, const QStringList &args) {
    if (args.size() != 1) {
        ctx.err << "matrixctl: web-code takes no arguments (the code is read from standard "
                   "input)\n";
        return kExitUsage;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        ctx.err << "matrixctl: cannot read standard input\n";
        return kExitFailure;
    }
    const QString code = QString::fromUtf8(in.readLine()).trimmed();
    if (code.size() < web::kMinAccessCodeLength) {
        ctx.err << "matrixctl: the access code needs at least " << web::kMinAccessCodeLength
                << " characters\n";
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
