// The frame decoder over arbitrary octets: detection, decode by detection, and decode under each
// protocol name and an unknown one. The input must come out unchanged.
//
// Documented failures: OutOfBoundsException and BufferTooSmallException from the views (a read
// past the end, octets too short), and under the two KNXnet/IP names "Invalid frame type, unable
// to create a ServiceFrame" for octets that are no service frame. Any other exception is a finding.

#include "FuzzInput.h"

#include "frame/FrameDecoder.h"
#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const Protocols[] = {"knx",      "KNXnet/IP", "usb",           "stack_rpc",          "vexo.tcp",
                                 "vexo",     "ft12",      "Zd VEXOnet/IP", "vexo.host_security", "no such protocol"};

void decodeTolerating(const std::uint8_t* data, std::size_t size, const char* protocol)
{
    tarvo::utility::PropertyCollection collection;
    try
    {
        tarvo::fuzz::tolerating<tarvo::frame::OutOfBoundsException, tarvo::frame::BufferTooSmallException>([&] {
            if (protocol == nullptr)
                tarvo::frame::decode(collection, data, size);
            else
                tarvo::frame::decode(collection, data, size, protocol);
        });
    }
    catch (const Poco::Exception& e)
    {
        const int type = protocol == nullptr ? 0 : tarvo::frame::getFrameType(protocol);
        if ((type == 2 || type == 8) && e.message() == "Invalid frame type, unable to create a ServiceFrame")
            return;
        throw;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> before = tarvo::fuzz::octets(data, size);
    const int detected = tarvo::frame::detectFrameType(data, size);
    if (detected < 0 || detected > 7)
        std::abort();
    decodeTolerating(data, size, nullptr);
    for (const char* protocol : Protocols)
        decodeTolerating(data, size, protocol);
    if (size != 0 && std::memcmp(before.data(), data, size) != 0)
        std::abort();
    return 0;
}
