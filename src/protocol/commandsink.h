#pragma once

#include <QString>

namespace protocol {

/// The one exit of every command: SendCommand logs, decodes escapes (hex flag clear) or logs a hex
/// dump (hex flag set), converts to bytes and hands them to the active transport.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual void SendCommand(const QString &text, bool hexFlag) = 0;
    /// Whether output `output` is locked against switching (no output is, unless the sink
    /// knows the locks).
    virtual bool isOutputLocked(int output) const {
        (void)output;
        return false;
    }
    /// Adds a line to the sent log without sending anything (a sink without a log drops it).
    virtual void noteSent(const QString &line) { (void)line; }
    /// The switcher's port counts, when the sink knows its model: presets are checked against
    /// them before anything is sent. False: the sink knows no model and nothing is checked.
    virtual bool portCounts(int *inPorts, int *outPorts) const {
        (void)inPorts;
        (void)outPorts;
        return false;
    }
};

} // namespace protocol
