#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The window was designed for Windows faces ("MS Sans Serif", "宋体", "黑体", "Courier New").
// Each face maps to the nearest installed family, with a CJK family behind it so Chinese texts
// never lose their glyphs whatever the face.
namespace ui {

/// Pixel height of the pages' text.
constexpr int kPageFontPixels = 12;

/// The installed family that stands for a design face (e.g. "宋体" -> "WenQuanYi Micro Hei");
/// the application's default family when no candidate is installed.
QString ResolveFace(const QString &face);

/// A font of the design face `face` at `pixelSize`, with the CJK fallback family behind it.
QFont FaceFont(const QString &face, int pixelSize);

/// The traffic lists' face: "Courier New" or the nearest installed monospace family.
QFont MonospaceFont(int pixelSize);

/// The design face a widget's font was last given through SetFace (empty when none).
QString FaceOf(const QWidget *widget);

/// Gives `widget` the design face `face` (keeping its pixel size); an empty face leaves it as it
/// is. Children that use their parent's font follow.
void SetFace(QWidget *widget, const QString &face);

} // namespace ui
