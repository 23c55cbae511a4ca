/*
 * Builds, splits and renders whole KNXnet/IP frames. The constructors that take a service type
 * write a default header first, because setBody finds the body's start in octet 0 and then brings
 * total length and frame size into line. For reading, getHeader and getBody cut views at that same
 * length, and getBodyPolymorphic picks a body class from a table by the header's service type.
 * Rendering uses both paths and puts a placeholder where a part cannot be read.
 */
#include "frame/knxnetip/KnxNetIpFrame.h"

#include "frame/FrameCodec.h"

#include "frame/NestedPart.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SearchResponseBody.h"
#include "frame/knxnetip/SecureWrapperBody.h"
#include "frame/knxnetip/SessionAuthenticateBody.h"
#include "frame/knxnetip/SessionRequestBody.h"
#include "frame/knxnetip/SessionResponseBody.h"
#include "frame/knxnetip/SessionStatusBody.h"
#include "frame/knxnetip/TimerNotifyBody.h"
#include "utility/HexDump.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo::frame::knxnetip {

namespace {

/// Room kept behind a body given at construction, for a body that grows afterwards.
constexpr std::size_t SpareRoom = 500;

/// Header and body octets, refused when the 16-bit total length cannot carry them.
std::size_t totalOf(std::size_t header, std::size_t body)
{
    // Subtracting from the maximum keeps the test from overflowing on a huge body, and a header
    // length of at most 255 keeps the difference positive. With a 6-octet header, 65529 body
    // octets give 65535 and pass, while 65530 throw.
    if (body > KnxNetIpFrame::MaxSize - header)
        throw Poco::RangeException("The body length is to large.");
    return header + body;
}

/// A fresh header of the type at octets 0..5.
void writeHeader(Buffer& frame, knx::ServiceType type)
{
    // The defaults carry no service type, so it is written separately; the total length stays 6
    // until setBody raises it.
    FrameCodec::applyDefaults(frame, KnxNetIpHeader::Descriptor);
    FrameCodec::writeNumber(frame, KnxNetIpHeader::ServiceTypeId, static_cast<std::uint16_t>(type));
}

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.frame.knxnetip.Frame");
    return instance;
}

using BodyMaker = std::shared_ptr<AbstractProtocolFrame> (*)(std::uint8_t*, std::size_t);

template <class Body>
std::shared_ptr<AbstractProtocolFrame> viewBody(std::uint8_t* data, std::size_t size)
{
    return std::make_shared<Body>(data, size, Buffer::Reference);
}

struct BodyClass
{
    std::uint16_t serviceType;
    BodyMaker make;
};

/// The body class of each service type. The tunnelling-feature services (0x0422 to 0x0425) are
/// not here: their users make a TunnelingFeatureBody from getBody() themselves.
constexpr BodyClass BodyClasses[] = {
    {0x0201, viewBody<Hpai>},                       // search request: discovery endpoint
    {0x0202, viewBody<SearchResponseBody>},         // search response
    {0x0203, viewBody<Hpai>},                       // description request: control endpoint
    {0x0204, viewBody<DescriptionResponseBody>},    // description response
    {0x020B, viewBody<ExtendedSearchRequestBody>},  // extended search request
    {0x020C, viewBody<ExtendedSearchResponseBody>}, // extended search response
    {0x0950, viewBody<SecureWrapperBody>},          // secure wrapper
    {0x0951, viewBody<SessionRequestBody>},         // session request
    {0x0952, viewBody<SessionResponseBody>},        // session response
    {0x0953, viewBody<SessionAuthenticateBody>},    // session authenticate
    {0x0954, viewBody<SessionStatusBody>},          // session status
    {0x0955, viewBody<TimerNotifyBody>},            // timer notify
};

constexpr const char* Unreadable = "---";

} // namespace

KnxNetIpFrame::KnxNetIpFrame() = default;

KnxNetIpFrame::KnxNetIpFrame(const std::vector<std::uint8_t>& octets)
    : AbstractProtocolFrame(octets)
{
}

