#pragma once

#include "protocol/matrixmodel.h"

#include <QString>

namespace ui {

/// Whether a text typed into the model box is a whole model designation: it ends in a digit (or
/// in the "F2" suffix) and its digits give two port counts (two groups of digits, or one group
/// of four to six digits), each from 1 to 128.
/// Texts on the way to one ("AV-16x", "AV-1") and texts the counts would be guessed for are not.
/// `counts` receives the derived counts of a designation.
bool IsModelDesignation(const QString &text, protocol::PortCounts *counts = nullptr);

} // namespace ui
