#include "frame/FrameDecoder.h"

#include "frame/Buffer.h"
#include "frame/ft12/FrameShape.h"
#include "frame/ip/Frame.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/stack_rpc/Frame.h"
#include "frame/stack_rpc/ZdRpcPacket.h"
#include "frame/usb/HIDReportDecoder.h"
#include "frame/vexo/VexoFrame.h"
#include "frame/vexo/VexoService.h"
#include "frame/vexo/VexoServiceTCP.h"
#include "frame/vexosecurity/VexoSecureFailure.h"
#include "frame/vexosecurity/VexoSecureWrapper.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tarvo::frame {

namespace {

const std::string& ProtocolKey = utility::lastingText("frame.protocol");
const std::string& VexoProtocol = utility::lastingText("vexo");
const std::string& HostSecurityProtocol = utility::lastingText("vexo.host_security");

/// The views only read the octets; the buffer type takes them as writable.
std::uint8_t* octetsOf(const Buffer& buffer)
{
    return const_cast<std::uint8_t*>(buffer.getPointer());
}

/// A view of the caller's octets, never copied.
Buffer viewOf(const std::uint8_t* data, std::size_t length)
{
    return Buffer(const_cast<std::uint8_t*>(data), length, Buffer::Reference);
}

bool acceptsKnxNetIp(const Buffer& octets)
{
    return ip::ServiceFrame(octetsOf(octets), octets.getSize(), false).isValid();
}

bool acceptsStackRpc(const Buffer& octets)
{
    const stack_rpc::ZdRpcPacket packet(octetsOf(octets), octets.getSize(), Buffer::Reference);
    return stack_rpc::Frame::isValid(packet) == stack_rpc::Frame::Valid;
}

void decodeCemi(utility::PropertyCollection& collection, const Buffer& octets)
{
    decodeCemiFrame(collection, octets.getPointer(), octets.getSize());
}

void decodeHostSecurity(utility::PropertyCollection& collection, const Buffer& octets)
{
    decodeHostSecurityFrame(collection, octets.getPointer(), octets.getSize());
}

/// The typed service frame of a KNXnet/IP frame that accepts the versions (only 0x10 when none).
void decodeServiceFrame(utility::PropertyCollection& collection, const Buffer& octets,
                        const std::vector<std::uint8_t>& versions)
{
    ip::Frame frame;
    frame.setAcceptedProtocolVersions(versions);
    frame.createFrame(octetsOf(octets), octets.getSize(), false);
    frame.getServiceFrame()->toPropertyCollection(collection);
}

void decodeKnxNetIp(utility::PropertyCollection& collection, const Buffer& octets)
{
    decodeServiceFrame(collection, octets, {});
}

void decodeKnxNetIpBothVersions(utility::PropertyCollection& collection, const Buffer& octets)
{
    static const auto& versions = utility::lastingValue(std::vector<std::uint8_t>{0x10, 0x20});
    decodeServiceFrame(collection, octets, versions);
}

void decodeStackRpc(utility::PropertyCollection& collection, const Buffer& octets)
{
    const stack_rpc::ZdRpcPacket packet(octetsOf(octets), octets.getSize(), Buffer::Reference);
    packet.toPropertyCollection(collection);
}

template <class ServiceView>
void decodeVexo(utility::PropertyCollection& collection, const Buffer& octets)
{
    ServiceView frame(octetsOf(octets), octets.getSize(), Buffer::Reference);
    vexo::toPropertyCollection(collection, frame);
}

/// One protocol of the decoder: its frame type, its name, the test that detects it (none for
/// the types reached only by name) and the view that decodes it.
struct Protocol
{
    int type;
    const char* name;
    bool (*accepts)(const Buffer&);
    void (*decode)(utility::PropertyCollection&, const Buffer&);
};

// In the order detection tries them. FT1.2 comes first: its fixed frame (four octets 0x10 to
// 0x16) would otherwise pass the cEMI test as an L_Raw.req it cannot decode; no other FT1.2
// shape passes an earlier test, and no two of the other tests accept the same octets.
constexpr Protocol Protocols[] = {
    {7, "ft12", &ft12::isValid, &ft12::toPropertyCollection},
    {1, "knx", static_cast<bool (*)(const Buffer&)>(&knx::isValid), &decodeCemi},
    {2, "KNXnet/IP", &acceptsKnxNetIp, &decodeKnxNetIp},
    {3, "usb", &usb::isValid, &usb::toPropertyCollection},
    {4, "stack_rpc", &acceptsStackRpc, &decodeStackRpc},
    {5, "vexo.tcp", &vexo::isValidTCP, &decodeVexo<vexo::VexoServiceTCP>},
    {6, "vexo", &vexo::isValidServiceFrame, &decodeVexo<vexo::VexoService>},
    {8, "Zd VEXOnet/IP", nullptr, &decodeKnxNetIpBothVersions},
    {9, "vexo.host_security", nullptr, &decodeHostSecurity},
};

bool accepts(const Protocol& protocol, const Buffer& octets)
{
    if (!protocol.accepts)
        return false;
    try
    {
        return protocol.accepts(octets);
    }
    catch (...)
    {
        // A test that cannot even look at the octets rejects them.
        return false;
    }
}

/// A host-security frame of one main service decoded by its view.
template <class SecurityView>
void decodeSecurityView(utility::PropertyCollection& collection, const Buffer& octets)
{
    const SecurityView frame(octetsOf(octets), octets.getSize(), Buffer::Reference);
    frame.toPropertyCollection(collection);
    collection.setProperty(ProtocolKey, HostSecurityProtocol);
}

struct SecurityFrame
{
    std::uint8_t mainService;
    void (*decode)(utility::PropertyCollection&, const Buffer&);
};

constexpr SecurityFrame SecurityFrames[] = {
    {vexosecurity::VexoSecureWrapper::MainServiceCode, &decodeSecurityView<vexosecurity::VexoSecureWrapper>},
    {vexosecurity::VexoSecureFailure::MainServiceCode, &decodeSecurityView<vexosecurity::VexoSecureFailure>},
};

} // namespace