KnxNetIpFrame::KnxNetIpFrame(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : AbstractProtocolFrame(data, length, mode)
{
}

KnxNetIpFrame::KnxNetIpFrame(knx::ServiceType type, unsigned int bodyCapacity)
    : AbstractProtocolFrame(KnxNetIpHeader::DefaultHeaderLength, KnxNetIpHeader::DefaultHeaderLength + bodyCapacity)
{
    writeHeader(*this, type);
}

// totalOf runs in the initializer list, ahead of the base's allocation. The header has to be
// written before setBody, which reads octet 0. A body with size and capacity 10 gives a frame of
// 16 octets with room for 516.
KnxNetIpFrame::KnxNetIpFrame(knx::ServiceType type, const Buffer& body)
    : AbstractProtocolFrame(totalOf(KnxNetIpHeader::DefaultHeaderLength, body.getSize()),
                            KnxNetIpHeader::DefaultHeaderLength + SpareRoom + body.getCapacity())
{
    writeHeader(*this, type);
    setBody(body);
}

KnxNetIpFrame::KnxNetIpFrame(knx::ServiceType type, const std::vector<std::uint8_t>& body)
    : AbstractProtocolFrame(totalOf(KnxNetIpHeader::DefaultHeaderLength, body.size()),
                            KnxNetIpHeader::DefaultHeaderLength + SpareRoom + body.size())
{
    writeHeader(*this, type);
    setBody(body);
}

KnxNetIpFrame::~KnxNetIpFrame() = default;

KnxNetIpHeader KnxNetIpFrame::getHeader() const
{
    // The local Buffer is itself a view, so the returned header points into the frame and stays
    // usable after the local is gone.
    Buffer header = getBuffer(0, get(0));
    return KnxNetIpHeader(header.getPointer(), header.getSize(), Buffer::Reference);
}

bool KnxNetIpFrame::isValid() const
{
    return checkDatagram(*this) == DatagramCheck::Valid;
}

void KnxNetIpFrame::setDefaults()
{
    // getHeader throws on an empty frame, so octet 0 must already hold a usable header length
    // here.
    getHeader().setDefaults();
    setSize(KnxNetIpHeader::DefaultHeaderLength);
}

void KnxNetIpFrame::setBody(const Buffer& body)
{
    const std::size_t header = get(0);
    // Computing the total first leaves the frame untouched when it throws. The header view is
    // fetched after setBuffer, so it does not rely on the octets staying in place while the frame
    // grows. setSize then cuts off what is left of a longer old body: 4 octets over 20 old ones
    // give a size of 10.
    const std::size_t total = totalOf(header, body.getSize());
    setBuffer(header, body);
    getHeader().setTotalLength(static_cast<std::uint16_t>(total));
    setSize(total);
}

void KnxNetIpFrame::setBody(const std::vector<std::uint8_t>& body)
{
    setBody(Buffer(body));
}

AbstractProtocolFrame KnxNetIpFrame::getBody() const
{
    return AbstractProtocolFrame(getBuffer(get(0)));
}

std::shared_ptr<AbstractProtocolFrame> KnxNetIpFrame::getBodyPolymorphic() const
{
    // The pointer of this local view leads into the frame, so the typed body may outlive the
    // local. A type without a table row, such as 0x0422, is logged in decimal (1058) and gets the
    // plain view.
    AbstractProtocolFrame body = getBody();
    const std::uint16_t type = getHeader().getServiceTypeId();
    for (const BodyClass& entry : BodyClasses)
        if (entry.serviceType == type)
            return entry.make(body.getPointer(), body.getSize());
    poco_warning(logger(), fmt::format("Unsupported service type {}", type));
    return viewBody<AbstractProtocolFrame>(body.getPointer(), body.getSize());
}

void KnxNetIpFrame::toPropertyCollection(utility::PropertyCollection& collection) const
{
    // The ranges are found on the frame's own octets, but the zeroing works on a copy, so
    // rendering leaves the frame unchanged.
    const utility::HexDump::Ranges hidden = utility::HexDump::keyMaterial(getPointer(), getSize());
    std::vector<std::uint8_t> data = getVector();
    FrameCodec::zeroKeyOctets(data, 0, hidden);
    collection.setProperty("frame.data", data);
    collection.setProperty("frame.size", static_cast<std::uint64_t>(getSize()));
    collection.setProperty("frame.protocol", std::string(Protocol));
    collection.setProperty("frame.name", std::string("KnxNetIpFrame"));

    bool joined = false;
    // When getHeader throws, joined stays false and the placeholder is set; the body is still
    // tried on its own.
    try
    {
        joined = joinFrameProperties(collection, "header", getHeader());
    }
    catch (...)
    {
    }
    if (!joined)
        collection.setProperty("header", Unreadable);

    joined = false;
    try
    {
        joined = joinFrameProperties(collection, "body", *getBodyPolymorphic());
        if (joined && !hidden.empty())
        {
            // The cEMI message lies in the body, which starts behind the header.
            std::vector<std::uint8_t> body = collection.getProperty("body.frame.data").extract<std::vector<std::uint8_t>>();
            // The body's vector starts at frame offset get(0), so the ranges are shifted by it:
            // behind a 6-octet header, a key octet at frame offset 30 is element 24 here.
            FrameCodec::zeroKeyOctets(body, get(0), hidden);
            collection.setProperty("body.frame.data", body);
        }
    }
    catch (...)
    {
        joined = false;
    }
    if (!joined)
        collection.setProperty("body", Unreadable);
}

bool joinFrameProperties(utility::PropertyCollection& target, const std::string& key, const AbstractProtocolFrame& part)
{
    return joinNestedPart(target, key, part);
}

} // namespace tarvo::frame::knxnetip
