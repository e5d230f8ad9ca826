#include "modeldesignation.h"

#include "util/error.h"
#include "util/textutil.h"

#include <QStringList>

namespace ui {

bool IsModelDesignation(const QString &text, protocol::PortCounts *counts) {
    QString digits = text;
    if (digits.size() > 4 && digits.endsWith(QLatin1String("F2"), Qt::CaseSensitive))
        digits.chop(2);
    // A text still being typed ends in letters or blanks ("AV-16x16 x"); a designation ends in
    // its last count (or the "F2" suffix, dropped above).
    if (digits.isEmpty() || digits.back() < QLatin1Char('0') || digits.back() > QLatin1Char('9'))
        return false;
    util::NonDigitsToSpaces(digits);
    const QStringList groups = digits.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> numbers;
    if (groups.size() == 2) {
        numbers = {groups[0].toInt(), groups[1].toInt()};
    } else if (groups.size() == 1 && groups[0].size() >= 4 && groups[0].size() <= 6) {
        // One group splits as the model rule splits it.
        const QString &g = groups[0];
        int head = g.size() == 4 ? 2 : 3;
        if (g.size() == 5 && g.left(3).toInt() > 128)
            head = 2;
        numbers = {g.left(head).toInt(), g.mid(head).toInt()};
    } else {
        return false;
    }
    for (int n : numbers) {
        if (n < 1 || n > 128)
            return false;
    }
    try {
        const protocol::PortCounts c = protocol::ParseMtrxKind(text);
        if (counts)
            *counts = c;
    } catch (const util::Error &) {
        return false;
    }
    return true;
}

} // namespace ui
