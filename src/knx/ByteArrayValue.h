#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// The common part of the fixed-size byte values (IpAddress, SixByteArray): N bytes in
/// wire order, compared byte-wise from byte 0, which is their numeric order.
template <typename Derived, std::size_t N>
class ByteArrayValue
{
public:
    static constexpr std::size_t Size = N;

    std::uint8_t* getDataBuffer() { return bytes_.data(); }
    const std::uint8_t* getDataBuffer() const { return bytes_.data(); }
    std::vector<std::uint8_t> toVector() const { return std::vector<std::uint8_t>(bytes_.begin(), bytes_.end()); }

    friend bool operator==(const Derived& a, const Derived& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Derived& a, const Derived& b) { return a.bytes_ != b.bytes_; }
    friend bool operator<(const Derived& a, const Derived& b) { return a.bytes_ < b.bytes_; }
    friend bool operator<=(const Derived& a, const Derived& b) { return a.bytes_ <= b.bytes_; }
    friend bool operator>(const Derived& a, const Derived& b) { return a.bytes_ > b.bytes_; }
    friend bool operator>=(const Derived& a, const Derived& b) { return a.bytes_ >= b.bytes_; }

protected:
    ByteArrayValue() = default;
    explicit ByteArrayValue(const std::array<std::uint8_t, N>& bytes) : bytes_(bytes) {}

    std::array<std::uint8_t, N> bytes_{};
};

} // namespace knx
} // namespace tarvo
