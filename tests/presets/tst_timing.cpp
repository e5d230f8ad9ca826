/*
 * Checks the timing text of a preset row both ways. ComposeTiming writes the time key, the
 * duration key or both from flags, an hour, a minute, seconds and a language index (0 English, 1
 * Simplified Chinese, 2 Traditional Chinese keywords). ParseTiming reads text back into
 * TimingValues, where a value it cannot read is empty rather than zero. The parse cases pin down
 * how many characters each field reads, so a key placed after the duration can be lost.
 * TimingValues are compared through a printed form, which also gives a readable failure message.
 */
#include "presets/timing.h"

#include <QTest>

using presets::ComposeTiming;
using presets::ParseTiming;
using presets::TimingValues;

// Needed so QFETCH can carry TimingValues as a test column.
Q_DECLARE_METATYPE(TimingValues)

static constexpr int kNone = -1;

// A value of -1 stands for a field the parser should leave empty.
static std::optional<int> opt(int v) {
    return v == kNone ? std::nullopt : std::optional<int>(v);
}

static TimingValues values(bool timeFlag, int hour, int minute, bool durationFlag, int seconds) {
    return {timeFlag, opt(hour), opt(minute), durationFlag, opt(seconds)};
}

static QString show(const TimingValues &v) {
    auto n = [](const std::optional<int> &x) {
        return x ? QString::number(*x) : QStringLiteral("none");
    };
    // The two-argument arg fills %2 and %3 in one call with the hour and minute.
    return QStringLiteral("time %1 %2:%3 duration %4 %5")
        .arg(v.timeFlag)
        .arg(n(v.hour), n(v.minute))
        .arg(v.durationFlag)
        .arg(n(v.seconds));
}

class TestTiming : public QObject {
    Q_OBJECT
private slots:
    void composeTiming_data();
    void composeTiming();
    void parseTiming_data();
    void parseTiming();
    void composedTextsParseBack_data();
    void composedTextsParseBack();
};

void TestTiming::composeTiming_data() {
    QTest::addColumn<bool>("timeFlag");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("durationFlag");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    // A time with no duration ends in a blank, and the values of a cleared flag are ignored, as
    // the "neither" row shows with an empty result.
    QTest::newRow("time, English") << true << 8 << 5 << false << 300 << 0 << "Timer:8:05 ";
    QTest::newRow("both, Simplified")
        << true << 8 << 5 << true << 300 << 1 << "定时:8:05 持续时间:300";
    QTest::newRow("duration, Traditional") << false << 8 << 5 << true << 60 << 2 << "持續時間:60";
    QTest::newRow("time, Traditional") << true << 14 << 5 << false << 1 << 2 << "定時:14:05 ";
    QTest::newRow("neither") << false << 8 << 5 << false << 300 << 0 << "";
    QTest::newRow("midnight") << true << 0 << 0 << false << 1 << 0 << "Timer:0:00 ";
    QTest::newRow("both, English, bounds")
        << true << 23 << 59 << true << 7200 << 0 << "Timer:23:59 ContT:7200";
}

void TestTiming::composeTiming() {
    QFETCH(bool, timeFlag);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(bool, durationFlag);
    QFETCH(int, seconds);
    QFETCH(int, language);
    QFETCH(QString, expected);
    QCOMPARE(ComposeTiming(timeFlag, hour, minute, durationFlag, seconds, language), expected);
}

