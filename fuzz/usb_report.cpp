// Received USB HID reports: the input cut into 64-octet reports (the last one as long as what
// is left), each checked, decoded and dumped as the report decoder does, then fed in order
// through the transport's reassembly, which routes each report and every complete transfer.
//
// Documented failures: the frame exceptions (tarvo::frame::FrameException) from a report's
// decoded form; the reassembly takes any report and raises nothing.

#include "FuzzInput.h"

#include "connector/Packet.h"
#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "frame/usb/HIDReportDecoder.h"
#include "support/DevicelessUsbTransport.h"
#include "utility/PropertyCollection.h"

#include <boost/signals2.hpp>

#include <algorithm>

namespace {

volatile std::uint64_t sink;

/// The transport, whose routed packets are read.
class ReplayTransport final : public tarvo::test::DevicelessUsbTransport
{
public:
    ReplayTransport()
    {
        _connection = getPacketSignalRx().connect([](std::shared_ptr<tarvo::connector::Packet> packet) {
            sink = sink + packet->getProtocol().size() + packet->getBuffer().size();
        });
    }
    ~ReplayTransport() override { stopWorkers(); }

private:
    boost::signals2::scoped_connection _connection;
};

constexpr std::size_t ReportSize = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReplayTransport transport;
    for (std::size_t offset = 0; offset < size; offset += ReportSize)
    {
        const std::size_t length = std::min(ReportSize, size - offset);
        std::vector<std::uint8_t> report = tarvo::fuzz::octets(data + offset, length);
        const tarvo::frame::Buffer buffer(report.data(), report.size(), tarvo::frame::Buffer::Reference);
        sink = sink + tarvo::frame::usb::isValid(buffer);
        tarvo::fuzz::tolerating<tarvo::frame::FrameException>([&] {
            tarvo::utility::PropertyCollection decoded;
            tarvo::frame::usb::toPropertyCollection(decoded, buffer);
        });
        sink = sink + tarvo::frame::usb::dumpReport(report.data(), report.size()).size();
        transport.feed(report.data(), report.size());
    }
    return 0;
}
