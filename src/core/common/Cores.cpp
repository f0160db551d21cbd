/*
 * Counts the CPUs in this process's affinity mask, falling back to the hardware thread count, and
 * never returns 0.
 */
#include "core/common/Cores.h"

#include <thread>

#include <sched.h>

namespace ostrel {

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        if (const int count = CPU_COUNT(&set); count > 0)
            return unsigned(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace ostrel
