// A received KNXnet/IP datagram, as every receiver reads it: the datagram check, then the
// frames the tunnelling and device-management dispatch reads by service type (the telegram
// model), the frame views with their typed bodies and decoded forms, and the decode-only model.
//
// Documented failures: Poco::Exception from the telegram model's reads and writes and from
// createServiceFrame; the frame exceptions (tarvo::frame::FrameException) from the typed bodies.

#include "FuzzInput.h"

#include "frame/FrameException.h"
#include "frame/ip/Frame.h"
#include "frame/ip/ServiceFrame.h"
#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "knx/KnxNetIpFrames.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <cstring>

namespace {

volatile std::uint64_t sink;

/// Reads the datagram as one of the telegram model's frames and writes it again.
struct ReadAs
{
    const std::vector<std::uint8_t>& octets;

    template <class T>
    void operator()() const
    {
        T frame;
        tarvo::fuzz::tolerating<Poco::Exception>([&] {
            frame.read(octets);
            sink = sink + frame.isValid() + frame.size();
            std::vector<std::uint8_t> written;
            frame.write(written);
        });
    }
};

using DispatchFrames = tarvo::fuzz::EachReader<
    tarvo::knx::GenericPositiveConnectResponseFrame, tarvo::knx::NegativeConnectResponseFrame,
    tarvo::knx::TunnelingConnectResponseFrame, tarvo::knx::ManagementConnectResponseFrame,
    tarvo::knx::ConnectionStateResponseFrame, tarvo::knx::DisconnectRequestFrame,
    tarvo::knx::DisconnectResponseFrame, tarvo::knx::DeviceConfigurationRequestFrame,
    tarvo::knx::DeviceConfigurationAckFrame, tarvo::knx::TunnelingRequestFrame, tarvo::knx::TunnelingAckFrame,
    tarvo::knx::VexoRequestFrame, tarvo::knx::VexoAckFrame, tarvo::knx::SearchResponseFrame,
    tarvo::knx::DescriptionResponseFrame>;

void readFrameViews(const std::vector<std::uint8_t>& octets)
{
    namespace kx = tarvo::frame::knxnetip;
    const kx::KnxNetIpFrame frame(octets);
    tarvo::utility::PropertyCollection decoded;
    frame.toPropertyCollection(decoded);
    if (!frame.isValid())
        return;
    tarvo::fuzz::tolerating<tarvo::frame::FrameException>([&] {
        const std::shared_ptr<tarvo::frame::AbstractProtocolFrame> body = frame.getBodyPolymorphic();
        tarvo::utility::PropertyCollection bodyForm;
        sink = sink + body->isValid();
        body->toPropertyCollection(bodyForm);
        const std::uint16_t type = frame.getServiceTypeId();
        if (type == 0x0423 || type == 0x0425)
        {
            // What the tunnelling connector reads of a feature response or information.
            const kx::TunnelingFeatureBody feature(frame.getBody());
            const kx::ConnectionHeader header = feature.getConnectionHeader();
            sink = sink + header.getCommunicationChannelId() + header.getSequenceCounter() +
                   feature.getFeatureIdentifier() + feature.getReturnCode() + feature.getFeatureValue().size();
        }
    });
}

void readDecodeOnly(std::vector<std::uint8_t> octets)
{
    tarvo::fuzz::tolerating<Poco::Exception>([&] {
        const std::shared_ptr<tarvo::frame::ip::ServiceFrame> frame =
            tarvo::frame::ip::createServiceFrame({}, octets.data(), octets.size(), false);
        sink = sink + frame->isValid();
        tarvo::utility::PropertyCollection decoded;
        frame->toPropertyCollection(decoded);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace kx = tarvo::frame::knxnetip;
    const std::vector<std::uint8_t> octets = tarvo::fuzz::octets(data, size);
    const kx::DatagramCheck check = kx::checkDatagram(data, size);
    sink = sink + std::strlen(kx::toString(check));
    DispatchFrames::run(ReadAs{octets});
    readFrameViews(octets);
    readDecodeOnly(octets);
    return 0;
}