void TestTiming::parseTiming_data() {
    QTest::addColumn<QString>("timing");
    QTest::addColumn<TimingValues>("expected");
    QTest::newRow("both") << "Timer:10:30 ContT:300" << values(true, 10, 30, true, 300);
    QTest::newRow("duration only") << "ContT:300" << values(false, kNone, kNone, true, 300);
    // Hours and minutes are not range-checked: 25:70 is kept as read.
    QTest::newRow("out of range kept") << "Timer:25:70 " << values(true, 25, 70, false, kNone);
    QTest::newRow("unreadable time") << "Timer:ab:cd" << values(true, kNone, kNone, false, kNone);
    // The hour and minute are read separately, so an unreadable minute leaves the hour.
    QTest::newRow("unreadable minute") << "Timer:8:xx " << values(true, 8, kNone, false, kNone);
    QTest::newRow("no second colon") << "Timer:830 " << values(true, kNone, kNone, false, kNone);
    QTest::newRow("blanks inside") << "Timer: 7 : 5 " << values(true, 7, 5, false, kNone);
    QTest::newRow("empty") << "" << values(false, kNone, kNone, false, kNone);
    QTest::newRow("unreadable duration") << "ContT:abc" << values(false, kNone, kNone, true, kNone);
    QTest::newRow("duration with blanks") << "ContT: 45 " << values(false, kNone, kNone, true, 45);
    // Only eight characters of the duration are read, so 123456789 becomes 12345678.
    QTest::newRow("at most 8 digits of seconds")
        << "Timer:8:00 ContT:123456789" << values(true, 8, 0, true, 12345678);
    // Only 10 characters after the first ':' hold the clock, and the minute is at most 4 of them.
    QTest::newRow("clock cut after 10 characters")
        << "Timer:       8:05 " << values(true, 8, 0, false, kNone);
    QTest::newRow("clock cut leaves no minute")
        << "Timer:        8:05 " << values(true, 8, kNone, false, kNone);
    QTest::newRow("minute of at most 4 characters")
        << "Timer:8:05999 " << values(true, 8, 599, false, kNone);
    QTest::newRow("simplified") << "定时:8:05 持续时间:300" << values(true, 8, 5, true, 300);
    // Traditional Chinese keywords are what the editor writes in that language.
    QTest::newRow("traditional") << "定時:8:05 持續時間:300" << values(true, 8, 5, true, 300);
    QTest::newRow("mixed languages") << "定时:9:15 ContT:20" << values(true, 9, 15, true, 20);
    // The seconds are read from the 8 characters after the keyword and the duration takes 20
    // characters with it, so a time written after the duration is lost.
    QTest::newRow("duration first swallows the time")
        << "ContT:300 Timer:8:00" << values(false, kNone, kNone, true, kNone);
    // "ContT:300" is 9 characters, and 12 blanks put the time key at character 21, just past the
    // 20 taken with the duration.
    QTest::newRow("duration first, short")
        << "ContT:300" + QString(12, ' ') + "Timer:8:00 " << values(true, 8, 0, true, 300);
    QTest::newRow("lower case keywords")
        << "timer:8:00 contt:5" << values(false, kNone, kNone, false, kNone);
}

void TestTiming::parseTiming() {
    QFETCH(QString, timing);
    QFETCH(TimingValues, expected);
    QCOMPARE(show(ParseTiming(timing)), show(expected));
}

void TestTiming::composedTextsParseBack_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("timeFlag");
    QTest::addColumn<bool>("durationFlag");
    // Three languages times four flag combinations make 12 rows: bit 0 of flags sets the time, bit
    // 1 the duration.
    for (int language = 0; language < 3; ++language) {
        for (int flags = 0; flags < 4; ++flags) {
            QTest::addRow("language %d, flags %d", language, flags)
                << language << bool(flags & 1) << bool(flags & 2);
        }
    }
}

void TestTiming::composedTextsParseBack() {
    QFETCH(int, language);
    QFETCH(bool, timeFlag);
    QFETCH(bool, durationFlag);
    // Minute 9 is written with a leading zero, so reading it back as 9 checks that the padding is
    // undone.
    const TimingValues parsed =
        ParseTiming(ComposeTiming(timeFlag, 7, 9, durationFlag, 7200, language));
    const TimingValues expected = values(timeFlag, timeFlag ? 7 : kNone, timeFlag ? 9 : kNone,
                                         durationFlag, durationFlag ? 7200 : kNone);
    QCOMPARE(show(parsed), show(expected));
}

QTEST_MAIN(TestTiming)
#include "tst_timing.moc"
