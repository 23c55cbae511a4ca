/*
 * Checks the framing of an RF frame and gathers its info block straight from the octets, so both
 * work on any Buffer, not just an Rf.
 */
#include "frame/knx/RfLayout.h"

#include "frame/FrameCodec.h"

#include <algorithm>

namespace tarvo::frame::knx {

namespace {

constexpr std::uint8_t RfInfoType = 0x02;
constexpr std::uint8_t RfInfoLength = 8;

} // namespace

bool RfLayout::isValid(const Buffer& frame)
{
    const std::size_t size = frame.getSize();
    // Must come first: the unsigned subtraction below would wrap for a shorter frame.
    if (size < FirstBlockSize)
        return false;
    // Rounds up so a partial last block counts. 23 octets give 1 + (11 + 17) / 18 = 2 blocks, so
    // the L-field must be 23 - 1 - 4 = 18.
    const std::size_t blocks = 1 + (size - FirstBlockSize + BlockSize - 1) / BlockSize;
    try
    {
        return FrameCodec::readNumber(frame, LField) == size - 1 - CrcSize * blocks
               && FrameCodec::readNumber(frame, CField) == CFieldValue
               && FrameCodec::readNumber(frame, EscField) == EscFieldValue;
    }
    catch (...)
    {
        return false;
    }
}

RfLayout::InfoBlock RfLayout::infoBlock(const Buffer& frame)
{
    InfoBlock block{RfInfoType, RfInfoLength};
    // Takes octets 3 to 9, 4 + 6 - 3 = 7 in all; they fill block octets 2 to 8 and leave the last
    // for the frame number.
    const Buffer info = frame.getBuffer(RfInfo.octet, SnDoa.octet + SnDoa.width - RfInfo.octet);
    std::copy(info.begin(), info.end(), block.begin() + 2);
    block.back() = static_cast<std::uint8_t>(FrameCodec::readNumber(frame, LpciFrameNumber));
    return block;
}

} // namespace tarvo::frame::knx
