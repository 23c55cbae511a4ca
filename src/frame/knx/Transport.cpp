/*
 * Reads a cEMI transport-layer message through views of its octets and decodes it into a property
 * collection. One table of message codes drives both the validity test and the numbered flag. The
 * NPDU and TPDU getters, const ones included, point a mutable member at the message's octet and
 * return that member, so repeated calls hand out the same object. The APDU is taken from the TPCI
 * octet to the end of the message.
 */
#include "frame/knx/Transport.h"

#include "frame/FrameCodec.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "frame/knx/GenericAdditionalInfo.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <string>

namespace tarvo::frame::knx {

namespace {

/// The message codes of the transport-layer services, and whether their PDU is numbered.
struct TransportService
{
    std::uint8_t code;
    bool numbered;
};

// A row added here makes its code pass isValid and sets the numbered flag that
// toPropertyCollection reports for it.
constexpr TransportService Services[] = {
    {0x41, true},  // T_Data_Connected.req
    {0x4A, false}, // T_Data_Individual.req
    {0x89, true},  // T_Data_Connected.ind
    {0x94, false}, // T_Data_Individual.ind
};

const TransportService* serviceOf(std::uint8_t code)
{
    const TransportService* found = std::find_if(std::begin(Services), std::end(Services),
                                                 [code](const TransportService& s) { return s.code == code; });
    // The pointer refers to the static table, so it stays usable for the whole run; null means the
    // code is not one of the four services.
    return found == std::end(Services) ? nullptr : found;
}

} // namespace

Transport::Transport()
    : CemiMessage(HeaderSize, DefaultCapacity)
{
}

Transport::Transport(std::uint8_t messageCode)
    : Transport()
{
    // The delegated constructor has already laid out the zeroed header, so the code has an octet
    // to go into.
    setMessageCode(messageCode);
}

Transport::Transport(std::uint8_t* data, std::size_t size, Mode mode)
    : CemiMessage(data, size, mode)
{
}

Transport::~Transport() = default;

NPDU& Transport::getNpdu()
{
    return bind(_npdu, FrameCodec::readBytes(*this, NpduOctet));
}

TPDU& Transport::getTpdu()
{
    return bind(_tpdu, FrameCodec::readBytes(*this, TpduOctet));
}

const NPDU& Transport::getNpdu() const
{
    return bind(_npdu, FrameCodec::readBytes(*this, NpduOctet));
}

const TPDU& Transport::getTpdu() const
{
    return bind(_tpdu, FrameCodec::readBytes(*this, TpduOctet));
}

bool Transport::hasApdu() const
{
    return holdsApdu();
}

Buffer Transport::getApduBuffer(bool copy) const
{
    get(FrameCodec::offsetOf(*this, Apdu)); // OutOfBoundsException when the message ends before its TPCI
    const Buffer apdu = FrameCodec::readBytes(*this, Apdu);
    return copy ? Buffer(apdu.getVector()) : apdu;
}

bool Transport::isValid() const
{
    // The length test comes first, so a message that is too short yields false before its code is
    // read.
    if (!holdsHeader())
        return false;
    return serviceOf(getMessageCode()) != nullptr;
}

void Transport::toPropertyCollection(utility::PropertyCollection& collection) const
{
    collection.setProperty("frame.name", std::string("Transport"));
    collection.setProperty("frame.protocol", std::string("knx"));
    const std::uint8_t code = getMessageCode();
    collection.setProperty(MessageCode.key, code);
    collection.setProperty(AdditionalInfoLength.key, getAdditionalInfoLength());
    joinAdditionalInfo(collection, GenericAdditionalInfo::UnknownBroadcast);
    const TransportService* service = serviceOf(code);
    collection.setProperty("tpdu.data_control_flag", std::int32_t{0});
    // Codes 0x41 and 0x89 give 1; 0x4A, 0x94 and a code missing from the table give 0, so an
    // unknown code is still decoded.
    collection.setProperty("tpdu.numbered", std::int32_t{service != nullptr && service->numbered ? 1 : 0});
    joinPart(collection, NpduOctet.key, [this]() -> const NPDU& { return getNpdu(); });
    // A message ending at its TPCI octet has no APDU to decode and gets no such entries; otherwise
    // a view is enough, as it is used only during this call.
    if (hasApdu())
        joinApdu(collection, getApduBuffer(false));
    writeFrameData(collection);
}

} // namespace tarvo::frame::knx
