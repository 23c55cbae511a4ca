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

using tarvo::fuzz::tolerating;
using tarvo::frame::FrameException;

/// A family's check and decoded form by the shape of the octets (the cEMI dispatch, FT1.2).
void checkAndDecode(std::vector<std::uint8_t>& octets, bool (*check)(const tarvo::frame::Buffer&),
                    void (*decode)(tarvo::utility::PropertyCollection&, const tarvo::frame::Buffer&))
{
    const tarvo::frame::Buffer buffer(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
    sink = sink + check(buffer);
    tolerating<FrameException>([&] {
        tarvo::utility::PropertyCollection decoded;
        decode(decoded, buffer);
    });
}

void readLink(std::vector<std::uint8_t>& octets)
{
    tolerating<FrameException>([&] {
        const tarvo::frame::knx::LPDU link(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
        sink = sink + link.isValid();
        tarvo::utility::PropertyCollection decoded;
        link.toPropertyCollection(decoded);
        if (!link.hasApdu())
            return;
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
    });
}

void readStackRpc(std::vector<std::uint8_t>& octets)
{
    using tarvo::frame::stack_rpc::ZdRpcPacket;
    tarvo::utility::PropertyCollection decoded;
    bool read = false;
    tolerating<FrameException>([&] {
        const ZdRpcPacket packet(octets.data(), octets.size(), tarvo::frame::Buffer::Reference);
        sink = sink + tarvo::frame::stack_rpc::Frame::isValid(packet);
        packet.toPropertyCollection(decoded);
        read = true;
    });
    if (read)
        tolerating<Poco::Exception>([&] { sink = sink + ZdRpcPacket(decoded).getSize(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> octets = tarvo::fuzz::octets(data, size);
    checkAndDecode(octets, &tarvo::frame::knx::isValid, &tarvo::frame::knx::toPropertyCollection);
    readLink(octets);
    checkAndDecode(octets, &tarvo::frame::ft12::isValid, &tarvo::frame::ft12::toPropertyCollection);
    readStackRpc(octets);
    return 0;
}
