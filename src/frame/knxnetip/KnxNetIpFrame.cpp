#include "frame/knxnetip/KnxNetIpFrame.h"

#include "frame/knxnetip/DatagramCheck.h"

#include <Poco/Exception.h>

namespace tarvo::frame::knxnetip {

namespace {

/// Room kept behind a body given at construction, for a body that grows afterwards.
constexpr std::size_t SpareRoom = 500;

/// Header and body octets, refused when the 16-bit total length cannot carry them.
std::size_t totalOf(std::size_t header, std::size_t body)
{
    if (body > KnxNetIpFrame::MaxSize - header)
        throw Poco::RangeException("The body length is to large.");
    return header + body;
}

/// A fresh header of the type at octets 0..5.
void writeHeader(Buffer& frame, knx::ServiceType type)
{
    FrameCodec::applyDefaults(frame, KnxNetIpHeader::Descriptor);
    FrameCodec::writeNumber(frame, KnxNetIpHeader::ServiceTypeId, static_cast<std::uint16_t>(type));
}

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
    Buffer header = getBuffer(0, get(0));
    return KnxNetIpHeader(header.getPointer(), header.getSize(), Buffer::Reference);
}

bool KnxNetIpFrame::isValid() const
{
    return checkDatagram(*this) == DatagramCheck::Valid;
}

void KnxNetIpFrame::setDefaults()
{
    getHeader().setDefaults();
    setSize(KnxNetIpHeader::DefaultHeaderLength);
}

void KnxNetIpFrame::setBody(const Buffer& body)
{
    const std::size_t header = get(0);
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

} // namespace tarvo::frame::knxnetip
