/*
 * Reads and writes the read-back period as a decimal string value in the settings store. Both
 * directions clamp to 0..kMaxSeconds, and load gives 0 for a missing value or one that is not an
 * integer, so "90" loads as 90, "9000" as 3600 and "abc" as 0.
 */
#include "readbacksetting.h"

#include "settings/valuestore.h"

#include <algorithm>

namespace ui {

int ReadBackSetting::load(settings::ValueStore &store) {
    QString text;
    if (!settings::RegReadString(store, QLatin1String(kValueName), &text))
        return 0;
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    return ok ? std::clamp(seconds, 0, kMaxSeconds) : 0;
}

bool ReadBackSetting::save(settings::ValueStore &store, int seconds) {
    if (!store.openKey())
        return false;
    const bool ok = store.writeString(QLatin1String(kValueName),
                                      QString::number(std::clamp(seconds, 0, kMaxSeconds)));
    store.closeKey();
    return ok;
}

} // namespace ui
