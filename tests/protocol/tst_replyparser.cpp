/*
 * Checks how raw chunks from the matrix device are parsed into ParsedReply values and how
 * ApplyReply writes them into a MatrixModel. Table-driven rows pass a chunk to ParseReply and
 * compare its kind, kept text, address, decoded numbers, count and model name. Other cases apply
 * replies to a model and watch its signals with QSignalSpy. The session cases build a
 * MatrixSession over fake serial and TCP ports, feed chunks through the fake serial port, and
 * check the received log, the model and the errorRaised signal. Each case starts from a fresh
 * model or session, so no state passes between cases.
 */
#include "protocol/matrixmodel.h"
#include "protocol/replyparser.h"
#include "session/matrixsession.h"
#include "settings/systemdata.h"
#include "support/fakeserialport.h"
#include "support/faketcpclient.h"
#include "util/error.h"

#include <QSignalSpy>
#include <QTest>

using protocol::MatrixModel;
using protocol::ParsedReply;
using protocol::ParseReply;

// Registers the reply kind with the meta-type system, which QTest needs before the enum can be a
// data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ParsedReply::Kind)

class TestReplyParser : public QObject {
    Q_OBJECT
private slots:
    void chunksAreClassifiedAndCut_data();
    void chunksAreClassifiedAndCut();
    void statusReplyFillsRouteStateWithCopy_data();
    void statusReplyFillsRouteStateWithCopy();
    void statusReplyNeverWritesBeyondTheRouteState();
    void modelReplyAppliesTheModel();
    void unreadableModelSetsAddressAndTextThenThrows();
    void otherTextChangesNothing();
    void sessionLogsEveryChunkAndReportsUnreadableModels();
    void repliesMergedInOneChunkAreReadOneByOne_data();
    void repliesMergedInOneChunkAreReadOneByOne();
};

// Turns the stored bytes into unsigned numbers, so a value from 128 to 255 compares as that number
// rather than as a negative char; for example, byte 0xC8 gives 200.
static QList<int> valuesOf(const ParsedReply &r) {
    QList<int> out;
    for (char c : r.values)
        out << static_cast<quint8>(c);
    return out;
}

// Each row gives the expected kind, the text kept, the address (empty when none is taken), the
// decoded numbers and the model name (null when the reply is not a model).
void TestReplyParser::chunksAreClassifiedAndCut_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<ParsedReply::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("model");

    using K = ParsedReply::Kind;
    // Two-digit groups: "01020003" splits into 01, 02, 00 and 03.
    QTest::newRow("two digits") << QByteArray("A:01020003") << K::Status << "A:01020003"
                                << "A" << QList<int>{1, 2, 0, 3} << QString();
    // A 't' after the colon switches to three-digit groups, so "001002003004" yields 1, 2, 3 and
    // 4.
    QTest::newRow("three digits") << QByteArray("B:t001002003004") << K::Status << "B:t001002003004"
                                  << "B" << QList<int>{1, 2, 3, 4} << QString();
    // Blanks, commas, dashes and the line end are expected to be skipped between numbers, yet
    // still kept in the text.
    QTest::newRow("separators and line end")
        << QByteArray("A:01 02,00-03\r\n") << K::Status << "A:01 02,00-03\r\n"
        << "A" << QList<int>{1, 2, 0, 3} << QString();
    // With an odd digit count the last group is short: "012" yields 01 and then the lone 2.
    QTest::newRow("short last number") << QByteArray("A:012") << K::Status << "A:012"
                                       << "A" << QList<int>{1, 2} << QString();
    // A three-digit number above 255 keeps only its low eight bits: 300 - 256 = 44.
    QTest::newRow("low eight bits") << QByteArray("A:t300") << K::Status << "A:t300"
                                    << "A" << QList<int>{44} << QString();
    // Only an upper-case letter before the colon counts as an address; these two rows are Other
    // and leave address and values empty.
    QTest::newRow("symbol address") << QByteArray("*:0102") << K::Other << "*:0102"
                                    << "" << QList<int>{} << QString();
    QTest::newRow("lower-case address") << QByteArray("a:0102") << K::Other << "a:0102"
                                        << "" << QList<int>{} << QString();
    QTest::newRow("model") << QByteArray("A:VGA-8x4") << K::Model << "A:VGA-8x4"
                           << "A" << QList<int>{} << "VGA-8x4";
    // The control character after the colon is expected to be left out of the model name but kept
    // in the text.
    QTest::newRow("model, control character dropped") << QByteArray("A:\x02"
                                                                    "AV-16x16")
                                                      << K::Model
                                                      << "A:\x02"
                                                         "AV-16x16"
                                                      << "A" << QList<int>{} << "AV-16x16";
    // Byte 8 is the exception named in the row: it stays in the model name.
    QTest::newRow("model, character 8 kept") << QByteArray("A:\x08"
                                                           "AV")
                                             << K::Model
                                             << "A:\x08"
                                                "AV"
                                             << "A" << QList<int>{}
                                             << "\x08"
                                                "AV";
    // These two rows show that text after the colon is a model unless it starts with a digit or
    // with 't' followed by a digit; a leading blank is kept in the model.
    QTest::newRow("t without digit is a model") << QByteArray("A:test") << K::Model << "A:test"
                                                << "A" << QList<int>{} << "test";
    QTest::newRow("blank after colon is a model") << QByteArray("A: 0102") << K::Model << "A: 0102"
                                                  << "A" << QList<int>{} << " 0102";
    // The model name keeps its first sixteen characters, A to P, while the text keeps all twenty.
    QTest::newRow("model cut to sixteen")
        << QByteArray("A:ABCDEFGHIJKLMNOPQRST") << K::Model << "A:ABCDEFGHIJKLMNOPQRST"
        << "A" << QList<int>{} << "ABCDEFGHIJKLMNOP";
    // The explicit length 7 puts a zero byte inside the chunk; parsing is expected to stop there,
    // so both text and numbers see only "A:01".
    QTest::newRow("zero byte ends the text") << QByteArray("A:01\0"
                                                           "02",
                                                           7)
                                             << K::Status << "A:01"
                                             << "A" << QList<int>{1} << QString();
    // Fewer than three characters, or nothing after the colon, gives Other.
    QTest::newRow("two characters") << QByteArray("AB") << K::Other << "AB"
                                    << "" << QList<int>{} << QString();
    QTest::newRow("colon only") << QByteArray("A:") << K::Other << "A:"
                                << "" << QList<int>{} << QString();
    QTest::newRow("empty") << QByteArray() << K::Other << ""
                           << "" << QList<int>{} << QString();
    // Bytes above 127 are expected to be taken one character each by value, as Latin-1, in both
    // text and model.
    QTest::newRow("high bytes by value")
        << QByteArray("Z:\xd7\xe9") << K::Model << QString::fromLatin1("Z:\xd7\xe9") << "Z"
        << QList<int>{} << QString::fromLatin1("\xd7\xe9");
}

