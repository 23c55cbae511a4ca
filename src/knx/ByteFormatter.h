#pragma once

#include "knx/IntegerFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A one-octet field; the base of the one-octet payload formatters.
class ByteFormatter : public IntegerFormatter<std::uint8_t>
{
public:
    using IntegerFormatter::IntegerFormatter;
};

} // namespace knx
} // namespace tarvo
