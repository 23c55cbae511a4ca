#pragma once

#include "frame/Buffer.h"
#include "frame/FrameDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::frame::knx {

/// True for the 4-bit APCI codes that carry 6 bits of data beside them: 0, 1, 2, 6, 7, 8,
/// 9, 10, 12, 13 and 14.
bool isShortApci(std::uint16_t code);

/// The APCI of an APDU that starts at its TPCI octet: the 4-bit code for a short APCI (the
/// data bits aside), the 10-bit code otherwise; the TPCI bits never count. Codes 6 and 7 are
/// short only while bits 5-3 of octet 1 are 0 (a 10-bit 0x188 or 0x1C8 is not ADC).
/// BufferTooSmallException (0x7002) below 2 octets.
std::uint16_t getApci(const Buffer& apdu);

/// Every APDU view of this namespace by name, with the APCI that getApci returns for it,
/// sorted by name in byte order. Classes of one APCI (medium variants, short and negative
/// forms, the restart types) each have their row; the two generic views have APCI 0.
std::vector<std::pair<std::string, std::uint16_t>> getAPCICodes();

/// Which APDUs of its APCI the factory makes a view for: those of `fewest` to `most` octets and,
/// where `flagValue` is not NoFlag, whose `flag` field holds it (the restart types share sizes).
struct ApduSizeTest
{
    static constexpr int NoFlag = -1;

    std::size_t fewest;
    std::size_t most;
    const FieldDescriptor* flag;
    int flagValue;
};

inline constexpr ApduSizeTest AnySize{0, std::numeric_limits<std::size_t>::max(), nullptr, ApduSizeTest::NoFlag};
/// No size: the generic views, which the factory never makes.
inline constexpr ApduSizeTest NoSize{1, 0, nullptr, ApduSizeTest::NoFlag};
constexpr ApduSizeTest atMost(std::size_t most)
{
    return {0, most, nullptr, ApduSizeTest::NoFlag};
}
constexpr ApduSizeTest atLeast(std::size_t fewest)
{
    return {fewest, std::numeric_limits<std::size_t>::max(), nullptr, ApduSizeTest::NoFlag};
}
constexpr ApduSizeTest between(std::size_t fewest, std::size_t most)
{
    return {fewest, most, nullptr, ApduSizeTest::NoFlag};
}

/// One APDU view class: its descriptor (name, APCI, minimum size), the factory's size test, and
/// its constructor over caller octets (none for the generic views, which the factory never makes).
struct ApduView
{
    using Make = std::shared_ptr<Buffer> (*)(std::uint8_t* octets, std::size_t length, Buffer::Mode mode);

    const FrameDescriptor* descriptor;
    ApduSizeTest sizes;
    Make make;
};

/// Every APDU view of this namespace, one row per class.
const ApduView* apduViews();
std::size_t apduViewCount();

} // namespace tarvo::frame::knx
