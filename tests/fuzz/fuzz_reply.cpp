// Bytes from the switcher: cut into chunks by the receive chunker (pieces as the line delivers
// them, silences where the input says), each chunk read as a reply and applied to the model.
#include "fuzzinput.h"
#include "protocol/matrixmodel.h"
#include "protocol/receivechunker.h"
#include "protocol/replyparser.h"
#include "util/encoding.h"
#include "util/error.h"

using protocol::ParsedReply;
using protocol::ReceiveChunker;

namespace {

void checkReply(const QByteArray &chunk, protocol::MatrixModel &model) {
    const ParsedReply reply = protocol::ParseReply(chunk);
    const qsizetype zero = chunk.indexOf('\0');
    FUZZ_EQUAL(reply.text, util::FromWireBytes(zero < 0 ? chunk : chunk.left(zero)));
    FUZZ_CHECK(reply.values.size() <= protocol::MatrixModel::kRouteSize);
    FUZZ_CHECK(reply.values.size() <= reply.count);
    if (reply.kind != ParsedReply::Kind::Other) {
        FUZZ_CHECK(reply.address >= QLatin1Char('A') && reply.address <= QLatin1Char('Z'));
        FUZZ_EQUAL(reply.text.at(0), reply.address);
    }
    if (reply.kind == ParsedReply::Kind::Model)
        FUZZ_CHECK(reply.model.size() <= 16);
    try {
        protocol::ApplyReply(reply, model);
    } catch (const util::Error &) {
        // a designation that is not a number: reported by the caller, the model stays usable
    }
    for (qint32 count : {model.inPorts(), model.outPorts()})
        FUZZ_CHECK(count == 1 || (count >= 2 && count <= 128));
    if (reply.kind == ParsedReply::Kind::Status) {
        // One number per output; with at most 128 the audio plane right after gets a copy.
        const bool copied = reply.count <= 128;
        for (int i = 0; i < reply.values.size(); ++i) {
            FUZZ_EQUAL(model.route(i + 1), quint8(reply.values.at(i)));
            if (copied)
                FUZZ_EQUAL(model.route(reply.count + i + 1), quint8(reply.values.at(i)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ReceiveChunker chunker;
    protocol::MatrixModel model;
    QByteArray stream;  // every byte fed
    QByteArray chunked; // every byte of every chunk handed out
    while (!in.atEnd()) {
        const QByteArray piece = in.bytes();
        stream += piece;
        const QList<QByteArray> full = chunker.feed(piece);
        for (const QByteArray &chunk : full) {
            FUZZ_EQUAL(chunk.size(), qsizetype(ReceiveChunker::kMaxChunk));
            chunked += chunk;
            checkReply(chunk, model);
        }
        if (in.flag()) { // the line falls silent
            const QByteArray chunk = chunker.flush();
            FUZZ_CHECK(!chunker.hasPending());
            FUZZ_CHECK(chunk.size() <= ReceiveChunker::kMaxChunk);
            chunked += chunk;
            if (!chunk.isEmpty())
                checkReply(chunk, model);
        }
    }
    chunked += chunker.flush();
    FUZZ_EQUAL(chunked, stream); // no byte lost, doubled or reordered
    return 0;
}
