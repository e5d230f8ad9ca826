/*
 * Checks the matrix model's parsing and state with Qt Test data-driven slots: each _data slot
 * fills a table of rows, and its twin fetches one row at a time and compares it with the model.
 * ParseMtrxKind turns a model designation into input and output port counts. It falls back to 4x2
 * for unreadable digit patterns and to 1 for a count outside 1 to 128, and it throws util::Error
 * when a number cannot be read as a 32-bit integer. IdChar reduces an address text to its first
 * non-blank character. The MatrixModel slots check the order of its change signals, that a failed
 * designation keeps the old counts, the bounds of the route table and that the device id is
 * announced only when it changes.
 */
#include "protocol/matrixmodel.h"
#include "util/error.h"

#include <QSignalSpy>
#include <QtTest>

using namespace protocol;

class TstMatrixModel : public QObject {
    Q_OBJECT

private slots:
    void parseMtrxKindDerivesThePortCounts_data();
    void parseMtrxKindDerivesThePortCounts();
    void parseMtrxKindRejectsUnreadableNumbers_data();
    void parseMtrxKindRejectsUnreadableNumbers();
    void idCharIsTheFirstCharacterOfTheTrimmedText_data();
    void idCharIsTheFirstCharacterOfTheTrimmedText();
    void applyMtrxKindAnnouncesTextThenCounts();
    void applyMtrxKindFailureKeepsTheCounts();
    void routeStateHoldsPositionsOneTo1024Only();
    void deviceIdAnnouncesOnlyChanges();
};

void TstMatrixModel::parseMtrxKindDerivesThePortCounts_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("VGA-4x2") << "VGA-4x2" << 4 << 2;
    QTest::newRow("VGA-8x2") << "VGA-8x2" << 8 << 2;
    QTest::newRow("VGA-8x4") << "VGA-8x4" << 8 << 4;
    // The multiplication sign separates the counts just as a plain 'x' does.
    QTest::newRow("VGA16x8 (times sign)") << "VGA16\u00D78" << 16 << 8;
    QTest::newRow("RGB16x16 (times sign)") << "RGB16\u00D716" << 16 << 16;
    QTest::newRow("RGB32x32") << "RGB32x32" << 32 << 32;
    QTest::newRow("AV-4x2") << "AV-4x2" << 4 << 2;
    QTest::newRow("AV-8x4") << "AV-8x4" << 8 << 4;
    QTest::newRow("AV-8x8") << "AV-8x8" << 8 << 8;
    QTest::newRow("AV-16x16") << "AV-16x16" << 16 << 16;
    QTest::newRow("AV-24x24") << "AV-24x24" << 24 << 24;
    QTest::newRow("AV-32x32") << "AV-32x32" << 32 << 32;
    QTest::newRow("F2 suffix removed") << "AV-16x16F2" << 16 << 16;
    // On a text this short the F2 is not cut off, so its digit is read as the output count: 8 and
    // 2.
    QTest::newRow("F2 on a short text stays") << "8xF2" << 8 << 2;
    // Text without any digits gives the default 4 inputs and 2 outputs.
    QTest::newRow("no digits") << "VGA" << 4 << 2;
    QTest::newRow("empty") << "" << 4 << 2;
    QTest::newRow("four digits") << "1616" << 16 << 16;
    // With five digits run together, both expected splits keep each half at 128 or less: 128|16
    // and 16|128.
    QTest::newRow("five digits, 3+2") << "12816" << 128 << 16;
    QTest::newRow("five digits, 2+3") << "16128" << 16 << 128;
    QTest::newRow("six digits") << "128128" << 128 << 128;
    QTest::newRow("three digits") << "816" << 4 << 2;
    QTest::newRow("seven digits") << "1281281" << 4 << 2;
    // Only the count that is out of range becomes 1; the other, 8, is still taken.
    QTest::newRow("too many inputs") << "256x8" << 1 << 8;
    // Zero is below the range and becomes 1 for each side.
    QTest::newRow("zero ports") << "0x0" << 1 << 1;
    QTest::newRow("one port") << "1x1" << 1 << 1;
    QTest::newRow("largest") << "AV-128x128" << 128 << 128;
    QTest::newRow("just above") << "129x2" << 1 << 2;
    QTest::newRow("four zeros") << "0000" << 1 << 1;
    QTest::newRow("separators around") << " -- 8 x 4 -- " << 8 << 4;
    QTest::newRow("leading zeros") << "008x004" << 8 << 4;
    // This value still fits an int, so it is out of range (1) rather than refused; one more
    // throws, as the rejection table shows.
    QTest::newRow("largest 32-bit value") << "2147483647x4" << 1 << 4;
    // clang-format on
}

void TstMatrixModel::parseMtrxKindDerivesThePortCounts() {
    QFETCH(QString, text);
    QFETCH(int, in);
    QFETCH(int, out);
    const PortCounts counts = ParseMtrxKind(text);
    QCOMPARE(counts.inPorts, in);
    QCOMPARE(counts.outPorts, out);
}

