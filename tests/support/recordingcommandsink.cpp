/*
 * Renders the recorded commands one per line, marked "H " or "T ", for comparisons.
 */
#include "recordingcommandsink.h"

#include "util/textutil.h"

QStringList RecordingCommandSink::lines() const {
    QStringList out;
    for (const Sent &s : sent)
        out.append(s.hexFlag ? QStringLiteral("H ") + util::HexDump(s.text)
                             : QStringLiteral("T ") + s.text);
    return out;
}
