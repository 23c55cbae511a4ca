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
    // A long telegram goes out as an extended frame. A shorter one leaves the flag as it is: a
    // frame once marked extended stays extended until the caller sets the flag back or calls
    // setDefaults() (an extended frame may carry a short NPDU).
    if (getNpduLength() > MaxStandardNpduLength)
        controlField().setFrameTypeFlag(0);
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
