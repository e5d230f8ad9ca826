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
    void noteSent(const QString &line) override { notes.append(line); }
    /// The switcher's port counts as a session's sink knows them; 0: no model known.
    bool portCounts(int *in, int *out) const override {
        *in = inPorts;
        *out = outPorts;
        return inPorts > 0 && outPorts > 0;
    }

    /// Each command as one line: "H " and the hex dump for hex-flagged commands, "T " and the
    /// text otherwise.
    QStringList lines() const;

    QList<Sent> sent;
    QStringList notes;
    int inPorts = 0;
    int outPorts = 0;
};
