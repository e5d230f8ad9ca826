#pragma once

#include "util/portnames.h"

// The crosspoint panel names its ports by the shared rules of util/portnames.h.
namespace ui {

using util::kInPortNameFile;
using util::kOutPortNameFile;
using util::LoadPortNames;
using util::ParsePortNames;
using util::PortName;

} // namespace ui
