/*
 * Ties the code in the first two octets of an APDU to the view class that decodes it. getApci
 * extracts the code, which is 4 or 10 bits wide, and the constant table behind apduViews pairs
 * each view's descriptor with a size test and a maker function. Several views may share one code,
 * so choosing one also takes the APDU's length and, for the two RestartType1 views, a flag. A
 * compile-time check proves that no two entries can claim the same APDU.
 */
#include "frame/knx/Apci.h"

#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/APCILong.h"
#include "frame/knx/APCIShort.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/AuthorizeResponse.h"
#include "frame/knx/DeviceDescriptorRead.h"
#include "frame/knx/DeviceDescriptorResponse.h"
#include "frame/knx/DomainAddressRead.h"
#include "frame/knx/DomainAddressResponsePl.h"
#include "frame/knx/DomainAddressResponseRf.h"
#include "frame/knx/DomainAddressSelectiveType0Read.h"
#include "frame/knx/DomainAddressSelectiveType1Read.h"
#include "frame/knx/DomainAddressSerialNumberRead.h"
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/DomainAddressSerialNumberResponsePl.h"
#include "frame/knx/DomainAddressSerialNumberResponseRf.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/DomainAddressSerialNumberWritePl.h"
#include "frame/knx/DomainAddressSerialNumberWriteRf.h"
#include "frame/knx/DomainAddressWritePl.h"
#include "frame/knx/DomainAddressWriteRf.h"
#include "frame/knx/FileStreamInfoReport.h"
#include "frame/knx/FunctionPropertyCommand.h"
#include "frame/knx/FunctionPropertyExtCommand.h"
#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/FunctionPropertyStateRead.h"
#include "frame/knx/FunctionPropertyStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse_Negative.h"
#include "frame/knx/GroupPropValueInfoReport.h"
#include "frame/knx/GroupPropValueRead.h"
#include "frame/knx/GroupPropValueResponse.h"
#include "frame/knx/GroupPropValueWrite.h"
#include "frame/knx/GroupValueRead.h"
#include "frame/knx/GroupValueResponse.h"
#include "frame/knx/GroupValueResponseShort.h"
#include "frame/knx/GroupValueWrite.h"
#include "frame/knx/GroupValueWriteShort.h"
#include "frame/knx/IndividualAddressRead.h"
#include "frame/knx/IndividualAddressResponse.h"
#include "frame/knx/IndividualAddressSerialNumberRead.h"
#include "frame/knx/IndividualAddressSerialNumberResponse.h"
#include "frame/knx/IndividualAddressSerialNumberWrite.h"
#include "frame/knx/IndividualAddressWrite.h"
#include "frame/knx/KeyResponse.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/MemoryBitWrite.h"
#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/MemoryExtWriteResponse.h"
#include "frame/knx/MemoryRead.h"
#include "frame/knx/MemoryResponse.h"
#include "frame/knx/MemoryWrite.h"
#include "frame/knx/NetworkParameterRead.h"
#include "frame/knx/NetworkParameterResponse.h"
#include "frame/knx/NetworkParameterWrite.h"
#include "frame/knx/PropertyDescriptionRead.h"
#include "frame/knx/PropertyDescriptionResponse.h"
#include "frame/knx/PropertyExtDescriptionRead.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueInfoReport.h"
#include "frame/knx/PropertyExtValueRead.h"
#include "frame/knx/PropertyExtValueResponse.h"
#include "frame/knx/PropertyExtValueWriteCon.h"
#include "frame/knx/PropertyExtValueWriteConRes.h"
#include "frame/knx/PropertyExtValueWriteUnCon.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "frame/knx/PropertyValueWrite.h"
#include "frame/knx/RestartType0.h"
#include "frame/knx/RestartType1.h"
#include "frame/knx/RestartType1Response.h"
#include "frame/knx/RouterMemoryRead.h"
#include "frame/knx/RouterMemoryResponse.h"
#include "frame/knx/RouterMemoryWrite.h"
#include "frame/knx/RouterStatusRead.h"
#include "frame/knx/RouterStatusResponse.h"
#include "frame/knx/RouterStatusWrite.h"
#include "frame/knx/RoutingTableOpen.h"
#include "frame/knx/RoutingTableRead.h"
#include "frame/knx/RoutingTableResponse.h"
#include "frame/knx/RoutingTableWrite.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knx/SystemNetworkParameterResponse.h"
#include "frame/knx/SystemNetworkParameterWrite.h"
#include "frame/knx/UserMemoryBitWrite.h"
#include "frame/knx/UserMemoryRead.h"
#include "frame/knx/UserMemoryResponse.h"
#include "frame/knx/UserMemoryWrite.h"
#include "frame/knx/UserMessageManufacturer0.h"
#include "frame/knx/UserMessageManufacturer1.h"
#include "frame/knx/UserMessageManufacturer2.h"
#include "frame/knx/UserMessageManufacturer3.h"
#include "frame/knx/UserMessageManufacturer4.h"
#include "frame/knx/UserMessageManufacturer5.h"
#include "frame/knx/UserMessageManufacturer6.h"

