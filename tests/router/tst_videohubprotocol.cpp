/*
 * Checks the router protocol layer piece by piece, each against literal bytes or strings. Bytes
 * pass through BlockReader into blocks, ParseRequest turns one block into a RouterRequest checked
 * against a RouterShape, and describe flattens that request into one short string so each data row
 * can compare a whole request at once. The Format functions are checked for their exact reply
 * bytes, ComposeRouteCommands and SwitchCrosspoints for the switcher command lines they produce,
 * ProtocolInput and OurInput for the input numbering, and WithPortName for rewriting port name
 * files.
 */
#include "protocol/matrixmodel.h"
#include "router/portnamefile.h"
#include "router/routecommands.h"
#include "router/videohubprotocol.h"
#include "support/recordingcommandsink.h"

#include <QSignalSpy>
#include <QTest>

using namespace router;

// Registers the request kind with Qt's meta-type system so it can travel in QVariant values, as
// data columns and signal spies need.
Q_DECLARE_METATYPE(router::RouterRequest::Kind)

namespace {

// A compact picture of a request: kind letter, then the pairs, labels or locks it carries.
QString describe(const RouterRequest &r) {
    using K = RouterRequest::Kind;
    // Holds the growing text for the kinds that list items; it stays empty if the kind matches no
    // case, and that empty string is what the final return gives back.
    QString s;
    switch (r.kind) {
    // A malformed request is shown as NAK, so every rejected block in the data rows expects the
    // string NAK.
    case K::Malformed:
        return QStringLiteral("NAK");
    case K::Ping:
        return QStringLiteral("PING");
    case K::Query:
        // Queries carry only their header, so an empty VIDEOHUB DEVICE: block comes out as "QUERY
        // VIDEOHUB DEVICE:".
        return QStringLiteral("QUERY ") + r.header;
    case K::Routing:
        s = QStringLiteral("ROUTE");
        for (const auto &route : r.routes)
            s += QStringLiteral(" %1<-%2").arg(route.output).arg(route.input);
        return s;
    case K::InputLabels:
    case K::OutputLabels:
        s = r.kind == K::InputLabels ? QStringLiteral("INLABEL") : QStringLiteral("OUTLABEL");
        for (const auto &label : r.labels)
            s += QStringLiteral(" %1=[%2]").arg(label.port).arg(label.text);
        return s;
    case K::Locks:
        s = QStringLiteral("LOCK");
        for (const auto &lock : r.locks)
            s += QStringLiteral(" %1%2").arg(lock.output).arg(QChar(char(lock.action)));
        return s;
    }
    return s;
}

// The request of the one block in `bytes`, read on an 8 x 4 switcher.
QString parseOne(const QByteArray &bytes) {
    // A fresh reader for each call, so no partial line from an earlier row can leak into this one.
    BlockReader reader;
    const QList<Block> blocks = reader.feed(bytes);
    if (blocks.size() != 1)
        return QStringLiteral("%1 blocks").arg(blocks.size());
    // ShapeOf(8, 4) allows protocol inputs 0..8, the last one being Off, and outputs 0..3; these
    // are the range limits the data rows probe.
    return describe(ParseRequest(blocks.at(0), ShapeOf(8, 4)));
}

} // namespace

class TestVideohubProtocol : public QObject {
    Q_OBJECT
private slots:
    void blocksAreCutAtBlankLines();
    void overlongLinesAndBlocksAreBoundedAndMarked();
    void requestsFromBlocks_data();
    void requestsFromBlocks();
    void blanksAroundFieldsAreAccepted_data();
    void blanksAroundFieldsAreAccepted();
    void dumpBlocksHaveTheManualsForm();
    void routeCommandsFollowThePanel_data();
    void routeCommandsFollowThePanel();
    void offInputStandsForInputZero();
    void switchingSendsAndLeavesTheModelAlone();
    void portNameIsRewrittenInPlace_data();
    void portNameIsRewrittenInPlace();
};

