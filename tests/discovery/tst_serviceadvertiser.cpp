// The records' wire form, the name tried after a collision, and the advertiser of a system
// where nothing can be published.
#include "discovery/serviceadvertiser.h"

#include <QSignalSpy>
#include <QTest>

using discovery::AlternativeServiceName;

// Qt Test cases for three things: AlternativeServiceName's renaming after a name collision, the
// order and joining of ServiceRecord::txtStrings, and UnavailableAdvertiser reporting its reason
// through the unavailable signal. The data function feeds rows to alternativeNameCountsUp through
// the name and next columns that QFETCH reads. alternativeNameFitsALabel checks that the renamed
// name stays within 63 UTF-8 bytes.
class TestServiceAdvertiser : public QObject {
    Q_OBJECT
private slots:
    void alternativeNameCountsUp_data();
    void alternativeNameCountsUp();
    void alternativeNameFitsALabel();
    void txtStringsKeepTheOrderAndJoinWithEquals();
    void anAdvertiserWithoutSystemSaysWhyOnceTheLoopRuns();
};

// Only a trailing " #" with a number that has no leading zero counts up. Any other ending ("#2"
// with no space, "#A", a bare "#", "#07") gets " #2" appended, and so does the empty name.
void TestServiceAdvertiser::alternativeNameCountsUp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("next");
    QTest::newRow("plain") << "VuduDoro AV-8x4 on studio"
                           << "VuduDoro AV-8x4 on studio #2";
    QTest::newRow("second") << "Hall B #2"
                            << "Hall B #3";
    QTest::newRow("tenth") << "Hall B #9"
                           << "Hall B #10";
    QTest::newRow("no space before #") << "Hall#2"
                                       << "Hall#2 #2";
    QTest::newRow("not a number") << "Rack #A"
                                  << "Rack #A #2";
    QTest::newRow("trailing hash") << "Rack #"
                                   << "Rack # #2";
    QTest::newRow("leading zero") << "Rack #07"
                                  << "Rack #07 #2";
    QTest::newRow("empty") << ""
                           << " #2";
}

void TestServiceAdvertiser::alternativeNameCountsUp() {
    QFETCH(QString, name);
    QFETCH(QString, next);
    QCOMPARE(AlternativeServiceName(name), next);
}

void TestServiceAdvertiser::alternativeNameFitsALabel() {
    // 63 bytes at most, the number kept, no character cut in half (é is two bytes, 😀 four).
    const QString ascii(63, u'x');
    // Sixty-three 'x' plus " #2" would be 66 bytes, so three 'x' are dropped: 60 + 3 = 63.
    QCOMPARE(AlternativeServiceName(ascii), QString(60, u'x') + QStringLiteral(" #2"));
    const QString accents = QString(40, QChar(0xe9));
    const QString renamed = AlternativeServiceName(accents);
    QVERIFY(renamed.toUtf8().size() <= 63);
    QVERIFY(renamed.endsWith(QStringLiteral(" #2")));
    // Thirty é take 60 bytes, which leaves room for the 3-byte suffix; thirty-one would need 65.
    QCOMPARE(renamed.chopped(3), QString(30, QChar(0xe9)));
    const QString emoji = QString(60, u'a') + QStringLiteral("\U0001F600");
    const QString cut = AlternativeServiceName(emoji);
    // Sixty bytes, plus the 4-byte emoji, plus 3 would exceed 63, so the whole emoji goes rather
    // than part of it.
    QCOMPARE(cut, QString(60, u'a') + QStringLiteral(" #2"));
    // " #100" is one byte longer than " #99", so one more 'x' is dropped: 58 + 5 = 63.
    QCOMPARE(AlternativeServiceName(QString(59, u'x') + QStringLiteral(" #99")),
             QString(58, u'x') + QStringLiteral(" #100"));
}

void TestServiceAdvertiser::txtStringsKeepTheOrderAndJoinWithEquals() {
    discovery::ServiceRecord record;
    record.txt = {{"txtvers", "1"}, {"unique id", "00112233AABB"}, {"path", "/"}};
    // The keys keep the order they were given in, not sorted order (which would put "path" first).
    // A space inside a key passes through unchanged.
    QCOMPARE(record.txtStrings(),
             (QList<QByteArray>{"txtvers=1", "unique id=00112233AABB", "path=/"}));
}

void TestServiceAdvertiser::anAdvertiserWithoutSystemSaysWhyOnceTheLoopRuns() {
    discovery::UnavailableAdvertiser advertiser(QStringLiteral("not available on this system"));
    QSignalSpy spy(&advertiser, &discovery::ServiceAdvertiser::unavailable);
    advertiser.publish(QStringLiteral("web"), {});
    QCOMPARE(spy.size(), 0); // not before the owner could connect
    // QTRY_COMPARE runs the event loop until the signal arrives, failing after its default
    // timeout.
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("not available on this system"));
}

QTEST_MAIN(TestServiceAdvertiser)
#include "tst_serviceadvertiser.moc"
