#pragma once

#include "knx/Buffer.h"
#include "knx/ValueFormatter.h"

namespace tarvo {
namespace knx {

/// A leaf formatter for a value type that is a fixed block of V::Size bytes
/// (IpAddress, SixByteArray): copied in and out at offset 0, reset to V() by setDefaults.
template <typename V>
class BlockFormatter : public ValueFormatter<V, V::Size>
{
public:
    using ValueFormatter<V, V::Size>::ValueFormatter;

    void setDefaults() override { this->value_ = V(); }

protected:
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        this->value_ = V(buffer.readBuffer(0, V::Size), V::Size);
        return V::Size;
    }

    std::uint64_t writeImpl(Buffer& buffer) override
    {
        buffer.writeBuffer(0, this->value_.getDataBuffer(), V::Size);
        return V::Size;
    }
};

} // namespace knx
} // namespace tarvo
