#pragma once

namespace ostrel {

// The processors this process may run on (its CPU affinity, so a process
// pinned to two cores counts two), at least 1.
unsigned usableCores();

} // namespace ostrel