void TestReplyParser::chunksAreClassifiedAndCut() {
    QFETCH(QByteArray, chunk);
    QFETCH(ParsedReply::Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QList<int>, values);
    QFETCH(QString, model);
    const ParsedReply r = ParseReply(chunk);
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.text, text);
    // A null address is mapped to a null QString; QString compares null and empty as equal, so the
    // "" column matches either one.
    QCOMPARE(r.address.isNull() ? QString() : QString(r.address), address);
    QCOMPARE(valuesOf(r), values);
    // count equals the number of decoded values here because every row stays below the storage
    // limit; the large case further down separates the two.
    QCOMPARE(r.count, values.size());
    QCOMPARE(r.model, model);
}

// With four outputs, starting from a routing state where position p holds 200 + p.
void TestReplyParser::statusReplyFillsRouteStateWithCopy_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QList<int>>("positions1to10");

    // Four outputs make four numbers one plane: they fill positions 1 to 4, the same four are
    // copied into 5 to 8, and 9 and 10 keep 209 and 210.
    QTest::newRow("one number per output, audio gets a copy")
        << QByteArray("A:01020003") << QList<int>{1, 2, 0, 3, 1, 2, 0, 3, 209, 210};
    // Eight numbers fill both planes in 1 to 8, and the copy starts right after at 9, so 9 and 10
    // hold 1 and 2.
    QTest::newRow("video then audio, copy beyond both planes")
        << QByteArray("A:0102030405060708") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2};
    // Two numbers fill 1 and 2 and their copy lands in 3 and 4; everything from 5 on keeps its
    // starting value.
    QTest::newRow("half as many numbers: copy stays in the video plane")
        << QByteArray("A:0102") << QList<int>{1, 2, 1, 2, 205, 206, 207, 208, 209, 210};
    // One number is written to position 1 and copied to position 2.
    QTest::newRow("single number")
        << QByteArray("A:7") << QList<int>{7, 7, 203, 204, 205, 206, 207, 208, 209, 210};
}

