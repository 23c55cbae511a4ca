#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace tarvo {
namespace knx {
namespace cemi {

Frame::Frame()
{
    addLinkLayerFormatters();
}

Frame::~Frame() = default;

void Frame::addLinkLayerFormattersImpl()
{
    addFormatter(&additionalInfo_);
    addFormatter(&controlField());
    addFormatter(&addressOctet());
    addFormatter(&getSrcAddressFormatter());
    addFormatter(&getDestAddressFormatter());
    addFormatter(&npduLength_);
    addFormatter(&getTpciApciFormatter());
}

std::uint64_t Frame::readImpl(const Buffer& buffer)
{
    if (!isAppendOnly())
        return Formatter::readImpl(buffer);
    // The message code, then the fields addLinkLayerFormattersImpl() appends, in its order.
    constexpr std::size_t OwnChildren = 8;
    const std::uint64_t offset =
        readMembers(buffer, 0, messageCodeField(), additionalInfo_, controlField(), addressOctet(), srcField(),
                    destField(), npduLength_, tpciApciField());
    // A telegram that appends the payload right after them (GenericTelegram) ends with it.
    if (children().size() == OwnChildren + 1 && children().back() == &getGreedyFormatter())
        return readMembers(buffer, offset, payloadField());
    return readChildrenFrom(buffer, OwnChildren, offset);
}

void Frame::setDefaults()
{
    LinkLayerFrame::setDefaults();
    additionalInfo_.setDefaults();
    extendedByLength_ = false;
}

void Frame::setControl1(std::uint8_t octet)
{
    controlField().set(octet);
    extendedByLength_ = false;
}

void Frame::setFrameTypeFlag(std::uint8_t flag)
{
    controlField().setFrameTypeFlag(flag);
    extendedByLength_ = false;
}

void Frame::postRead()
{
    LinkLayerFrame::postRead();
    // A received long telegram is extended because of its length; reused for a shorter one it
    // must go out as a standard frame.
    extendedByLength_ = controlField().isExtendedFrame() && getExtendedFrameFormat() == 0 &&
                        getNpduLength() > MaxStandardNpduLength;
}

void Frame::prepareWrite()
{
    // The length octet cannot announce more; cutting it modulo 256 would misstate the payload.
    const std::uint64_t length = computeNpduLength();
    if (length > MaxNpduLength)
        throw Poco::InvalidArgumentException(
            fmt::format("NPDU length {} does not fit the cEMI length octet (at most {})", length,
                        static_cast<unsigned>(MaxNpduLength)));
    LinkLayerFrame::prepareWrite();
    if (getNpduLength() > MaxStandardNpduLength)
    {
        if (controlField().isStandardFrame())
        {
            controlField().setFrameTypeFlag(0);
            extendedByLength_ = true;
        }
    }
    else if (extendedByLength_)
    {
        controlField().setFrameTypeFlag(1);
        extendedByLength_ = false;
    }
}

unsigned Frame::getTransportType() const
{
    if (isGroupAddress())
        return getDestAddress() == 0 ? T_Data_Broadcast : T_Data_Group;
    if (isDataFrame())
        return isNumbered() ? T_Data_Connected : T_Data_Individual;
    const unsigned disconnectOrNack = getTransportLayerControlData() & 1u;
    return (isNumbered() ? T_ACK : T_Connect) + disconnectOrNack;
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
