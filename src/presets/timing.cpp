/*
 * Builds and reads the timing text of a preset row. ComposeTiming writes the time part before the
 * duration part, each keyword taken from the language table, while every reader accepts all three
 * keywords of each kind from TimeKeywords and DurationKeywords. ParseTiming reads the duration
 * first and cuts it out of its working copy, so that the duration's ':' cannot be taken for the
 * clock's. IsTimedRow, TimeKeys and SequenceSeconds share the same keyword lists, so a row written
 * in one language is still found in another.
 */
#include "timing.h"

#include "settings/langtext.h"
#include "util/textutil.h"

namespace presets {

namespace {

// Row of the language table passed to settings::LangText for the time keyword that ComposeTiming
// writes.
constexpr int kTimeKeywordRow = 132;
constexpr int kDurationKeywordRow = 131;
constexpr int kSecondsChars = 8;  // characters after the duration keyword that hold the seconds
constexpr int kDurationPart = 20; // characters removed with the duration before the time is read
constexpr int kTimeChars = 10;    // characters after the first ':' that hold "hour:minute"
constexpr int kMinuteChars = 4;
constexpr int kUnreadableSeconds = 30;

// The first of `keywords` found in `text` (in that order of preference): position and length.
std::pair<qsizetype, qsizetype> findKeyword(const QString &text, const QStringList &keywords) {
    for (const QString &keyword : keywords) {
        const qsizetype p = text.indexOf(keyword);
        if (p >= 0)
            return {p, keyword.size()};
    }
    return {-1, 0};
}

// Surrounding blanks are trimmed first, so " 300 " reads as 300; text that util::ToInt32 rejects
// gives an empty value instead of 0.
std::optional<int> toNumber(const QString &text) {
    qint32 value = 0;
    if (util::ToInt32(util::TrimText(text), &value))
        return value;
    return std::nullopt;
}

} // namespace

const QStringList &TimeKeywords() {
    static const QStringList keywords{QStringLiteral("Timer:"), QStringLiteral("定时:"),
                                      QStringLiteral("定時:")};
    return keywords;
}

const QStringList &DurationKeywords() {
    static const QStringList keywords{QStringLiteral("ContT:"), QStringLiteral("持续时间:"),
                                      QStringLiteral("持續時間:")};
    return keywords;
}

QString ComposeTiming(bool timeFlag, int hour, int minute, bool durationFlag, int seconds,
                      int language) {
    QString text;
    if (timeFlag) {
        // For hour 8 and minute 5 this appends the time keyword, "8:05" and a space; the space
        // keeps the duration keyword apart from the minutes.
        text += settings::LangText(language, kTimeKeywordRow) + QString::number(hour) +
                QLatin1Char(':') + util::FormatNum(minute, 0, 2) + QLatin1Char(' ');
    }
    if (durationFlag)
        text += settings::LangText(language, kDurationKeywordRow) + QString::number(seconds);
    return text;
}

TimingValues ParseTiming(const QString &timing) {
    TimingValues values;
    QString t = timing;

    // For "Timer:8:05 ContT:300" the duration keyword is found at 11, the seconds come from
    // mid(17, 8) = "300", and remove(11, 20) drops the rest of the text, leaving "Timer:8:05 ".
    const auto [durationAt, durationLength] = findKeyword(t, DurationKeywords());
    if (durationAt >= 0) {
        values.durationFlag = true;
        values.seconds = toNumber(t.mid(durationAt + durationLength, kSecondsChars));
        t.remove(durationAt, kDurationPart);
    }

    const auto [timeAt, timeLength] = findKeyword(t, TimeKeywords());
    Q_UNUSED(timeLength);
    if (timeAt >= 0) {
        values.timeFlag = true;
        // Read after the text's first ':', wherever that is; the keyword normally holds it.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        const QString clock = util::TrimText(t.mid(colon + 1, kTimeChars));
        const qsizetype c = clock.indexOf(QLatin1Char(':'));
        // Without a second ':' both hour and minute stay empty, and the minute is only read once
        // the hour could be read.
        if (c >= 0) {
            values.hour = toNumber(clock.left(c));
            if (values.hour)
                values.minute = toNumber(clock.mid(c + 1, kMinuteChars));
        }
    }
    return values;
}

bool IsTimedRow(const QString &timing) {
    for (const QString &keyword : TimeKeywords()) {
        if (timing.contains(keyword))
            return true;
    }
    return false;
}

// TimeKeys(8, 5) gives the three keywords each followed by "8:05", the same text ComposeTiming
// writes without its trailing space.
QStringList TimeKeys(int hour, int minute) {
    const QString clock = QString::number(hour) + QLatin1Char(':') + util::FormatNum(minute, 0, 2);
    QStringList keys;
    for (const QString &keyword : TimeKeywords())
        keys.append(keyword + clock);
    return keys;
}

std::optional<int> SequenceSeconds(const QString &timing) {
    const auto [at, length] = findKeyword(timing, DurationKeywords());
    if (at < 0)
        return std::nullopt;
    // A keyword followed by unreadable text still makes a sequence step of kUnreadableSeconds, so
    // only a missing keyword gives an empty result.
    return toNumber(timing.mid(at + length, kSecondsChars)).value_or(kUnreadableSeconds);
}

} // namespace presets