void TstMatrixModel::parseMtrxKindRejectsUnreadableNumbers_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("version suffix") << "AV-8x8 V2" << "'8  2' is not a valid integer value";
    QTest::newRow("lower-case f2") << "AV-8x8f2" << "'8 2' is not a valid integer value";
    QTest::newRow("first beyond 32 bits") << "2147483648x4" << "'2147483648' is not a valid integer value";
    QTest::newRow("second beyond 32 bits") << "4x99999999999" << "'99999999999' is not a valid integer value";
    // clang-format on
}

void TstMatrixModel::parseMtrxKindRejectsUnreadableNumbers() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ParseMtrxKind(text);
        QFAIL("no error for an unreadable designation");
    } catch (const util::Error &e) {
        QCOMPARE(e.message(), message);
    }
}

void TstMatrixModel::idCharIsTheFirstCharacterOfTheTrimmedText_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("broadcast") << "*" << "*";
    QTest::newRow("letter") << "A" << "A";
    QTest::newRow("blanks around") << " b " << "b";
    // Tabs, line breaks and the character 0x01 are trimmed like blanks.
    QTest::newRow("control characters around") << "\t\r\nC\x01" << "C";
    QTest::newRow("longer text") << "  Dev 7" << "D";
    // Nothing remains after trimming, so the result is an empty string.
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("wide character") << "\u4E2D" << "\u4E2D";
    // clang-format on
}

void TstMatrixModel::idCharIsTheFirstCharacterOfTheTrimmedText() {
    QFETCH(QString, text);
    QFETCH(QString, id);
    QCOMPARE(IdChar(text), id);
}

void TstMatrixModel::applyMtrxKindAnnouncesTextThenCounts() {
    MatrixModel model;
    QStringList events;
    connect(&model, &MatrixModel::mtrxKindChanged, this, [&](const QString &text) {
        events << QStringLiteral("kind %1 counts %2x%3")
                      .arg(text)
                      .arg(model.inPorts())
                      .arg(model.outPorts());
    });
    connect(&model, &MatrixModel::portCountsChanged, this,
            [&](int in, int out) { events << QStringLiteral("counts %1x%2").arg(in).arg(out); });
    model.ApplyMtrxKind(QStringLiteral("AV-16x8"));
    // The designation is announced before the counts are derived.
    QCOMPARE(events, (QStringList{"kind AV-16x8 counts 4x2", "counts 16x8"}));
    QCOMPARE(model.mtrxKind(), QStringLiteral("AV-16x8"));
    QCOMPARE(model.inPorts(), 16);
    QCOMPARE(model.outPorts(), 8);
}

void TstMatrixModel::applyMtrxKindFailureKeepsTheCounts() {
    MatrixModel model;
    model.ApplyMtrxKind(QStringLiteral("AV-16x8"));
    QSignalSpy kindSpy(&model, &MatrixModel::mtrxKindChanged);
    QSignalSpy countSpy(&model, &MatrixModel::portCountsChanged);
    QVERIFY_THROWS_EXCEPTION(util::Error, model.ApplyMtrxKind(QStringLiteral("AV-8x8 V2")));
    // The text is taken and announced; the counts and their announcement are not.
    QCOMPARE(model.mtrxKind(), QStringLiteral("AV-8x8 V2"));
    QCOMPARE(kindSpy.count(), 1);
    QCOMPARE(countSpy.count(), 0);
    QCOMPARE(model.inPorts(), 16);
    QCOMPARE(model.outPorts(), 8);
}

void TstMatrixModel::routeStateHoldsPositionsOneTo1024Only() {
    MatrixModel model;
    // A fresh model reads 0 at every position.
    QCOMPARE(model.route(1), quint8(0));
    QCOMPARE(model.route(1024), quint8(0));
    model.setRoute(1, 3);
    model.setRoute(1024, 255);
    // Positions 0, 1025 and -1 are outside 1 to 1024, so these writes are dropped and those
    // positions still read 0.
    model.setRoute(0, 9);
    model.setRoute(1025, 9);
    model.setRoute(-1, 9);
    QCOMPARE(model.route(1), quint8(3));
    QCOMPARE(model.route(1024), quint8(255));
    QCOMPARE(model.route(0), quint8(0));
    QCOMPARE(model.route(1025), quint8(0));
    // The neighbours of the two written ends stay 0, so each write touched only its own position.
    QCOMPARE(model.route(1023), quint8(0));
    QCOMPARE(model.route(2), quint8(0));
    // A change of model keeps the routing state.
    model.ApplyMtrxKind(QStringLiteral("AV-8x8"));
    QCOMPARE(model.route(1), quint8(3));
}

void TstMatrixModel::deviceIdAnnouncesOnlyChanges() {
    MatrixModel model;
    QSignalSpy spy(&model, &MatrixModel::deviceIdChanged);
    model.setDeviceId(QStringLiteral(" b "));
    // The same text a second time must not emit again.
    model.setDeviceId(QStringLiteral(" b "));
    QCOMPARE(spy.count(), 1);
    // The signal carries the text as given, untrimmed, while idChar gives the trimmed first
    // character.
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral(" b "));
    QCOMPARE(model.deviceId(), QStringLiteral(" b "));
    QCOMPARE(model.idChar(), QStringLiteral("b"));
}

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstMatrixModel)
#include "tst_matrixmodel.moc"