void TestVideohubProtocol::blocksAreCutAtBlankLines() {
    BlockReader reader;
    // Split anywhere, CR LF or LF, blank lines between blocks ignored.
    QList<Block> blocks = reader.feed("\nVIDEO OUTPUT ROUTING:\r\n5 1");
    // The first feed ends in the middle of "5 1", so no block is complete yet; the reader must
    // keep that tail until the next feed adds "0", making "5 10".
    QVERIFY(blocks.isEmpty());
    blocks += reader.feed("0\n6 2\n\n\nPING:\n");
    // Only the routing block is closed here; "PING:" has its header line but no blank line after
    // it yet, so it stays pending.
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.at(0).header, QStringLiteral("VIDEO OUTPUT ROUTING:"));
    QCOMPARE(blocks.at(0).lines, QStringList({"5 10", "6 2"}));
    // The leading blank line closes the pending PING block; the bytes \xC3\xBC are the UTF-8 form
    // of ü, so lines are decoded as UTF-8.
    blocks = reader.feed("\nINPUT LABELS:\n3 Kamera \xC3\xBC\n\n");
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0).header, QStringLiteral("PING:"));
    // A block made of only a header has an empty line list, and the extra blank lines in the
    // earlier feed made no block of their own.
    QVERIFY(blocks.at(0).lines.isEmpty());
    QCOMPARE(blocks.at(1).lines, QStringList({QStringLiteral("3 Kamera ü")}));
}

void TestVideohubProtocol::overlongLinesAndBlocksAreBoundedAndMarked() {
    BlockReader reader;
    // The label line is left open, so every byte fed in the loop belongs to that one line: 100
    // feeds of 1000 bytes, 100000 bytes in all.
    QList<Block> blocks = reader.feed("INPUT LABELS:\n0 ");
    // A line far beyond the bound never grows the buffer past it.
    for (int i = 0; i < 100; ++i) {
        blocks += reader.feed(QByteArray(1000, 'x'));
        QVERIFY(reader.pendingBytes() <= BlockReader::kMaxLine);
    }
    // Two newlines end the overlong line and its block; the PING block after it shows that the
    // reader recovers without being recreated.
    blocks += reader.feed("\n\nPING:\n\n");
    QCOMPARE(blocks.size(), 2);
    QVERIFY(blocks.at(0).overlong);
    // An overlong block is rejected whatever its content, since its lines were cut.
    QCOMPARE(ParseRequest(blocks.at(0), {8, 8}).kind, RouterRequest::Kind::Malformed);
    QVERIFY(!blocks.at(1).overlong); // the next block is read normally

    QByteArray many = "VIDEO OUTPUT ROUTING:\n";
    // The loop runs kMaxLines + 1 times, one line past the limit.
    for (int i = 0; i <= BlockReader::kMaxLines; ++i)
        many += "0 0\n";
    blocks = reader.feed(many + "\n");
    QCOMPARE(blocks.size(), 1);
    QVERIFY(blocks.at(0).overlong);
    // The block keeps exactly kMaxLines lines and drops the rest, while the overlong flag records
    // the loss.
    QCOMPARE(blocks.at(0).lines.size(), BlockReader::kMaxLines);
}

