#pragma once

namespace util {

/// Raises this process's soft limit of open descriptors to its hard limit, so that a server
/// flooded with connections runs out as late as the system allows. Returns the soft limit now,
/// or -1 where the platform has no such limit or it cannot be read (nothing is changed there).
long long RaiseDescriptorLimit();

} // namespace util
