#pragma once

#include "knx/ValueFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A big-endian 32-bit field at offset 0 (default 0). A read from fewer than four bytes
/// throws Poco::Exception "Buffer Overrun".
class UIntFormatter : public ValueFormatter<std::uint32_t>
{
public:
    using ValueFormatter::ValueFormatter;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;
};

} // namespace knx
} // namespace tarvo