void TestReplyParser::statusReplyFillsRouteStateWithCopy() {
    QFETCH(QByteArray, chunk);
    QFETCH(QList<int>, positions1to10);
    MatrixModel model;
    // VGA-8x4 gives the four outputs that set the plane size assumed by the rows above.
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    // Positions start at 201 to 210, so any position left untouched can be told apart from one
    // that was written.
    for (int p = 1; p <= 10; ++p)
        model.setRoute(p, static_cast<quint8>(200 + p));
    QSignalSpy changed(&model, &MatrixModel::routeStateChanged);
    QSignalSpy address(&model, &MatrixModel::deviceIdChanged);
    protocol::ApplyReply(ParseReply(chunk), model);
    // The whole reply is expected to raise routeStateChanged once, not once per position.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.deviceId(), QStringLiteral("A"));
    QList<int> got;
    for (int p = 1; p <= 10; ++p)
        got << model.route(p);
    QCOMPARE(got, positions1to10);
}

void TestReplyParser::statusReplyNeverWritesBeyondTheRouteState() {
    // 1100 numbers: the first 1024 are stored, no copy (more than 128), nothing beyond.
    QByteArray chunk("A:");
    // Each number has two digits, from 10 to 99, so every value is known: position n holds 10 + (n
    // - 1) % 90, and position 1024 holds 10 + 33 = 43.
    for (int i = 0; i < 1100; ++i)
        chunk += QByteArray::number(10 + i % 90);
    const ParsedReply r = ParseReply(chunk);
    // count reports every number read, while values is capped at kRouteSize, so the two give 1100
    // and 1024.
    QCOMPARE(r.count, 1100);
    QCOMPARE(r.values.size(), MatrixModel::kRouteSize);
    MatrixModel model;
    protocol::ApplyReply(r, model);
    QCOMPARE(model.route(1), 10);
    QCOMPARE(model.route(1024), 10 + 1023 % 90);
    // Position 1025 was never written and is expected to read 0.
    QCOMPARE(model.route(1025), 0);

    // 129 numbers: no copy at all.
    MatrixModel small;
    // Position 130 is preset so that a copy of the 129 numbers would show up there.
    small.setRoute(130, 99);
    QByteArray c129("A:");
    for (int i = 0; i < 129; ++i)
        c129 += "01";
    protocol::ApplyReply(ParseReply(c129), small);
    // All 129 ones land in positions 1 to 129, and position 130 keeps 99, which shows that no copy
    // was written.
    QCOMPARE(small.route(129), 1);
    QCOMPARE(small.route(130), 99);
}

void TestReplyParser::modelReplyAppliesTheModel() {
    MatrixModel model;
    // Both spies are expected to fire exactly once for a model that changes both the kind and the
    // port counts.
    QSignalSpy kind(&model, &MatrixModel::mtrxKindChanged);
    QSignalSpy counts(&model, &MatrixModel::portCountsChanged);
    protocol::ApplyReply(ParseReply("A:VGA-8x4"), model);
    QCOMPARE(model.deviceId(), QStringLiteral("A"));
    QCOMPARE(model.mtrxKind(), QStringLiteral("VGA-8x4"));
    QCOMPARE(model.inPorts(), 8);
    QCOMPARE(model.outPorts(), 4);
    QCOMPARE(kind.count(), 1);
    QCOMPARE(counts.count(), 1);

    // The model text " 0102" is expected to give 1 input and 2 outputs, and "test" then gives 4
    // inputs with the outputs left at 2.
    protocol::ApplyReply(ParseReply("B: 0102"), model);
    QCOMPARE(model.inPorts(), 1);
    QCOMPARE(model.outPorts(), 2);
    protocol::ApplyReply(ParseReply("B:test"), model);
    QCOMPARE(model.inPorts(), 4);
    QCOMPARE(model.outPorts(), 2);
}

void TestReplyParser::unreadableModelSetsAddressAndTextThenThrows() {
    MatrixModel model;
    // The test starts at 16x16 so that port counts left alone can be seen.
    model.ApplyMtrxKind(QStringLiteral("AV-16x16"));
    QSignalSpy counts(&model, &MatrixModel::portCountsChanged);
    // ApplyReply is expected to store the address and the model text before it throws util::Error
    // for a name it can't read.
    QVERIFY_THROWS_EXCEPTION(util::Error, protocol::ApplyReply(ParseReply("D:AV-8x8 V2"), model));
    QCOMPARE(model.deviceId(), QStringLiteral("D"));
    QCOMPARE(model.mtrxKind(), QStringLiteral("AV-8x8 V2"));
    // The port counts keep their earlier 16x16, and portCountsChanged is never sent.
    QCOMPARE(model.inPorts(), 16);
    QCOMPARE(model.outPorts(), 16);
    QCOMPARE(counts.count(), 0);
}

