// A datagram from the routing group, as the routing port receives it without a socket: the
// datagram check the channel makes before it hands a datagram up (one that fails is dropped
// there), the channel's echo comparison, then the port's receive dispatch by service type with
// the receive filter of the link layer (destination filter on and off) and of raw mode.
//
// Documented failures: AccessPortException ("Security is not supported") for secured frames.

#include "FuzzInput.h"

#include "access/core/AccessPortException.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/RoutingEcho.h"
#include "access/ip/routing/RoutingPort.h"
#include "frame/knxnetip/DatagramCheck.h"

#include <Poco/Net/IPAddress.h>

#include <memory>

namespace {

struct Ports
{
    tarvo::access::RoutingPort linkLayer;
    tarvo::access::RoutingPort unfiltered;
    tarvo::access::RoutingPort rawMode;

    Ports()
    {
        unfiltered.setFilterDestination(false);
        rawMode.setLayer(4);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace kx = tarvo::frame::knxnetip;
    static Ports ports;
    static const Poco::Net::IPAddress own("127.0.0.1");

    // What the channel makes of it: a routing indication it sent and waits for is its echo.
    tarvo::access::RoutingEcho echo;
    echo.expect({0x06, 0x10, 0x05, 0x30, 0x00, 0x11, 0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x09, 0x01, 0x01, 0x00, 0x81});
    if (echo.take(data, size, own, own))
        return 0;
    if (kx::checkDatagram(data, size) != kx::DatagramCheck::Valid)
        return 0;

    for (tarvo::access::RoutingPort* port : {&ports.linkLayer, &ports.unfiltered, &ports.rawMode})
    {
        tarvo::fuzz::tolerating<tarvo::access::AccessPortException>([&] {
            port->onRcvdPacket(std::make_shared<tarvo::access::KnxNetIpPacket>(data, size));
        });
    }
    return 0;
}
