/*
 * Turns an audit event into the fields and datagram of the journal's native protocol. MESSAGE
 * repeats the who, what and result texts that auditevent.cpp builds, and the priority is 6
 * (informational) for sent events and 4 (warning) otherwise. JournalDatagram frames each field so
 * that values holding line breaks reach the journal intact.
 */
#include "auditjournal.h"

#include <QtEndian>

namespace protocol {

QList<QByteArray> AuditJournalFields(const AuditEvent &event) {
    const auto joined = [](const QList<int> &values) {
        QByteArrayList parts;
        for (int v : values)
            parts << QByteArray::number(v);
        return parts.join(' ');
    };
    QList<QByteArray> fields;
    fields << "MESSAGE=" + (AuditWho(event) + QStringLiteral(": ") + AuditWhat(event) +
                            QStringLiteral(": ") + AuditResultText(event))
                               .toUtf8();
    fields << QByteArray(event.result == AuditResult::Sent ? "PRIORITY=6" : "PRIORITY=4");
    fields << QByteArray("SYSLOG_IDENTIFIER=vududoro-audit");
    fields << "VUDUDORO_ACTION=" + AuditActionName(event.action).toUtf8();
    fields << "VUDUDORO_ORIGIN=" + AuditOriginName(event.origin).toUtf8();
    fields << "VUDUDORO_RESULT=" + AuditResultName(event.result).toUtf8();
    // Empty text fields are left out, matching the JSON line; outputs, inputs and row use their
    // own empty checks because they are not strings.
    const auto add = [&fields](const char *key, const QString &value) {
        if (!value.isEmpty())
            fields << QByteArray(key) + '=' + value.toUtf8();
    };
    if (!event.outputs.isEmpty())
        fields << "VUDUDORO_OUTPUTS=" + joined(event.outputs);
    if (!event.inputs.isEmpty())
        fields << "VUDUDORO_INPUTS=" + joined(event.inputs);
    add("VUDUDORO_COMMAND", event.command);
    add("VUDUDORO_PRESET", event.preset);
    if (event.row != 0)
        fields << "VUDUDORO_ROW=" + QByteArray::number(event.row);
    add("VUDUDORO_PEER", event.peer);
    add("VUDUDORO_SESSION", event.session);
    add("VUDUDORO_FILE", event.file);
    add("VUDUDORO_REASON", event.reason);
    return fields;
}

// A value without '\n' goes on one line. A value such as "a\nb" is written as the key and '\n',
// then its length 3 as eight little-endian bytes (03 00 00 00 00 00 00 00), then "a\nb" and a
// final '\n'.
QByteArray JournalDatagram(const QList<QByteArray> &fields) {
    QByteArray datagram;
    for (const QByteArray &field : fields) {
        const qsizetype eq = field.indexOf('=');
        const QByteArray value = field.mid(eq + 1);
        if (!value.contains('\n')) {
            datagram += field + '\n';
            continue;
        }
        datagram += field.left(eq) + '\n';
        char size[8];
        qToLittleEndian<quint64>(quint64(value.size()), size);
        datagram += QByteArray(size, 8) + value + '\n';
    }
    return datagram;
}

// Only the variable's presence is checked, not its value.
bool UnderJournal() {
    return qEnvironmentVariableIsSet("JOURNAL_STREAM");
}

} // namespace protocol
