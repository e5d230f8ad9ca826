#include "savefile.h"

#include <QSaveFile>

namespace util {

QString SaveFileContents(const QString &path, const QByteArray &bytes,
                         const std::function<bool()> &beforeReplace) {
    QSaveFile file(path);
    // Qt writes in place only when the temporary file is refused for lack of permission.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (beforeReplace && !beforeReplace()) {
        file.cancelWriting();
        return QStringLiteral("the save was abandoned");
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace util
