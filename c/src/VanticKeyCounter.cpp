/*
 * Draws keys from one atomic counter without a lock; concurrent callers get different keys.
 */
#include "VanticKeyCounter.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace {

/// The last key drawn; 0 before the first.
std::atomic<std::int32_t> lastKey{0};

} // namespace

unsigned int VanticKeyCounter::next()
{
    std::int32_t last = lastKey.load();
    std::int32_t next = 0;
    // A failed exchange reloads last with the current value, so next is computed afresh.
    do
        next = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
    while (!lastKey.compare_exchange_weak(last, next));
    return static_cast<unsigned int>(next);
}

void VanticKeyCounter::setLastKey(int key)
{
    lastKey.store(key);
}