#include <algorithm>
#include <cstring>

namespace tarvo::frame::knx {

namespace {

// Gives each view class a plain function of one common signature, so that the table can hold its
// address. A class listed through view() therefore needs a constructor taking octets, length and
// mode.
template <class View>
std::shared_ptr<Buffer> make(std::uint8_t* octets, std::size_t length, Buffer::Mode mode)
{
    return std::make_shared<View>(octets, length, mode);
}

// The entry points at the static descriptor of the class instead of copying it, so name, APCI and
// minimum size are kept in one place. Without an argument the length does not matter, which suits
// a view that has its APCI to itself.
template <class View>
constexpr ApduView view(ApduSizeTest sizes = AnySize)
{
    return {&View::Descriptor, sizes, &make<View>};
}

/// A view that stands for any APDU of its form: listed with its APCI, never made by the factory.
template <class View>
constexpr ApduView generic()
{
    // There is no maker to call, so code that walks the table has to apply the size test before it
    // uses the pointer.
    return {&View::Descriptor, NoSize, nullptr};
}

// Stands for no upper limit where an entry spells out its whole size test, as the two RestartType1
// entries do to add their flag.
constexpr std::size_t NoMost = std::numeric_limits<std::size_t>::max();

/// Every APDU view; names, APCIs and minimum sizes come from their descriptors. Where classes share
/// an APCI (short and long forms, media, the restart types) the size tests tell them apart.
constexpr ApduView Apdus[] = {
    view<ADCRead>(),
    view<ADCResponse>(),
    generic<APCILong>(),
    generic<APCIShort>(),
    view<AuthorizeRequest>(),
    view<AuthorizeResponse>(),
    view<DeviceDescriptorRead>(),
    view<DeviceDescriptorResponse>(),
    view<DomainAddressRead>(),
    view<DomainAddressResponsePl>(atMost(7)),
    view<DomainAddressResponseRf>(atLeast(8)),
    view<DomainAddressSelectiveType0Read>(atMost(15)),
    view<DomainAddressSelectiveType1Read>(atLeast(16)),
    view<DomainAddressSerialNumberRead>(),
    view<DomainAddressSerialNumberResponseIp>(atLeast(29)),
    view<DomainAddressSerialNumberResponsePl>(atMost(13)),
    view<DomainAddressSerialNumberResponseRf>(between(14, 28)),
    view<DomainAddressSerialNumberWriteIp>(between(12, 13)),
    view<DomainAddressSerialNumberWritePl>(atMost(11)),
    view<DomainAddressSerialNumberWriteRf>(atLeast(14)),
    view<DomainAddressWritePl>(atMost(7)),
    view<DomainAddressWriteRf>(atLeast(8)),
    view<FileStreamInfoReport>(),
    view<FunctionPropertyCommand>(),
    view<FunctionPropertyExtCommand>(),
    view<FunctionPropertyExtStateRead>(),
    view<FunctionPropertyExtStateResponse>(),
    view<FunctionPropertyStateRead>(),
    view<FunctionPropertyStateResponse>(atLeast(5)),
    view<FunctionPropertyStateResponse_Negative>(atMost(4)),
    view<GroupPropValueInfoReport>(),
    view<GroupPropValueRead>(),
    view<GroupPropValueResponse>(),
    view<GroupPropValueWrite>(),
    view<GroupValueRead>(),
    view<GroupValueResponse>(atLeast(3)),
    view<GroupValueResponseShort>(atMost(2)),
    view<GroupValueWrite>(atLeast(3)),
    view<GroupValueWriteShort>(atMost(2)),
    view<IndividualAddressRead>(),
    view<IndividualAddressResponse>(),
    view<IndividualAddressSerialNumberRead>(),
    view<IndividualAddressSerialNumberResponse>(),
    view<IndividualAddressSerialNumberWrite>(),
    view<IndividualAddressWrite>(),
    view<KeyResponse>(),
    view<KeyWrite>(),
    view<MemoryBitWrite>(),
    view<MemoryExtRead>(),
    view<MemoryExtReadResponse>(),
    view<MemoryExtWrite>(),
    view<MemoryExtWriteResponse>(),
    view<MemoryRead>(),
    view<MemoryResponse>(),
    view<MemoryWrite>(),
    view<NetworkParameterRead>(),
    view<NetworkParameterResponse>(),
    view<NetworkParameterWrite>(),
    view<PropertyDescriptionRead>(),
    view<PropertyDescriptionResponse>(),
    view<PropertyExtDescriptionRead>(),
    view<PropertyExtDescriptionResponse>(),
    view<PropertyExtValueInfoReport>(),
    view<PropertyExtValueRead>(),
    view<PropertyExtValueResponse>(),
    view<PropertyExtValueWriteCon>(),
    view<PropertyExtValueWriteConRes>(),
    view<PropertyExtValueWriteUnCon>(),
    view<PropertyValueRead>(),
    view<PropertyValueResponse>(),
    view<PropertyValueWrite>(),
    view<RestartType0>(atMost(3)),
    view<RestartType1>({4, NoMost, &RestartType1::Response, 0}),
    view<RestartType1Response>({4, NoMost, &RestartType1::Response, 1}),
    view<RouterMemoryRead>(),
    view<RouterMemoryResponse>(),
    view<RouterMemoryWrite>(),
    view<RouterStatusRead>(),
    view<RouterStatusResponse>(),
    view<RouterStatusWrite>(),
    view<RoutingTableOpen>(),
    view<RoutingTableRead>(),
    view<RoutingTableResponse>(),
    view<RoutingTableWrite>(),
    view<SecureApdu>(),
    view<SystemNetworkParameterRead>(),
    view<SystemNetworkParameterResponse>(),
    view<SystemNetworkParameterWrite>(),
    view<UserMemoryBitWrite>(),
    view<UserMemoryRead>(),
    view<UserMemoryResponse>(),
    view<UserMemoryWrite>(),
    view<UserMessageManufacturer0>(),
    view<UserMessageManufacturer1>(),
    view<UserMessageManufacturer2>(),
    view<UserMessageManufacturer3>(),
    view<UserMessageManufacturer4>(),
    view<UserMessageManufacturer5>(),
    view<UserMessageManufacturer6>(),
};

/// True when the factory could choose both views for one APDU.
constexpr bool overlap(const ApduView& a, const ApduView& b)
{
    // Views of different APCIs never compete, and a range whose fewest exceeds its most admits no
    // length at all. The second rule lets APCILong and APCIShort, which both carry APCI 0, stand
    // in the table beside each other and beside a real view of that code.
    if (a.descriptor->apci != b.descriptor->apci || a.sizes.fewest > a.sizes.most || b.sizes.fewest > b.sizes.most)
        return false;
    // Flags separate two views only if both test one and the values differ, as with 0 for
    // RestartType1 and 1 for RestartType1Response, whose size ranges are equal. Only the values
    // are compared, so the two views must name the same flag field.
    if (a.sizes.flagValue != ApduSizeTest::NoFlag && b.sizes.flagValue != ApduSizeTest::NoFlag
        && a.sizes.flagValue != b.sizes.flagValue)
        return false;
    // Both ends of a range belong to it, so two ranges meet when each starts no later than the
    // other ends. Ranges of 4 to 13 and 14 to 28 stay apart because 14 <= 13 fails; if the second
    // began at 13, a length of 13 would suit both.
    return a.sizes.fewest <= b.sizes.most && b.sizes.fewest <= a.sizes.most;
}

// Tests each pair once, which is enough because overlap gives the same answer in either order. It
// shows that at most one view fits an APDU, not that some view does.
constexpr bool oneViewPerApdu()
{
    for (std::size_t i = 0; i < std::size(Apdus); ++i)
        for (std::size_t j = i + 1; j < std::size(Apdus); ++j)
            if (overlap(Apdus[i], Apdus[j]))
                return false;
    return true;
}
// With this holding, the order of the table cannot affect which view is chosen. A new view that
// shares an APCI with others needs a size test that keeps clear of theirs, or the build stops
// here.
static_assert(oneViewPerApdu(), "the size tests of the views of one APCI exclude each other");

// The set bits are 0, 1, 2, 6 to 10 and 12 to 14. Codes 3, 4, 5, 11 and 15 are only the upper four
// bits of a 10-bit code.
constexpr std::uint16_t ShortCodes = 0x77C7; // bit n set: code n is short
// Bit 6 is left out as well, since it is the one that tells code 6 from code 7; bits 2-0 are free
// to hold a channel from 0 to 7.
constexpr std::uint16_t AdcWideBits = 0x3B8;  // a 10-bit ADC code has none of bits 5-3 set
constexpr std::uint16_t AdcCodes = 0x180;

} // namespace

// Accepts either kind of code that getApci returns.
bool isShortApci(std::uint16_t code)
{
    // The range test must come first: a 10-bit code would shift by more than the width of the
    // integer, which is undefined. For code 11 the shift leaves 14, whose lowest bit is 0, so the
    // code is not short.
    return code < 16 && (ShortCodes >> code & 1u) != 0;
}

// Returns the 4-bit code of a short APCI and the full 10 bits otherwise. The two cannot be
// confused: the smallest code that needs 10 bits starts with 3, so wide results begin at 3 << 6 =
// 192, far above 15.
std::uint16_t getApci(const Buffer& apdu)
{
    // Both octets are read below, so a shorter buffer has no code to return and throws.
    if (apdu.getSize() < 2)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    const std::uint8_t* octets = apdu.getPointer();
    // The upper six bits of octet 0 are not part of the code and are masked off. Octets 00 80 give
    // 0 | 2 = 2, a short code.
    const auto code = static_cast<std::uint16_t>(((octets[0] & 0x03u) << 2) | (octets[1] >> 6));
    // Codes 6 and 7 are short only for the ADC frames, which the wide code has to settle.
    if (isShortApci(code) && code != 6 && code != 7)
        return code;
    const auto wide = static_cast<std::uint16_t>(((octets[0] & 0x03u) << 8) | octets[1]);
    // Octets 01 C3 give code 7 and wide 0x1C3; masked, that is 0x180, so the result is 7. Octets
    // 01 C8 also start with 7, but mask to 0x188 and return 0x1C8.
    return (wide & AdcWideBits) == AdcCodes ? code : wide;
}

// Lists every table entry, the two generic ones included, so one code can appear under several
// names.
std::vector<std::pair<std::string, std::uint16_t>> getAPCICodes()
{
    std::vector<const FrameDescriptor*> sorted;
    sorted.reserve(std::size(Apdus));
    for (const ApduView& apdu : Apdus)
        sorted.push_back(apdu.descriptor);
    // Sorts pointers, leaving the constant table as it is. strcmp orders by character code, so
    // capitals precede small letters and ADCRead comes before AuthorizeRequest.
    std::sort(sorted.begin(), sorted.end(),
              [](const FrameDescriptor* a, const FrameDescriptor* b) { return std::strcmp(a->name, b->name) < 0; });
    std::vector<std::pair<std::string, std::uint16_t>> codes;
    codes.reserve(sorted.size());
    for (const FrameDescriptor* descriptor : sorted)
        codes.emplace_back(descriptor->name, descriptor->apci);
    return codes;
}

// The array is constant and lives as long as the program, so callers may keep the pointer and must
// not free it. It carries no end mark: apduViewCount gives the bound.
const ApduView* apduViews()
{
    return Apdus;
}

std::size_t apduViewCount()
{
    return std::size(Apdus);
}

} // namespace tarvo::frame::knx
