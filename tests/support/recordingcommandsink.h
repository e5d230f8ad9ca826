#pragma once

#include "protocol/commandsink.h"

#include <QList>
#include <QString>
#include <QStringList>

/// A CommandSink that keeps every command handed to it, in order.
class RecordingCommandSink : public protocol::CommandSink {
public:
    struct Sent {
        QString text;
        bool hexFlag = false;
    };

    void SendCommand(const QString &text, bool hexFlag) override { sent.append({text, hexFlag}); }

    /// Each command as one line: "H " and the hex dump for hex-flagged commands, "T " and the
    /// text otherwise.
    QStringList lines() const;

    QList<Sent> sent;
};
