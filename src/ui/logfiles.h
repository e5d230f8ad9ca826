#pragma once

#include <QString>
#include <QStringList>

namespace ui {

/// The folder of the traffic logs: `appDir` when the program may write there, otherwise the
/// per-user data folder (created when missing), so a read-only program folder never stops the
/// window from closing.
QString LogFolder(const QString &appDir, const QString &userDataDir);

/// Writes `lines` to `path` in one piece (a temporary file renamed over the old one): each line
/// followed by CR LF, in the locale's character set, no byte-order mark. Throws util::Error when
/// the file cannot be written; an existing file is then left as it was.
void WriteLogFile(const QString &path, const QStringList &lines);

} // namespace ui
