#pragma once

#include <QString>

namespace protocol {

/// The one exit of every command: SendCommand logs, decodes escapes (hex flag clear) or logs a hex
/// dump (hex flag set), converts to bytes and hands them to the active transport.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual void SendCommand(const QString &text, bool hexFlag) = 0;
};

} // namespace protocol