void TestReplyParser::otherTextChangesNothing() {
    MatrixModel model;
    // A preset address shows that non-replies leave the address alone rather than clearing it.
    model.setDeviceId(QStringLiteral("C"));
    QSignalSpy changed(&model, &MatrixModel::routeStateChanged);
    // The list covers a symbol address, a lower-case address, a two-character chunk, an empty
    // chunk and plain text.
    for (const char *chunk : {"*:0102", "a:0102", "AB", "", "hello"})
        protocol::ApplyReply(ParseReply(chunk), model);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.deviceId(), QStringLiteral("C"));
    QCOMPARE(model.route(1), 0);
}

void TestReplyParser::sessionLogsEveryChunkAndReportsUnreadableModels() {
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    // The session reads from the fake serial port; the TCP client is passed in but not fed here.
    session::MatrixSession session(data, comm, tcp);
    // Four outputs again, so the status reply's copy reaches position 8.
    session.model().ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    QSignalSpy errors(&session, &session::MatrixSession::errorRaised);
    QSignalSpy routes(&session.model(), &MatrixModel::routeStateChanged);

    comm.feed("A:01020003");
    // The length 11 keeps the zero byte; the log shows only "hello", the text before it.
    comm.feed(QByteArray("hello\0world", 11));
    comm.feed("B:AV-8x8 V2");
    comm.feed("C:AV-16x16");

    // Every chunk is logged as received, the unreadable model included.
    QCOMPARE(session.log().received(),
             (QStringList{"A:01020003", "hello", "B:AV-8x8 V2", "C:AV-16x16"}));
    QCOMPARE(routes.count(), 1);
    // Position 8 holds 3 from the copy of 01 02 00 03 into positions 5 to 8.
    QCOMPARE(session.model().route(8), 3);
    // The unreadable designation was reported, and the next chunk was handled as usual.
    QCOMPARE(errors.count(), 1);
    // The error carries a non-empty message as its first argument.
    QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    // lastReply is the final chunk, and its address and 16 outputs show that the session kept
    // going after the error.
    QCOMPARE(session.model().lastReply(), QStringLiteral("C:AV-16x16"));
    QCOMPARE(session.model().deviceId(), QStringLiteral("C"));
    QCOMPARE(session.model().outPorts(), 16);

    // Called directly, HandleReply throws to its caller.
    QVERIFY_THROWS_EXCEPTION(util::Error, session.HandleReply("D:x1x2x3"));
    // Even when HandleReply throws, the reply text has already been stored.
    QCOMPARE(session.model().lastReply(), QStringLiteral("D:x1x2x3"));
}

void TestReplyParser::repliesMergedInOneChunkAreReadOneByOne_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("replies");
    // Three replies sent back to back are expected to be split at each new address and colon.
    QTest::newRow("three model replies") << QByteArray("A:AV-16x16A:AV-16x16A:AV-16x16")
                                         << QStringList{"A:AV-16x16", "A:AV-16x16", "A:AV-16x16"};
    QTest::newRow("status then model")
        << QByteArray("A:01020304A:VGA-8x4") << QStringList{"A:01020304", "A:VGA-8x4"};
    QTest::newRow("one reply") << QByteArray("A:01020304") << QStringList{"A:01020304"};
    // An address after a blank inside a model is not a split point, so the whole chunk is one
    // reply.
    QTest::newRow("another address inside stays")
        << QByteArray("A:model B:x") << QStringList{"A:model B:x"};
    // A chunk that does not start with an address is logged whole, even though "A:" appears later
    // in it.
    QTest::newRow("not a reply") << QByteArray("xA:0102A:0102") << QStringList{"xA:0102A:0102"};
}

void TestReplyParser::repliesMergedInOneChunkAreReadOneByOne() {
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, replies);
    settings::SystemData data;
    testsupport::FakeSerialPort comm;
    testsupport::FakeTcpClient tcp;
    session::MatrixSession session(data, comm, tcp);
    QSignalSpy errors(&session, &session::MatrixSession::errorRaised);
    comm.feed(chunk);
    QCOMPARE(session.log().received(), replies);
    QCOMPARE(session.model().lastReply(), replies.back());
    // No row is expected to raise an error, since each piece is a readable status or model.
    QCOMPARE(errors.count(), 0);
    // Only the three-model row has a model whose output count is checked.
    if (chunk.startsWith("A:AV-16x16"))
        QCOMPARE(session.model().outPorts(), 16);
}

QTEST_MAIN(TestReplyParser)
#include "tst_replyparser.moc"
