#pragma once

#include "commandeffects.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

namespace protocol {

class MatrixModel;

/// One received chunk read as the switcher's reply.
struct ParsedReply {
    enum class Kind { Other, Status, Model };
    Kind kind = Kind::Other;
    /// The chunk up to its first zero byte, as text (LastReply and the received-log line).
    QString text;
    /// The device address of a status or model reply.
    QChar address;
    /// Status reply: the numbers in order, low eight bits each, at most 1024 of them.
    QByteArray values;
    /// Status reply: how many numbers the reply carried (may exceed values.size()).
    int count = 0;
    /// Model reply: the designation (characters 3 to 18, a leading control character dropped).
    QString model;
};

/// Reads one chunk: the text up to the first zero byte; 'X:' followed by a digit or by 't' and a
/// digit is a status reply, 'X:' followed by anything else a model reply (X an upper-case letter).
ParsedReply ParseReply(const QByteArray &bytes);

/// Cuts a chunk that holds several replies of the switcher one after another (queries sent in
/// quick succession are answered without the pause that would end a chunk): a new reply starts
/// wherever the chunk's own beginning, its address letter and ':', occurs again. A chunk that
/// does not begin like a reply is returned whole.
QList<QByteArray> SplitReplies(const QByteArray &chunk);

/// Applies a status or model reply to the model: sets the device address, then fills the
/// routing state and announces it, or applies the model designation. Throws util::Error when
/// the designation cannot be parsed (the address and model text are set by then). Does not
/// touch the last reply or the log.
///
/// `since`: routes written to the switcher after the query this reply answers; the switcher
/// made them after answering, so they are laid over the reply before the state is announced.
void ApplyReply(const ParsedReply &reply, MatrixModel &model,
                const QList<RouteEffect> &since = {});

} // namespace protocol