void TestVideohubProtocol::requestsFromBlocks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The manual's examples, on an 8 x 4 switcher (protocol inputs 0..7 and the Off input 8,
    // outputs 0..3).
    QTest::newRow("route one") << QByteArray("VIDEO OUTPUT ROUTING:\n3 5\n\n") << "ROUTE 3<-5";
    QTest::newRow("route many") << QByteArray("VIDEO OUTPUT ROUTING:\n0 7\n1 0\n2 1\n\n")
                                << "ROUTE 0<-7 1<-0 2<-1";
    QTest::newRow("route query") << QByteArray("VIDEO OUTPUT ROUTING:\n\n")
                                 << "QUERY VIDEO OUTPUT ROUTING:";
    // Protocol input 8 is Off on this shape, so routing to it is valid, while input 9 in a later
    // row is out of range.
    QTest::newRow("route to Off") << QByteArray("VIDEO OUTPUT ROUTING:\n2 8\n\n") << "ROUTE 2<-8";
    QTest::newRow("output out of range") << QByteArray("VIDEO OUTPUT ROUTING:\n4 1\n\n") << "NAK";
    QTest::newRow("input out of range") << QByteArray("VIDEO OUTPUT ROUTING:\n0 9\n\n") << "NAK";
    QTest::newRow("one bad line spoils the block")
        << QByteArray("VIDEO OUTPUT ROUTING:\n0 1\n1 x\n\n") << "NAK";
    QTest::newRow("negative") << QByteArray("VIDEO OUTPUT ROUTING:\n-1 1\n\n") << "NAK";
    QTest::newRow("three fields") << QByteArray("VIDEO OUTPUT ROUTING:\n0 1 2\n\n") << "NAK";
    QTest::newRow("one field") << QByteArray("VIDEO OUTPUT ROUTING:\n31\n\n") << "NAK";
    QTest::newRow("input label") << QByteArray("INPUT LABELS:\n6 Camera 7\n\n")
                                 << "INLABEL 6=[Camera 7]";
    // The Off input can be routed but has no label of its own, so index 8 is refused here.
    QTest::newRow("Off is not renamed") << QByteArray("INPUT LABELS:\n8 Black\n\n") << "NAK";
    // A blank after the index with no text is an empty label, unlike the next row, where the blank
    // is missing as well.
    QTest::newRow("empty output label") << QByteArray("OUTPUT LABELS:\n2 \n\n") << "OUTLABEL 2=[]";
    QTest::newRow("label without text") << QByteArray("OUTPUT LABELS:\n2\n\n") << "NAK";
    QTest::newRow("label index glued to text") << QByteArray("OUTPUT LABELS:\n2x\n\n") << "NAK";
    QTest::newRow("label of a missing output") << QByteArray("OUTPUT LABELS:\n4 x\n\n") << "NAK";
    // The literal is split in two because a C++ hex escape takes every hex digit after it, so
    // "\x01b" would be a single character; the control character comes out as a blank in the
    // label.
    QTest::newRow("label control character") << QByteArray("INPUT LABELS:\n0 a\x01"
                                                           "b\n\n")
                                             << "INLABEL 0=[a b]";
    QTest::newRow("locks") << QByteArray("VIDEO OUTPUT LOCKS:\n0 O\n1 U\n3 F\n\n")
                           << "LOCK 0O 1U 3F";
    // O, U and F are requests, L only appears in replies, and letters are case-sensitive, as the
    // next row shows.
    QTest::newRow("lock L is a state, not a request")
        << QByteArray("VIDEO OUTPUT LOCKS:\n0 L\n\n") << "NAK";
    QTest::newRow("lock lower case") << QByteArray("VIDEO OUTPUT LOCKS:\n0 o\n\n") << "NAK";
    QTest::newRow("ping") << QByteArray("PING:\n\n") << "PING";
    QTest::newRow("ping with lines") << QByteArray("PING:\nx\n\n") << "NAK";
    QTest::newRow("device query") << QByteArray("VIDEOHUB DEVICE:\n\n") << "QUERY VIDEOHUB DEVICE:";
    QTest::newRow("preamble query")
        << QByteArray("PROTOCOL PREAMBLE:\n\n") << "QUERY PROTOCOL PREAMBLE:";
    QTest::newRow("configuration query")
        << QByteArray("CONFIGURATION:\n\n") << "QUERY CONFIGURATION:";
    // CONFIGURATION is accepted only as an empty query; any setting line makes the block
    // malformed.
    QTest::newRow("configuration cannot be set")
        << QByteArray("CONFIGURATION:\nTake Mode: true\n\n") << "NAK";
    QTest::newRow("unknown block") << QByteArray("SERIAL PORT ROUTING:\n0 1\n\n") << "NAK";
    QTest::newRow("header without colon") << QByteArray("PING\n\n") << "NAK";
    // The explicit length 7 keeps the embedded zero byte and what follows it, which a plain C
    // string would cut off.
    QTest::newRow("binary noise") << QByteArray("\x01\xff\x00zz\n\n", 7) << "NAK";
}

// Each row goes through parseOne, so a failure shows either the wrong description or the block
// count.
void TestVideohubProtocol::requestsFromBlocks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(parseOne(bytes), expected);
}

