#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The router control protocol of button panels and router apps (the Videohub Ethernet Protocol):
// plain text over TCP, UTF-8, blocks of lines that begin with a header ending in ':' and end with
// a blank line; ports count from 0. Pure functions over plain values: the router server feeds
// received bytes to a BlockReader, turns each block into a RouterRequest and sends what the
// formatters return.
//
// Our inputs are numbered 1..InPorts with 0 meaning "no input" (the output is switched off).
// Protocol input i < InPorts is our input i + 1; one more protocol input, InPorts, labelled "Off",
// stands for our input 0, so clients show a switched-off output and can switch one off. Protocol
// output o is our output o + 1. An output that takes an input beyond InPorts has no routing line.
namespace router {

inline constexpr char kPreambleHeader[] = "PROTOCOL PREAMBLE:";
inline constexpr char kDeviceHeader[] = "VIDEOHUB DEVICE:";
inline constexpr char kInputLabelsHeader[] = "INPUT LABELS:";
inline constexpr char kOutputLabelsHeader[] = "OUTPUT LABELS:";
inline constexpr char kLocksHeader[] = "VIDEO OUTPUT LOCKS:";
inline constexpr char kRoutingHeader[] = "VIDEO OUTPUT ROUTING:";
inline constexpr char kConfigurationHeader[] = "CONFIGURATION:";
inline constexpr char kEndPreludeHeader[] = "END PRELUDE:";
inline constexpr char kPingHeader[] = "PING:";
inline constexpr char kProtocolVersion[] = "2.8";

/// One block as received: the header line (with its ':') and the lines up to the blank line.
struct Block {
    QString header;
    QStringList lines;
    /// A line was longer than the reader's bound or the block had too many lines: the block
    /// is answered with NAK whatever its header.
    bool overlong = false;

    bool operator==(const Block &other) const = default;
};

/// Cuts a byte stream into blocks. Lines end at LF (a CR before it is dropped); blank lines
/// between blocks are skipped. Bounded: a line beyond kMaxLine bytes or a block beyond kMaxLines
/// lines marks the block overlong and the excess is discarded, so the buffer never holds more
/// than one line's bound.
class BlockReader {
public:
    static constexpr int kMaxLine = 1024;
    static constexpr int kMaxLines = 1024;

    /// Takes bytes; returns the blocks they complete, in order.
    QList<Block> feed(const QByteArray &bytes);
    /// Bytes held for an unfinished line.
    qsizetype pendingBytes() const { return m_line.size(); }

private:
    void endLine(QList<Block> &out);

    QByteArray m_line;
    bool m_lineTooLong = false;
    Block m_block;
    bool m_inBlock = false;
};

/// Lock state of an output as one client sees it: 'U' unlocked, 'O' locked by this client,
/// 'L' locked by someone else.
enum class LockView : char { Unlocked = 'U', Owned = 'O', Locked = 'L' };

/// A lock request line: 'O' lock, 'U' unlock, 'F' force unlock.
enum class LockAction : char { Lock = 'O', Unlock = 'U', Force = 'F' };

/// What a client asked for with one block.
struct RouterRequest {
    enum class Kind {
        Malformed,    // NAK
        Ping,         // ACK
        Query,        // ACK, then the whole block of `header`
        Routing,      // route output -> input for each pair
        InputLabels,  // rename inputs
        OutputLabels, // rename outputs
        Locks,        // lock, unlock or force each output
    };
    struct Route {
        int output = 0; // protocol numbering
        int input = 0;
        bool operator==(const Route &other) const = default;
    };
    struct Label {
        int port = 0;
        QString text;
        bool operator==(const Label &other) const = default;
    };
    struct Lock {
        int output = 0;
        LockAction action = LockAction::Lock;
        bool operator==(const Lock &other) const = default;
    };

    Kind kind = Kind::Malformed;
    QString header; // for Query
    QList<Route> routes;
    QList<Label> labels;
    QList<Lock> locks;
};

/// The label of the protocol input that stands for our input 0.
inline constexpr char kOffInputLabel[] = "Off";

/// Port counts in protocol terms: inputs 0..inputs-1, outputs 0..outputs-1, and the protocol
/// input that stands for "no input" (routable, not renamable; -1: none).
struct RouterShape {
    int inputs = 0;
    int outputs = 0;
    int offInput = -1;
};

/// The protocol's shape of a switcher with `inPorts` inputs and `outPorts` outputs: its inputs
/// and the Off input after them.
inline RouterShape ShapeOf(int inPorts, int outPorts) {
    return {inPorts + 1, outPorts, inPorts};
}

/// Reads one block against the shape: an empty block of a known header is a query; routing,
/// label and lock blocks need every line well formed and in range, else the block is malformed
/// (a label for the Off input too). Blanks and tabs around and between a line's fields are
/// allowed; a label is the rest of its line after the index and the blanks that follow it,
/// cleaned (CleanLabel) and without blanks at either end.
RouterRequest ParseRequest(const Block &block, const RouterShape &shape);

/// The device block's values.
struct DeviceInfo {
    QString modelName;
    QString friendlyName;
    QString uniqueId;
    int videoInputs = 0;
    int videoOutputs = 0;
};

QByteArray FormatAck();
QByteArray FormatNak();
QByteArray FormatPreamble();
QByteArray FormatDevice(const DeviceInfo &info);
/// A label block: one "index text" line for each (index, text); `header` is kInputLabelsHeader
/// or kOutputLabelsHeader.
QByteArray FormatLabels(const char *header, const QList<RouterRequest::Label> &labels);
/// A lock block: one "output state" line per pair.
QByteArray FormatLocks(const QList<QPair<int, LockView>> &locks);
/// A routing block: one "output input" line per pair.
QByteArray FormatRouting(const QList<RouterRequest::Route> &routes);
QByteArray FormatConfiguration(bool takeMode);
QByteArray FormatEndPrelude();

/// A label cleaned for one protocol line: line breaks and other control characters become
/// blanks.
QString CleanLabel(const QString &text);

/// A fresh unique ID: 12 upper-case hexadecimal digits from the system's random source.
QString NewUniqueId();

/// Our routing value in protocol terms: the protocol input (`inPorts`, the Off input, for input
/// 0), or nullopt for an input beyond `inPorts`.
std::optional<int> ProtocolInput(int routedInput, int inPorts);
/// Our input for protocol input `protocolInput` (0..inPorts): 0 for the Off input.
int OurInput(int protocolInput, int inPorts);

} // namespace router
