#include "logfiles.h"

#include "util/encoding.h"
#include "util/error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ui {

QString LogFolder(const QString &appDir, const QString &userDataDir) {
    const QFileInfo info(appDir);
    if (!appDir.isEmpty() && info.isDir() && info.isWritable())
        return appDir;
    QDir().mkpath(userDataDir);
    QString dir = userDataDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void WriteLogFile(const QString &path, const QStringList &lines) {
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += util::ToAnsi(line);
        bytes += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw util::Error(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

} // namespace ui