void TestVideohubProtocol::blanksAroundFieldsAreAccepted_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Client libraries differ in what they put around the numbers; one sends a leading blank.
    const QByteArray route("VIDEO OUTPUT ROUTING:\n");
    // Every accepted row here gives the same request as the plain form; blanks and tabs at the
    // edges, or doubled between fields, are ignored.
    QTest::newRow("route, leading blank") << route + " 3 5\n\n"
                                          << "ROUTE 3<-5";
    QTest::newRow("route, trailing blank") << route + "3 5 \n\n"
                                           << "ROUTE 3<-5";
    QTest::newRow("route, tab") << route + "3\t5\n\n"
                                << "ROUTE 3<-5";
    QTest::newRow("route, two blanks") << route + "3  5\n\n"
                                       << "ROUTE 3<-5";
    // Runs of blanks and tabs sit before, between and after both fields, CR LF ends each line, and
    // two lines in one block give two routes in order.
    QTest::newRow("route, CR LF and tabs around") << route + "\t0 \t1\t\r\n 2 8 \r\n\r\n"
                                                  << "ROUTE 0<-1 2<-8";
    const QByteArray lock("VIDEO OUTPUT LOCKS:\n");
    QTest::newRow("lock, leading blank") << lock + " 1 O\n\n"
                                         << "LOCK 1O";
    QTest::newRow("lock, tab and trailing blank") << lock + "2\tU \n3  F\n\n"
                                                  << "LOCK 2U 3F";
    const QByteArray label("INPUT LABELS:\n");
    QTest::newRow("label, leading blank") << label + " 3 Cam 1\n\n"
                                          << "INLABEL 3=[Cam 1]";
    QTest::newRow("label, tab") << label + "3\tCam 1\n\n"
                                << "INLABEL 3=[Cam 1]";
    // Blanks and tabs around the text are trimmed, but the double blank inside "Cam  1" is kept as
    // part of the label.
    QTest::newRow("label, blanks around the text") << label + "3   Cam  1 \t\n\n"
                                                   << "INLABEL 3=[Cam  1]";
    // Text made only of blanks trims to an empty label, which is accepted just as "2 " is.
    QTest::newRow("label of blanks only") << label + "3  \t \n\n"
                                          << "INLABEL 3=[]";
    // Once the leading blank is dropped only the index remains, so the line has no text field.
    QTest::newRow("label, index alone after a blank") << label + " 3\n\n"
                                                      << "NAK";
    // Still one number and one field each: blanks never join or split them.
    QTest::newRow("route, blank inside a number") << route + "1 2 3\n\n"
                                                  << "NAK";
    // Split like the control-character row above; a vertical tab does not count as a field
    // separator, so the line holds one field that is not a number.
    QTest::newRow("route, other white space") << route + "3\x0b"
                                                         "5\n\n"
                                              << "NAK";
    // A line of a single blank holds no output and no action.
    QTest::newRow("lock, blank only") << lock + " \n\n"
                                      << "NAK";
}

void TestVideohubProtocol::blanksAroundFieldsAreAccepted() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(parseOne(bytes), expected);
}

