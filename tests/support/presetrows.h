/*
 * Turns preset rows into "name|switch|timing" strings and back, so tests compare rows as text
 * lists.
 */
#pragma once

#include "presets/presetfile.h"

#include <QList>
#include <QStringList>

namespace testsupport {

/// Rows as "name|switch|timing", for readable comparisons.
inline QStringList show(const QList<presets::PresetRow> &rows) {
    QStringList out;
    for (const presets::PresetRow &r : rows)
        out << r.Name + '|' + r.Switch + '|' + r.Timing;
    return out;
}

/// The inverse of show().
inline QList<presets::PresetRow> rowsOf(const QStringList &shown) {
    QList<presets::PresetRow> rows;
    for (const QString &s : shown) {
        const QStringList f = s.split('|');
        // A missing field becomes an empty string, so "a|b" gives an empty timing.
        rows.append({f.value(0), f.value(1), f.value(2)});
    }
    return rows;
}

} // namespace testsupport
