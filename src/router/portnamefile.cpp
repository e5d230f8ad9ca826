/*
 * Reads and rewrites port-name files as raw contents. Lines are decoded and split, and comment
 * lines beginning with "//" are skipped when name lines are counted. The filler functions give the
 * text that stands for an unnamed line. WithPortName edits one name line in memory, and
 * WritePortNames chains it over every requested name, then writes the file once through QSaveFile,
 * and only when the bytes changed.
 */
#include "portnamefile.h"

#include "util/encoding.h"

#include <QFile>
#include <QSaveFile>

namespace router {

static bool isComment(const QString &line) {
    return line.startsWith(QLatin1String("//"));
}

QString InputFiller(int line) {
    return QString::number(line);
}

QString OutputFiller(int line) {
    return QString::number(line + 1);
}

std::optional<QString> NameOnLine(const QStringList &names, int line, QString (*filler)(int line)) {
    if (line < 0 || line >= names.size() || names.at(line) == filler(line))
        return std::nullopt;
    return names.at(line);
}

QStringList PortNameLines(const QByteArray &bytes) {
    QStringList lines = util::SplitLines(util::DecodeTextFile(bytes));
    lines.removeIf(isComment);
    return lines;
}

QByteArray WithPortName(const QByteArray &bytes, int index, const QString &name,
                        QString (*filler)(int index)) {
    QStringList lines = util::SplitLines(util::DecodeTextFile(bytes));
    // seen counts the name lines passed, so when index is past the end it ends up holding the
    // number of name lines.
    int seen = 0;
    bool replaced = false;
    for (QString &line : lines) {
        if (isComment(line))
            continue;
        if (seen == index) {
            line = name;
            replaced = true;
            break;
        }
        ++seen;
    }
    // Example with OutputFiller: lines "//c" and "A" with index 3 leave seen at 1, so fillers "2"
    // and "3" are appended, then the name, which becomes the fourth name line.
    if (!replaced) {
        for (int k = seen; k < index; ++k)
            lines.append(filler(k));
        lines.append(name);
    }
    // The second pattern matches CR LF in two-byte little-endian text, so such a file also keeps
    // CR LF after being rewritten as UTF-8.
    const QString eol = bytes.contains("\r\n") || bytes.contains(QByteArray("\r\0\n\0", 4))
                            ? QStringLiteral("\r\n")
                            : QStringLiteral("\n");
    return QByteArray("\xEF\xBB\xBF") + (lines.join(eol) + eol).toUtf8();
}

QStringList ReadPortNameFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PortNameLines(file.readAll());
}

bool WritePortNames(const QString &path, const QList<QPair<int, QString>> &names,
                    QString (*filler)(int index)) {
    QByteArray bytes;
    {
        QFile file(path);
        if (file.exists()) {
            // An existing file that cannot be read gives false, so it is not overwritten with the
            // new names alone.
            if (!file.open(QIODevice::ReadOnly))
                return false;
            bytes = file.readAll();
        }
    }
    QByteArray updated = bytes;
    for (const auto &[index, name] : names)
        updated = WithPortName(updated, index, name, filler);
    if (updated == bytes)
        return true; // the name stands already: no write (and no wait for the disk)
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(updated);
    return out.commit();
}

} // namespace router