void TestVideohubProtocol::dumpBlocksHaveTheManualsForm() {
    // Each dump is a header, its lines, and a closing blank line, the same form that BlockReader
    // cuts into blocks.
    QCOMPARE(FormatPreamble(), QByteArray("PROTOCOL PREAMBLE:\nVersion: 2.8\n\n"));
    // The fields are, in order, model name, friendly name, unique ID, inputs and outputs, as the
    // expected dump shows.
    DeviceInfo info{"VuduDoro VGA-8x4", "Studio A", "0A1B2C3D4E5F", 8, 4};
    QCOMPARE(FormatDevice(info), QByteArray("VIDEOHUB DEVICE:\n"
                                            "Device present: true\n"
                                            "Model name: VuduDoro VGA-8x4\n"
                                            "Friendly name: Studio A\n"
                                            "Unique ID: 0A1B2C3D4E5F\n"
                                            "Video inputs: 8\n"
                                            "Video processing units: 0\n"
                                            "Video outputs: 4\n"
                                            "Video monitoring outputs: 0\n"
                                            "Serial ports: 0\n\n"));
    // A newline inside a label is written as a blank, since a raw one would end the label's line
    // early and could close the block.
    QCOMPARE(FormatLabels(kInputLabelsHeader, {{0, "Cam 1"}, {1, "Line\nBreak"}}),
             QByteArray("INPUT LABELS:\n0 Cam 1\n1 Line Break\n\n"));
    // Lock states map to letters: Unlocked gives U, Owned gives O and Locked gives L, the letter
    // that requests may not use.
    QCOMPARE(FormatLocks({{0, LockView::Unlocked}, {1, LockView::Owned}, {2, LockView::Locked}}),
             QByteArray("VIDEO OUTPUT LOCKS:\n0 U\n1 O\n2 L\n\n"));
    QCOMPARE(FormatRouting({{0, 3}, {3, 0}}), QByteArray("VIDEO OUTPUT ROUTING:\n0 3\n3 0\n\n"));
    QCOMPARE(FormatConfiguration(true), QByteArray("CONFIGURATION:\nTake Mode: true\n\n"));
    QCOMPARE(FormatConfiguration(false), QByteArray("CONFIGURATION:\nTake Mode: false\n\n"));
    QCOMPARE(FormatEndPrelude(), QByteArray("END PRELUDE:\n\n"));
    QCOMPARE(FormatAck(), QByteArray("ACK\n\n"));
    QCOMPARE(FormatNak(), QByteArray("NAK\n\n"));
    // The ID is checked only for its form, twelve upper-case hex digits, since its value differs
    // from call to call.
    const QString id = NewUniqueId();
    QCOMPARE(id.size(), 12);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(id).hasMatch());
}

void TestVideohubProtocol::routeCommandsFollowThePanel_data() {
    // Crosspoint pairs list the input first: {5, 3} routes input 5 to output 3, written as
    // A03<05!.
    QTest::addColumn<QList<Crosspoint>>("crosspoints");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("inPorts");
    QTest::addColumn<int>("outPorts");
    QTest::addColumn<QStringList>("expected"); // "T text" or "H hex codes"

    using L = QList<Crosspoint>;
    // The device ID is passed as " A ", and the commands start with a bare A, so the blanks around
    // it are dropped.
    QTest::newRow("one, all") << L{{5, 3}} << 0 << 8 << 8 << QStringList{"T A03<05!"};
    // The mode picks the separator: 0 gives <, 1 gives [, and 2 in a later row gives (.
    QTest::newRow("one, video") << L{{5, 3}} << 1 << 8 << 8 << QStringList{"T A03[05!"};
    // With 128 inputs the input number takes three digits, 005 instead of 05.
    QTest::newRow("one, 128 inputs") << L{{5, 3}} << 0 << 128 << 8 << QStringList{"T A03<005!"};
    QTest::newRow("many small, all")
        << L{{1, 2}, {3, 4}} << 0 << 8 << 8 << QStringList{"H 41 02 01 04 03 23"};
    QTest::newRow("many small, audio")
        << L{{1, 2}, {3, 4}} << 3 << 8 << 8 << QStringList{"H 41 02 01 04 03 7B 23"};
    QTest::newRow("many with a large port")
        << L{{1, 2}, {40, 4}} << 2 << 64 << 8 << QStringList{"T A02(01!", "T A04(40!"};
    L fourteen;
    for (int i = 1; i <= 14; ++i)
        fourteen.append({i, i});
    QStringList two;
    QString first = QStringLiteral("H 41");
    // Thirteen pairs build the first expected command; for i = 11 the loop appends " 0B 0B".
    for (int i = 1; i <= 13; ++i)
        first += QStringLiteral(" %1 %1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    // The fourteenth pair goes into a second command, 0E being 14, so the first command takes 13
    // pairs and the rest spills over.
    two << first + QStringLiteral(" 23") << QStringLiteral("H 41 0E 0E 23");
    QTest::newRow("fourteen small: 13 + 1") << fourteen << 0 << 16 << 16 << two;
}

void TestVideohubProtocol::routeCommandsFollowThePanel() {
    QFETCH(QList<Crosspoint>, crosspoints);
    QFETCH(int, mode);
    QFETCH(int, inPorts);
    QFETCH(int, outPorts);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const RouteCommand &c :
         ComposeRouteCommands(crosspoints, QStringLiteral(" A "), mode, inPorts, outPorts)) {
        // Text commands are compared as they are; hex commands are compared as codes, so
        // unprintable characters stay readable in a failure message.
        if (!c.hexFlag) {
            got << QStringLiteral("T ") + c.text;
            continue;
        }
        QStringList codes;
        for (QChar ch : c.text)
            codes << QStringLiteral("%1").arg(ch.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        got << QStringLiteral("H ") + codes.join(QLatin1Char(' '));
    }
    QCOMPARE(got, expected);
}

void TestVideohubProtocol::offInputStandsForInputZero() {
    // Our input 0 is Off, which is protocol input 8 on an 8-input switcher, and our inputs 1..8
    // shift down to protocol inputs 0..7.
    QCOMPARE(ProtocolInput(0, 8), std::optional<int>(8));
    QCOMPARE(ProtocolInput(1, 8), std::optional<int>(0));
    QCOMPARE(ProtocolInput(8, 8), std::optional<int>(7));
    QCOMPARE(ProtocolInput(9, 8), std::nullopt); // an input the switcher does not have
    // The loop checks that OurInput undoes ProtocolInput for every input the switcher has, Off
    // included.
    for (int input = 0; input <= 8; ++input)
        QCOMPARE(OurInput(*ProtocolInput(input, 8), 8), input);
    const RouterShape shape = ShapeOf(8, 4);
    // The shape counts the Off input too: 8 real inputs plus Off give 9, and Off takes the last
    // index.
    QCOMPARE(shape.inputs, 9);
    QCOMPARE(shape.outputs, 4);
    QCOMPARE(shape.offInput, 8);
}

void TestVideohubProtocol::switchingSendsAndLeavesTheModelAlone() {
    // The routing state follows what reaches the switcher, not what was asked for.
    protocol::MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("VGA-8x4"));
    model.setDeviceId(QStringLiteral("A"));
    model.setRoute(2, 1);
    QSignalSpy announced(&model, &protocol::MatrixModel::routeStateChanged);
    RecordingCommandSink sink;
    // Input 5 to output 2 and Off to output 3, in mode 0, go out as a single hex command.
    SwitchCrosspoints(model, sink, {{5, 2}, {0, 3}}, 0);
    QCOMPARE(sink.lines(), QStringList({QStringLiteral("H $41$02$05$03$00$23")}));
    // Both model entries still read the values they had before, and no route-state signal fires.
    QCOMPARE(model.route(2), quint8(1));
    QCOMPARE(model.route(4 + 2), quint8(0));
    QVERIFY(announced.isEmpty());
}

