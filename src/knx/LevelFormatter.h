#pragma once

#include "knx/ByteFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// One access-level byte: the authorize and key responses.
class LevelFormatter : public ByteFormatter
{
public:
    void setLevel(std::uint8_t level) { set(level); }
    std::uint8_t getLevel() const { return get(); }
};

} // namespace knx
} // namespace tarvo
