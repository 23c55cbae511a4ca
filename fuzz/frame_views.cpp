// The typed frame views over arbitrary octets: any cEMI message (and the Vexo frames that share
// its codes) through the dispatch by message code, the cEMI link frame with its APDU view,
// FT1.2 frames and stack-RPC packets: each checked, decoded into its property form, and the
// link frame and the packet built again from that form.
//
// Documented failures: the frame exceptions (tarvo::frame::FrameException) from a view's
// constructor or decoded form; building a view from a decoded form also the conversion
// failures of Poco::Dynamic::Var (Poco::Exception).

#include "FuzzInput.h"

#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "frame/ft12/FrameShape.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "frame/knx/LPDU.h"
#include "frame/stack_rpc/Frame.h"
#include "frame/stack_rpc/ZdRpcPacket.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

namespace {

volatile std::uint64_t sink;

void readCemi(std::vector<std::uint8_t>& octets)
{
    const tarvo::frame::Buffer buffer(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
    sink = sink + tarvo::frame::knx::isValid(buffer);
    try
    {
        tarvo::utility::PropertyCollection decoded;
        tarvo::frame::knx::toPropertyCollection(decoded, buffer);
    }
    catch (const tarvo::frame::FrameException&)
    {
    }
    try
    {
        const tarvo::frame::knx::LPDU link(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
        sink = sink + link.isValid();
        tarvo::utility::PropertyCollection decoded;
        link.toPropertyCollection(decoded);
        if (link.hasApdu())
        {
            // The link frame's parts, and its APDU as the typed view its APCI and size choose.
            sink = sink + link.getSource() + link.getDestination() + link.getControlField1Buffer(false).getSize() +
                   link.getControlField2Buffer(false).getSize() + link.getNpduBuffer(false).getSize() +
                   link.getTpduBuffer(false).getSize() + link.getApduBuffer(false).getSize();
            const std::shared_ptr<tarvo::frame::Buffer> apdu = tarvo::frame::knx::createPolymorphicAPDU(link, false);
            if (apdu)
            {
                tarvo::utility::PropertyCollection apduForm;
                apdu->toPropertyCollection(apduForm);
            }
        }
    }
    catch (const tarvo::frame::FrameException&)
    {
    }
}

void readFt12(std::vector<std::uint8_t>& octets)
{
    const tarvo::frame::Buffer buffer(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
    sink = sink + tarvo::frame::ft12::isValid(buffer);
    try
    {
        tarvo::utility::PropertyCollection decoded;
        tarvo::frame::ft12::toPropertyCollection(decoded, buffer);
    }
    catch (const tarvo::frame::FrameException&)
    {
    }
}

void readStackRpc(std::vector<std::uint8_t>& octets)
{
    using tarvo::frame::stack_rpc::ZdRpcPacket;
    tarvo::utility::PropertyCollection decoded;
    try
    {
        const ZdRpcPacket packet(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
        sink = sink + tarvo::frame::stack_rpc::Frame::isValid(packet);
        packet.toPropertyCollection(decoded);
    }
    catch (const tarvo::frame::FrameException&)
    {
        return;
    }
    try
    {
        const ZdRpcPacket rebuilt(decoded);
        sink = sink + rebuilt.getSize();
    }
    catch (const Poco::Exception&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> octets = tarvo::fuzz::octets(data, size);
    readCemi(octets);
    readFt12(octets);
    readStackRpc(octets);
    return 0;
}
