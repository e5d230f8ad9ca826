#include "comportmap.h"

namespace protocol {

// Interim until the per-user store lands: the defaults stand and nothing is kept.
ComPortMap ComPortMap::load() {
    return ComPortMap();
}

bool ComPortMap::save() const {
    return false;
}

} // namespace protocol
