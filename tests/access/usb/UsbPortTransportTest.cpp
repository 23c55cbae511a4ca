/*
 * Checks both halves of the report format without a device: UsbPort::createReports cutting a body
 * into 64-octet reports, and UsbPortTransport putting them together again. Octet 1 of a report
 * holds the sequence number in its upper half and the type in its lower half, octet 2 the count of
 * data octets, and an eight-octet transfer header follows in the first report only. Reports are
 * built by createReports or by hand and fed to LoopTransport, which notes what gets routed; the
 * assembly state is read from the transport afterwards.
 */
#include "access/core/KnxPacket.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPacket.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransport.h"
#include "support/DevicelessUsbTransport.h"

#include <Poco/Exception.h>
#include <boost/signals2.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::access;
using Bytes = std::vector<std::uint8_t>;
using Reports = std::vector<std::shared_ptr<TransportPacket>>;

namespace {

/// The device-less transport, whose routed packets are recorded.
class LoopTransport final : public tarvo::test::DevicelessUsbTransport
{
public:
    LoopTransport()
    {
        _connection = getPacketSignalRx().connect([this](std::shared_ptr<tarvo::connector::Packet> packet) {
            routed.push_back(packet);
        });
    }
    // The workers end here, while routed and the connection still exist; a base class destructor
    // would run after both are gone.
    ~LoopTransport() override { stopWorkers(); }

    using DevicelessUsbTransport::feed;
    void feed(const Bytes& report) { feed(report.data(), report.size()); }
    /// "usb", "knx" or "usb_feature" per routed packet.
    std::vector<std::string> protocols() const
    {
        std::vector<std::string> out;
        for (const auto& packet : routed)
            out.push_back(packet->getProtocol());
        return out;
    }

    std::vector<std::shared_ptr<tarvo::connector::Packet>> routed;

private:
    boost::signals2::scoped_connection _connection;
};

Bytes bodyOf(std::size_t n)
{
    Bytes body(n);
    // Counting starts at 1 so that a short body holds no octet that looks like zero padding; past
    // 255 the values wrap through 0.
    for (std::size_t i = 0; i < n; ++i)
        body[i] = static_cast<std::uint8_t>(i + 1);
    return body;
}

Reports build(const Bytes& body, std::uint8_t protocol = 1, std::uint8_t emi = 3)
{
    Reports reports;
    UsbPort::createReports(reports, body, protocol, emi);
    return reports;
}

/// A hand-made report: packet info, data length, then the octets from offset 3 on.
Bytes raw(std::uint8_t info, std::uint8_t length, const Bytes& from3 = {})
{
    // The report is always 64 octets, and length is taken as given so that it can contradict the
    // content. At most 61 octets fit from offset 3 on.
    Bytes bytes(64, 0);
    bytes[0] = 1;
    bytes[1] = info;
    bytes[2] = length;
    std::copy(from3.begin(), from3.end(), bytes.begin() + 3);
    return bytes;
}

/// A first report with header (body length, protocol, emi) and the given body octets.
Bytes first(std::uint8_t type, const Bytes& body, std::uint8_t protocol = 1, std::uint8_t emi = 3,
            std::uint16_t total = 0)
{
    // The total is left at 0 by default even when a body follows, and such reports are still
    // routed in the tests below: the size of the routed body follows from the data length in octet
    // 2. Three body octets give info 0x13 for type 3 and length 11.
    Bytes from3 = {0, 8, static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total), protocol, emi, 0, 0};
    from3.insert(from3.end(), body.begin(), body.end());
    return raw(static_cast<std::uint8_t>(0x10 | type), static_cast<std::uint8_t>(8 + body.size()), from3);
}

Bytes partial(std::uint8_t sequence, std::uint8_t type, const Bytes& body)
{
    return raw(static_cast<std::uint8_t>((sequence << 4) | type), static_cast<std::uint8_t>(body.size()), body);
}

} // namespace

