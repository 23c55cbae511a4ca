#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace tarvo {
namespace knx {

/// A fixed-length text field of N bytes. A read takes the bytes before the first zero byte;
/// a write cuts the text to N - 1 bytes and always ends the field with a zero byte.
/// The text is handled as bytes; its character set belongs to the owner.
template <std::size_t N>
class StringFormatter : public AbstractFormatter
{
    static_assert(N > 0, "the field needs room for its terminating zero byte");

public:
    std::string text;

    std::uint64_t size() const override { return N; }
    bool isValid() const override { return true; }

protected:
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        const auto* first = reinterpret_cast<const char*>(buffer.readBuffer(0, N));
        text.assign(first, ::strnlen(first, N));
        return N;
    }

    std::uint64_t writeImpl(Buffer& buffer) override
    {
        std::array<std::uint8_t, N> image{};
        std::memcpy(image.data(), text.data(), std::min(text.size(), N - 1));
        buffer.writeBuffer(0, image.data(), N);
        return N;
    }
};

} // namespace knx
} // namespace tarvo
