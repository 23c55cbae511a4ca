/*
 * Zeroes a memory block through explicit_bzero, skipping null or empty ones.
 */
#include "utility/ScopedWipe.h"

#include <string.h>

namespace tarvo::utility {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data != nullptr && size != 0)
        ::explicit_bzero(data, size);
}

} // namespace tarvo::utility
