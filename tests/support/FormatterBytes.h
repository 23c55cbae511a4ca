#pragma once

#include "knx/AbstractFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace test {

/// What a formatter writes, as a fresh byte vector.
inline std::vector<std::uint8_t> written(knx::AbstractFormatter& formatter)
{
    std::vector<std::uint8_t> bytes;
    formatter.write(bytes);
    return bytes;
}

} // namespace test
} // namespace tarvo
