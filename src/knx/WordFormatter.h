#pragma once

#include "knx/IntegerFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A big-endian 16-bit field; the base of the word payload formatters.
class WordFormatter : public IntegerFormatter<std::uint16_t>
{
public:
    using IntegerFormatter::IntegerFormatter;
};

} // namespace knx
} // namespace tarvo