TEST(UsbPortTransportTest, SegmentationOfBodies)
{
    struct Case
    {
        std::size_t body;
        std::vector<int> lengths;
        std::vector<int> types;
    };
    // A report has room for 61 data octets, and the first gives 8 of them to the header, which
    // leaves 53. The rows sit around the limits: 53 fits one report as type 3, 54 needs a start
    // (5) and an end (6), 115 adds a middle part (4), and 297 = 53 + 4 * 61 fills all five.
    const Case cases[] = {
        {0, {8}, {3}},
        {1, {9}, {3}},
        {53, {61}, {3}},
        {54, {61, 1}, {5, 6}},
        {114, {61, 61}, {5, 6}},
        {115, {61, 61, 1}, {5, 4, 6}},
        {297, {61, 61, 61, 61, 61}, {5, 4, 4, 4, 6}},
    };
    for (const Case& c : cases)
    {
        const Bytes body = bodyOf(c.body);
        const Reports reports = build(body);
        ASSERT_EQ(reports.size(), c.lengths.size()) << c.body;
        Bytes joined;
        for (std::size_t i = 0; i < reports.size(); ++i)
        {
            const Bytes& r = reports[i]->getBuffer();
            ASSERT_EQ(r.size(), 64u);
            EXPECT_EQ(r[0], 1);
            EXPECT_EQ(r[1] >> 4, static_cast<int>(i + 1)) << c.body;
            EXPECT_EQ(r[1] & 0x0F, c.types[i]) << c.body << " report " << i;
            EXPECT_EQ(r[2], c.lengths[i]) << c.body << " report " << i;
            // The body begins behind the transfer header in the first report and right after octet
            // 2 in the others; the rest up to octet 63 must be zero.
            const std::size_t at = i == 0 ? 11 : 3;
            const std::size_t carried = i == 0 ? r[2] - 8u : r[2];
            joined.insert(joined.end(), r.begin() + at, r.begin() + at + carried);
            EXPECT_TRUE(std::all_of(r.begin() + at + carried, r.end(), [](std::uint8_t o) { return o == 0; }));
        }
        const Bytes& head = reports[0]->getBuffer();
        EXPECT_EQ(head[4], 8);
        // The total is stored high octet first, so 297 appears as 0x01 0x29.
        EXPECT_EQ((head[5] << 8) | head[6], static_cast<int>(c.body));
        EXPECT_EQ(joined, body);
    }
}

TEST(UsbPortTransportTest, FeatureReportsAreExact)
{
    Bytes set(64, 0);
    const Bytes setHead = {0x01, 0x13, 0x0A, 0x00, 0x08, 0x00, 0x02, 0x0F, 0x03, 0x00, 0x00, 0x05, 0x03};
    std::copy(setHead.begin(), setHead.end(), set.begin());
    EXPECT_EQ(build({5, 3}, 15, 3)[0]->getBuffer(), set);

    Bytes get(64, 0);
    const Bytes getHead = {0x01, 0x13, 0x09, 0x00, 0x08, 0x00, 0x01, 0x0F, 0x01, 0x00, 0x00, 0x01};
    std::copy(getHead.begin(), getHead.end(), get.begin());
    EXPECT_EQ(build({1}, 15, 1)[0]->getBuffer(), get);
}

TEST(UsbPortTransportTest, BodyBeyondFiveReportsIsRefused)
{
    Reports reports;
    // One octet above the 297 that five reports hold. The list stays empty, so no part of the
    // refused transfer is left in it.
    EXPECT_THROW(UsbPort::createReports(reports, bodyOf(298), 1, 3), Poco::RangeException);
    EXPECT_TRUE(reports.empty());
}

TEST(UsbPortTransportTest, SingleReportRoutesRawReportBeforeTheTransfer)
{
    LoopTransport transport;
    transport.feed(first(3, {0x29, 0x00, 0xBC}));
    // For protocol 15 the octet that otherwise holds the EMI type is the service, and 2 is the
    // response.
    transport.feed(first(3, {0x01, 0x05}, 15, 2));
    ASSERT_EQ(transport.protocols(), (std::vector<std::string>{"usb", "knx", "usb", "usb_feature"}));
    EXPECT_EQ(transport.routed[1]->getBuffer(), (Bytes{0x29, 0x00, 0xBC}));
    const auto feature = DeviceFeaturePacket::convert(transport.routed[3]);
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->getServiceId(), DeviceFeaturePacket::Response);
    EXPECT_EQ(feature->getBuffer(), (Bytes{0x01, 0x05}));
    EXPECT_EQ(UsbPacket::convert(transport.routed[0])->getBuffer().size(), 64u);
}

TEST(UsbPortTransportTest, ReassemblesEveryReportThatTheSegmentationBuilds)
{
    for (std::size_t n : {1u, 53u, 54u, 115u, 297u})
    {
        LoopTransport transport;
        const Reports reports = build(bodyOf(n));
        for (const auto& r : reports)
            transport.feed(r->getBuffer());
        // Each report is routed raw once and the finished transfer follows, so five reports give
        // six packets.
        ASSERT_EQ(transport.routed.size(), reports.size() + 1) << n;
        EXPECT_EQ(transport.routed.back()->getProtocol(), "knx");
        EXPECT_EQ(transport.routed.back()->getBuffer(), bodyOf(n)) << n;
        EXPECT_EQ(transport.getAssemblyState(), UsbPortTransport::Idle);
    }
}

