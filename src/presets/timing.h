#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Timing texts: "Timer:8:05 " (time of day), "ContT:300" (duration), both, or empty. The
// keywords are written in the current language and recognised in all three.
namespace presets {

/// What a timing text says; a value that cannot be read is empty.
struct TimingValues {
    bool timeFlag = false;
    std::optional<int> hour;
    std::optional<int> minute;
    bool durationFlag = false;
    std::optional<int> seconds;

    bool operator==(const TimingValues &other) const = default;
};

/// The time keywords ("Timer:", "定时:", "定時:") in the order they are looked for.
const QStringList &TimeKeywords();
/// The duration keywords ("ContT:", "持续时间:", "持續時間:") in the order they are looked for.
const QStringList &DurationKeywords();

/// The timing text of the editor's settings with the keywords of `language`.
QString ComposeTiming(bool timeFlag, int hour, int minute, bool durationFlag, int seconds,
                      int language);

/// The settings that a timing text stands for.
TimingValues ParseTiming(const QString &timing);

/// True when `timing` contains a time keyword (the row is timed).
bool IsTimedRow(const QString &timing);

/// The time keys of a moment: each time keyword, the hour, ":" and the two-digit minute.
QStringList TimeKeys(int hour, int minute);

/// The sequence step of a timing text in seconds: empty when it has no duration keyword, 30
/// when the number after it cannot be read.
std::optional<int> SequenceSeconds(const QString &timing);

} // namespace presets
