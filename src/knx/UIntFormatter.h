#pragma once

#include "knx/IntegerFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A big-endian 32-bit field. A read from fewer than four bytes throws
/// Poco::Exception "Buffer Overrun"; reads and writes always count 4.
class UIntFormatter : public IntegerFormatter<std::uint32_t>
{
public:
    using IntegerFormatter::IntegerFormatter;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;
};

} // namespace knx
} // namespace tarvo
