// Bytes from a router panel or app: cut into blocks in pieces as the network delivers them, each
// block read as a request against a shape. Pieces must not change the blocks; a request that is
// accepted, formatted again and read back must come back the same.
#include "fuzzinput.h"
#include "router/videohubprotocol.h"

// How the checks print what differs.
namespace router {
QDebug operator<<(QDebug d, const Block &b) {
    return d << b.header << b.lines << b.overlong;
}
QDebug operator<<(QDebug d, const RouterRequest::Route &r) {
    return d << r.output << r.input;
}
QDebug operator<<(QDebug d, const RouterRequest::Label &l) {
    return d << l.port << l.text;
}
} // namespace router

using router::Block;
using router::BlockReader;
using router::RouterRequest;
using router::RouterShape;

namespace {

Block readOne(const QByteArray &bytes) {
    BlockReader reader;
    const QList<Block> blocks = reader.feed(bytes);
    FUZZ_EQUAL(blocks.size(), qsizetype(1));
    FUZZ_EQUAL(reader.pendingBytes(), qsizetype(0));
    return blocks.first();
}

void checkRequest(const Block &block, const RouterShape &shape) {
    const RouterRequest request = router::ParseRequest(block, shape);
    using Kind = RouterRequest::Kind;
    if (request.kind != Kind::Malformed)
        FUZZ_CHECK(!block.overlong);
    switch (request.kind) {
    case Kind::Routing: {
        for (const RouterRequest::Route &r : request.routes) {
            FUZZ_CHECK(r.output >= 0 && r.output < shape.outputs);
            FUZZ_CHECK(r.input >= 0 && r.input < shape.inputs);
        }
        const RouterRequest again =
            router::ParseRequest(readOne(router::FormatRouting(request.routes)), shape);
        FUZZ_CHECK(again.kind == Kind::Routing);
        FUZZ_EQUAL(again.routes, request.routes);
        break;
    }
    case Kind::InputLabels:
    case Kind::OutputLabels: {
        const bool inputs = request.kind == Kind::InputLabels;
        for (const RouterRequest::Label &l : request.labels) {
            FUZZ_CHECK(l.port >= 0 && l.port < (inputs ? shape.inputs : shape.outputs));
            FUZZ_EQUAL(router::CleanLabel(l.text), l.text);
        }
        const QByteArray formatted = router::FormatLabels(
            inputs ? router::kInputLabelsHeader : router::kOutputLabelsHeader, request.labels);
        // Every label goes out on a line of its own, whatever it holds.
        FUZZ_EQUAL(formatted.count('\n'), qsizetype(request.labels.size() + 2));
        const Block back = readOne(formatted);
        if (!back.overlong) {
            const RouterRequest again = router::ParseRequest(back, shape);
            FUZZ_CHECK(again.kind == request.kind);
            FUZZ_EQUAL(again.labels, request.labels);
        }
        break;
    }
    case Kind::Locks:
        for (const RouterRequest::Lock &l : request.locks)
            FUZZ_CHECK(l.output >= 0 && l.output < shape.outputs);
        break;
    case Kind::Query:
        FUZZ_CHECK(block.lines.isEmpty());
        FUZZ_EQUAL(request.header, block.header);
        break;
    case Kind::Ping:
    case Kind::Malformed:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    RouterShape shape;
    shape.inputs = int(in.range(0, 300));
    shape.outputs = int(in.range(0, 300));
    BlockReader pieces;
    QByteArray stream;
    QList<Block> blocks;
    while (!in.atEnd()) {
        // A piece is either a short run of bytes or one byte repeated, to reach the bounds.
        QByteArray piece = in.bytes();
        if (in.flag() && !piece.isEmpty())
            piece = QByteArray(int(in.range(1, 5000)), piece.at(0));
        stream += piece;
        blocks += pieces.feed(piece);
        FUZZ_CHECK(pieces.pendingBytes() <= BlockReader::kMaxLine);
    }
    BlockReader whole;
    FUZZ_EQUAL(whole.feed(stream), blocks);
    for (const Block &block : blocks) {
        FUZZ_CHECK(block.lines.size() <= BlockReader::kMaxLines);
        for (const QString &line : block.lines)
            FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
        checkRequest(block, shape);
    }
    return 0;
}
