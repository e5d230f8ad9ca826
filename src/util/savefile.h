#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace util {

/// Writes `bytes` to the file `path` in one piece: a temporary file beside it replaces the file
/// only when everything was written, so an interrupted save leaves the previous contents. Where
/// the folder allows no new file but the file itself may be written (a writable file in a
/// read-only folder), the bytes are written directly into the file instead. `beforeReplace`, when
/// given, runs once the bytes are written and before they take the file's place; returning false
/// abandons the save there. Returns an empty text on success, otherwise the reason it failed.
QString SaveFileContents(const QString &path, const QByteArray &bytes,
                         const std::function<bool()> &beforeReplace = {});

} // namespace util
