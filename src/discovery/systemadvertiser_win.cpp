/*
 * Makes the system advertiser one that publishes nothing and reports, from the event loop, that it
 * is unavailable.
 */
#include "serviceadvertiser.h"

namespace discovery {

std::unique_ptr<ServiceAdvertiser> CreateSystemAdvertiser(QObject *parent) {
    return std::make_unique<UnavailableAdvertiser>(QObject::tr("not available on this system"),
                                                   parent);
}

} // namespace discovery
