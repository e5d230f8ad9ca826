/*
 * Tests three port-name helpers. ParsePortNames turns a file's raw bytes into one name per line.
 * LoadPortNames reads a file into a caller's list. PortName picks a label for an input or output
 * number. The data rows fix the line-end, comment and byte-order-mark rules, and the fall-back to
 * the plain number.
 */
#include "ui/portnames.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace ui;

// QTest runs each private slot as a test; a slot ending in _data fills the table that the slot of
// the same name reads through QFETCH and QTEST.
class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void nameLinesFollowCommentAndLineEndRules_data();
    void nameLinesFollowCommentAndLineEndRules();
    void encodingIsChosenByByteOrderMark_data();
    void encodingIsChosenByByteOrderMark();
    void loadReplacesTheListOnlyWhenTheFileCanBeRead();
    void portNameFallsBackToTheNumber_data();
    void portNameFallsBackToTheNumber();
};

// LF, CR LF and a lone CR each end a line, and a missing final line end still yields the last
// line. A line is dropped only when its first two characters are slashes.
void TestPortNames::nameLinesFollowCommentAndLineEndRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("LF") << QByteArray("DVD\nCamera\n") << QStringList{"DVD", "Camera"};
    QTest::newRow("CR LF, no final line end")
        << QByteArray("DVD\r\nCamera") << QStringList{"DVD", "Camera"};
    QTest::newRow("lone CR") << QByteArray("DVD\rCamera\r") << QStringList{"DVD", "Camera"};
    QTest::newRow("comments dropped anywhere")
        << QByteArray("// inputs\nNone\n//x\nPC\n//") << QStringList{"None", "PC"};
    QTest::newRow("leading blank keeps slashes and blanks")
        << QByteArray(" // not a comment \nPC") << QStringList{" // not a comment ", "PC"};
    QTest::newRow("single slash is a name") << QByteArray("/x\n") << QStringList{"/x"};
    // Empty lines stay as empty names so later lines keep their positions: "A\n\n\nB\n" gives A,
    // two empty names, then B.
    QTest::newRow("empty lines are names")
        << QByteArray("A\n\n\nB\n") << QStringList{"A", "", "", "B"};
    // One line end gives one empty name, while the empty file gives none.
    QTest::newRow("only a line end") << QByteArray("\n") << QStringList{""};
}

void TestPortNames::nameLinesFollowCommentAndLineEndRules() {
    QFETCH(QByteArray, bytes);
    QTEST(ParsePortNames(bytes), "names");
}

// The same text is encoded four ways and every row must parse to the same two names. If the mark
// stayed in the text, the first line would no longer begin with two slashes and would show up as a
// name.
void TestPortNames::encodingIsChosenByByteOrderMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("//c\n\u8f93\u5165 1\r\nCam\u00e9ra\n");
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QStringEncoder le(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 LE BOM") << QByteArray("\xFF\xFE") + QByteArray(le.encode(text));
    QStringEncoder be(QStringConverter::Utf16BE);
    QTest::newRow("UTF-16 BE BOM") << QByteArray("\xFE\xFF") + QByteArray(be.encode(text));
    // Without a mark the locale's character set (UTF-8 here) is read.
    QTest::newRow("no BOM, locale") << text.toUtf8();
}

void TestPortNames::encodingIsChosenByByteOrderMark() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(ParsePortNames(bytes),
             (QStringList{QStringLiteral("\u8f93\u5165 1"), QStringLiteral("Cam\u00e9ra")}));
}

// A missing file and a directory must both return false and leave the list as it was. A readable
// file, even an empty one, replaces the whole list.
void TestPortNames::loadReplacesTheListOnlyWhenTheFileCanBeRead() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList list{QStringLiteral("kept")};
    QVERIFY(!LoadPortNames(list, dir.filePath(QStringLiteral("PortName-In.txt"))));
    QCOMPARE(list, QStringList{QStringLiteral("kept")});

    // A directory of that name cannot be read as a file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("PortName-Out.txt")));
    QVERIFY(!LoadPortNames(list, dir.filePath(QStringLiteral("PortName-Out.txt"))));
    QCOMPARE(list, QStringList{QStringLiteral("kept")});

    QFile file(dir.filePath(QStringLiteral("PortName-In.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("//names\r\nNone\r\nDVD\r\n");
    file.close();
    QVERIFY(LoadPortNames(list, file.fileName()));
    QCOMPARE(list, (QStringList{"None", "DVD"}));

    // An empty file empties the list.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    QVERIFY(LoadPortNames(list, file.fileName()));
    QVERIFY(list.isEmpty());
}

void TestPortNames::portNameFallsBackToTheNumber_data() {
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<int>("origin");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    const QStringList in{"None", "", "DVD"};
    const QStringList out{"Projector", "Monitor"};
    QTest::newRow("input 0 named by the first line") << in << out << 0 << 0 << "None";
    QTest::newRow("empty name") << in << out << 0 << 1 << "";
    QTest::newRow("last input line") << in << out << 0 << 2 << "DVD";
    QTest::newRow("input beyond the list") << in << out << 0 << 3 << "3";
    QTest::newRow("output 1 named by the first line") << in << out << 1 << 1 << "Projector";
    QTest::newRow("output 2") << in << out << 1 << 2 << "Monitor";
    QTest::newRow("output beyond the list") << in << out << 1 << 3 << "3";
    QTest::newRow("no files: input 0") << QStringList() << QStringList() << 0 << 0 << "0";
    QTest::newRow("no files: output 1") << QStringList() << QStringList() << 1 << 1 << "1";
}

void TestPortNames::portNameFallsBackToTheNumber() {
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    QFETCH(int, origin);
    QFETCH(int, n);
    QTEST(PortName(in, out, origin, n), "name");
}

QTEST_MAIN(TestPortNames)
#include "tst_portnames.moc"
