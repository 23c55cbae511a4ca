#pragma once

#include "knx/ValueFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A field of one octet at offset 0 (default 0). Reads and writes return size(),
/// so a subclass that overrides size() changes the count.
class ByteFormatter : public ValueFormatter<std::uint8_t>
{
public:
    using ValueFormatter::ValueFormatter;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;
};

} // namespace knx
} // namespace tarvo
