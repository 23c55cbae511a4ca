#pragma once

#include "knx/Buffer.h"
#include "knx/ByteStream.h"
#include "knx/ValueFormatter.h"

namespace tarvo {
namespace knx {

/// A big-endian unsigned integer field at offset 0 (default 0). Reads and writes check the
/// field's bytes and return size(), so a subclass that overrides size() changes the count.
template <typename T>
class IntegerFormatter : public ValueFormatter<T>
{
public:
    using ValueFormatter<T>::ValueFormatter;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        this->value_ = static_cast<T>(readBigEndian(buffer.readBuffer(0, sizeof(T)), sizeof(T)));
        return this->size();
    }

    std::uint64_t writeImpl(Buffer& buffer) override
    {
        writeBigEndian(this->value_, buffer.readBuffer(0, sizeof(T)), sizeof(T));
        return this->size();
    }
};

} // namespace knx
} // namespace tarvo