void TestVideohubProtocol::portNameIsRewrittenInPlace_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("after");

    // In each row here the written file starts with the UTF-8 byte order mark, whether or not the
    // input had one.
    const QByteArray bom("\xEF\xBB\xBF");
    // Lines starting with // are not counted as entries, so index 1 is the line Cam, and the CR LF
    // endings are kept.
    QTest::newRow("comments kept, name replaced")
        << QByteArray("// inputs\r\nnone\r\n//x\r\nCam\r\n") << 1
        << bom + "// inputs\r\nnone\r\n//x\r\nStage\r\n";
    // An empty input gets lines up to the index; InputFiller writes each missing line as its own
    // index, 0 and 1 here.
    QTest::newRow("missing file, lines filled") << QByteArray() << 2 << bom + "0\n1\nStage\n";
    // The existing line a stays as entry 0, entries 1 and 2 are filled, and entry 3 takes the new
    // name.
    QTest::newRow("short file, lines filled") << QByteArray("a\n") << 3 << bom + "a\n1\n2\nStage\n";
}

void TestVideohubProtocol::portNameIsRewrittenInPlace() {
    QFETCH(QByteArray, before);
    QFETCH(int, index);
    QFETCH(QByteArray, after);
    // The second check reads the written bytes back with PortNameLines, so the byte order mark and
    // any comment lines must not shift the entry index.
    const QByteArray written = WithPortName(before, index, QStringLiteral("Stage"), InputFiller);
    QCOMPARE(written, after);
    QCOMPARE(PortNameLines(written).value(index), QStringLiteral("Stage"));
}

QTEST_MAIN(TestVideohubProtocol)
#include "tst_videohubprotocol.moc"
