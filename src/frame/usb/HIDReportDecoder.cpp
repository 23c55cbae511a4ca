/*
 * Checks, decodes and dumps single KNX USB HID reports, with no state that links the reports of
 * one transfer. The sequence number in the high half of octet 1 picks the form: 1 means that a
 * transfer header follows in octets 3 to 10. The dump works on raw octets and bounds itself by the
 * size given, so it also takes short reports.
 */
#include "frame/usb/HIDReportDecoder.h"

#include "frame/Buffer.h"
#include "frame/usb/HIDReportFramePartial.h"
#include "frame/usb/HIDReportFrameStart.h"
#include "utility/HexDump.h"

#include <algorithm>

namespace tarvo::frame::usb {

namespace {

constexpr std::uint8_t CemiEmiId = 3;
constexpr std::size_t StartHeaderEnd = 11;
constexpr std::size_t PartialHeaderEnd = 3;

} // namespace

bool isValid(const Buffer& buffer)
{
    // The size comes first, since the octets below are read without a further check.
    if (buffer.getSize() != HIDReport::Size)
        return false;
    const std::uint8_t* p = buffer.getPointer();
    // An octet of 0x13 gives sequence number 1 and packet type 3.
    const unsigned sequence = p[1] >> 4;
    const unsigned type = p[1] & 0x0Fu;
    return p[0] == HIDReport::ReportId && sequence >= 1 && sequence <= HIDReport::MaxSequenceNumber &&
           type >= PacketStartEnd && type <= PacketEndPartial && p[2] >= 1 && p[2] <= HIDReport::MaxData;
}

void toPropertyCollection(utility::PropertyCollection& collection, const Buffer& buffer)
{
    auto* data = const_cast<std::uint8_t*>(buffer.getPointer());
    // Both views only read: the reference mode never writes the caller's octets here.
    const HIDReportFramePartial partial(data, buffer.getSize(), Buffer::Reference);
    if (partial.getSequenceNumber() == 1)
        HIDReportFrameStart(data, buffer.getSize(), Buffer::Reference).toPropertyCollection(collection);
    else
        partial.toPropertyCollection(collection);
}

std::string dumpReport(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return std::string();
    // All 11 octets must be there before octets 5 to 8 are read. A shorter first report is dumped
    // like a partial one.
    const bool start = size >= StartHeaderEnd && (data[1] >> 4) == 1;
    const std::size_t headerEnd = std::min(size, start ? StartHeaderEnd : PartialHeaderEnd);
    if (start && data[7] == ProtocolDeviceFeature)
        return utility::HexDump::plain(data, size);
    if (start && data[7] == ProtocolKnxTunnel && data[8] == CemiEmiId)
    {
        // The data length counts the 8 header octets too: 61 leaves 53 for the body, and 8 or less
        // leaves 0 instead of wrapping.
        const std::size_t carried = data[2] > HIDReport::HeaderLength ? data[2] - HIDReport::HeaderLength : 0;
        const std::size_t body = std::min(carried, size - headerEnd);
        // A telegram that goes on in the next report is only the head of one here.
        const std::size_t bodyLength = static_cast<std::size_t>((data[5] << 8) | data[6]);
        // With a body length of 100 and 53 octets here, 47 are still to come, so this is a head.
        const bool head = bodyLength > body || (data[1] & 0x0Fu) == PacketStartPartial;
        return utility::HexDump::carrying(data, size, headerEnd, headerEnd + body,
                                          head ? utility::HexDump::Extent::Head : utility::HexDump::Extent::Whole);
    }
    // A partial report or another EMI form: nothing behind the header is placed.
    return utility::HexDump::carrying(data, size, headerEnd, headerEnd, utility::HexDump::Extent::Whole);
}

} // namespace tarvo::frame::usb