int getFrameType(const std::string& protocol)
{
    const auto found = std::find_if(std::begin(Protocols), std::end(Protocols),
                                    [&protocol](const Protocol& p) { return protocol == p.name; });
    return found == std::end(Protocols) ? 0 : found->type;
}

int detectFrameType(const std::uint8_t* data, std::size_t length)
{
    try
    {
        const Buffer octets = viewOf(data, length);
        const auto found = std::find_if(std::begin(Protocols), std::end(Protocols),
                                        [&octets](const Protocol& p) { return accepts(p, octets); });
        return found == std::end(Protocols) ? 0 : found->type;
    }
    catch (...)
    {
        // Octets that cannot even be viewed (a null pointer with a length) are of no protocol.
        return 0;
    }
}

void decodeFrameOfType(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length,
                       int frameType)
{
    const Buffer octets = viewOf(data, length);
    const auto found = std::find_if(std::begin(Protocols), std::end(Protocols),
                                    [frameType](const Protocol& p) { return p.type == frameType; });
    if (found == std::end(Protocols))
        octets.toPropertyCollection(collection);
    else
        found->decode(collection, octets);
}

void decodeCemiFrame(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length)
{
    const Buffer octets = viewOf(data, length);
    knx::toPropertyCollection(collection, octets);
    const std::string protocol = collection.getProperty(ProtocolKey, std::string()).toString();
    if (protocol == VexoProtocol)
        decodeVexo<vexo::VexoService>(collection, octets);
    else if (protocol == HostSecurityProtocol)
        decodeHostSecurityFrame(collection, data, length);
}

void decodeHostSecurityFrame(utility::PropertyCollection& collection, const std::uint8_t* data, std::size_t length)
{
    const Buffer octets = viewOf(data, length);
    octets.toPropertyCollection(collection);
    try
    {
        const std::uint8_t mainService = octets.get(0);
        const auto found = std::find_if(std::begin(SecurityFrames), std::end(SecurityFrames),
                                        [mainService](const SecurityFrame& f) { return f.mainService == mainService; });
        if (found != std::end(SecurityFrames))
            found->decode(collection, octets);
    }
    catch (...)
    {
        // A host-security frame that cannot be read keeps its raw keys.
    }
}

void decode(utility::PropertyCollection& collection, const unsigned char* data, unsigned long length)
{
    decodeFrameOfType(collection, data, length, detectFrameType(data, length));
}

void decode(utility::PropertyCollection& collection, const unsigned char* data, unsigned long length,
            const std::string& protocol)
{
    const int named = getFrameType(protocol);
    decodeFrameOfType(collection, data, length, named != 0 ? named : detectFrameType(data, length));
}

} // namespace tarvo::frame
