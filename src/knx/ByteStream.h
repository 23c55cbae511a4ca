#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarvo {
namespace knx {

/// A value of type T overlaid with its bytes.
template <typename T>
union ByteStreamUnion
{
    T value;
    std::uint8_t bytes[sizeof(T)];
};

/// Reverses the four bytes of a float.
void flipBytes(ByteStreamUnion<float>& data);

/// Turns host byte order into wire order (big-endian) and back.
template <typename T>
void flipData(ByteStreamUnion<T>& data)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (sizeof(T) > 1)
        std::reverse(std::begin(data.bytes), std::end(data.bytes));
#else
    (void)data;
#endif
}

template <>
inline void flipData<float>(ByteStreamUnion<float>& data)
{
    flipBytes(data);
}

/// The unsigned big-endian number in the first `count` (at most 8) bytes of `data`.
inline std::uint64_t readBigEndian(const std::uint8_t* data, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | data[i];
    return value;
}

/// The low `count` bytes of value, big-endian, into `data`.
inline void writeBigEndian(std::uint64_t value, std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        data[count - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace detail {
[[noreturn]] void throwBufferOverrun();
}

/// The index-th element of N wire-order bytes of a byte stream;
/// throws Poco::Exception "Buffer Overrun" when the stream is too short.
template <typename T, std::size_t N>
T fromByteStream(const std::uint8_t* data, std::size_t length, std::size_t index)
{
    static_assert(N == sizeof(T), "element size must match the value type");
    if (data == nullptr || index >= length / N)
        detail::throwBufferOverrun();
    ByteStreamUnion<T> u;
    std::memcpy(u.bytes, data + index * N, N);
    flipData(u);
    return u.value;
}

template <typename T, std::size_t N>
T fromByteStream(const std::vector<std::uint8_t>& data, std::size_t index)
{
    return fromByteStream<T, N>(data.data(), data.size(), index);
}

} // namespace knx
} // namespace tarvo