TEST(UsbPortTransportTest, ReassemblyTransitions)
{
    const Bytes start5 = first(5, bodyOf(53));
    struct Case
    {
        const char* name;
        std::vector<Bytes> reports;
        std::vector<std::string> routed;
        UsbPortTransport::AssemblyState state;
    };
    // Raw reports are held back until their transfer is complete, so an unfinished or broken one
    // routes nothing at all. A report out of turn drops what was collected, and a type 6 after
    // that finds nothing to finish. A new start replaces the old one: the type 5 restart row feeds
    // three reports but routes two of them raw. Lengths of 62 exceed the 61 octets that follow
    // octet 2.
    const std::vector<Case> cases = {
        {"idle, type 4 dropped", {partial(2, 4, {1})}, {}, UsbPortTransport::Idle},
        {"idle, type 6 dropped", {partial(2, 6, {1})}, {}, UsbPortTransport::Idle},
        {"idle, type 5 pending", {start5}, {}, UsbPortTransport::Assembling},
        {"assembling, type 4 accepted", {start5, partial(2, 4, {1})}, {}, UsbPortTransport::Assembling},
        {"assembling, type 6 routes", {start5, partial(2, 6, {1})}, {"usb", "usb", "knx"}, UsbPortTransport::Idle},
        {"assembling, out of order ends", {start5, partial(3, 4, {1}), partial(2, 6, {1})}, {},
         UsbPortTransport::Idle},
        {"assembling, new start abandons", {start5, partial(2, 4, {1}), first(3, {7})}, {"usb", "knx"},
         UsbPortTransport::Idle},
        {"assembling, new type 5 restarts", {start5, first(5, bodyOf(53)), partial(2, 6, {9})},
         {"usb", "usb", "knx"}, UsbPortTransport::Idle},
        {"assembling, other type resets", {start5, partial(2, 7, {1}), partial(2, 6, {1})}, {},
         UsbPortTransport::Idle},
        {"sequence 6 rejected", {start5, partial(2, 4, {1}), partial(3, 4, {1}), partial(4, 4, {1}),
                                 partial(5, 4, {1}), partial(6, 6, {1})},
         {}, UsbPortTransport::Idle},
        {"first report with header only", {first(3, {})}, {}, UsbPortTransport::Idle},
        {"data length past the report", {raw(0x13, 62)}, {}, UsbPortTransport::Idle},
        {"partial data length past the report", {start5, raw(0x26, 62)}, {}, UsbPortTransport::Idle},
        {"report id 2 ignored", {[] { Bytes b = first(3, {1}); b[0] = 2; return b; }()}, {}, UsbPortTransport::Idle},
        {"63 octets ignored", {[] { Bytes b = first(3, {1}); b.pop_back(); return b; }()}, {}, UsbPortTransport::Idle},
        {"65 octets ignored", {[] { Bytes b = first(3, {1}); b.push_back(0); return b; }()}, {}, UsbPortTransport::Idle},
        {"unknown protocol routes raw only", {first(3, {1}, 7)}, {"usb"}, UsbPortTransport::Idle},
    };
    for (const Case& c : cases)
    {
        LoopTransport transport;
        for (const Bytes& r : c.reports)
            transport.feed(r);
        const auto protocols = transport.protocols();
        EXPECT_EQ(protocols, c.routed) << c.name;
        EXPECT_EQ(transport.getAssemblyState(), c.state) << c.name;
    }
}

TEST(UsbPortTransportTest, AbandonedTransferIsNeverRouted)
{
    LoopTransport transport;
    transport.feed(first(5, bodyOf(53)));
    transport.feed(partial(2, 4, bodyOf(61)));
    // This start discards the 53 + 61 octets collected so far. Two raw reports and one transfer
    // come out, and the transfer holds 53 times 0xEE and the closing 0xEF, with nothing of the
    // first.
    transport.feed(first(5, Bytes(53, 0xEE)));
    transport.feed(partial(2, 6, {0xEF}));
    ASSERT_EQ(transport.routed.size(), 3u);
    Bytes expected(53, 0xEE);
    expected.push_back(0xEF);
    EXPECT_EQ(transport.routed[2]->getBuffer(), expected);
}
