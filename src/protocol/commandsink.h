#pragma once

#include "auditevent.h"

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
    /// Who sends the commands from now until the matching popAuditSource(): the origin fields
    /// of `source` (origin, peer, session, file, row, preset) and its action, for the audit
    /// trail. Sources nest; the innermost one counts. A sink without a trail ignores them.
    virtual void pushAuditSource(const AuditEvent &source) { (void)source; }
    virtual void popAuditSource() {}
    /// Records an action that sends nothing of itself or was refused before anything was sent
    /// (a lock, an unlock, a switch refused for a locked output or a link that is down).
    virtual void audit(const AuditEvent &event) { (void)event; }
};

/// Names the source of the commands sent while it lives (see CommandSink::pushAuditSource).
class AuditScope {
public:
    AuditScope(CommandSink &sink, const AuditEvent &source) : m_sink(sink) {
        m_sink.pushAuditSource(source);
    }
    ~AuditScope() { m_sink.popAuditSource(); }
    AuditScope(const AuditScope &) = delete;
    AuditScope &operator=(const AuditScope &) = delete;

private:
    CommandSink &m_sink;
};

} // namespace protocol
