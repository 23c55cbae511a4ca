/*
 * Runs UsbPortTransportDriver over the fake hiddev node, so that reports pass through the driver
 * in both directions. A test opens the device, connects a queue and calls send, which cuts a body
 * into reports and hands them over together; the fake answers, the transport puts the answering
 * reports back together, and await picks the result from the queue. Tests of sending alone silence
 * the fake and count its reports, and the last ones cover a failing read and a missing device.
 */
#include "access/core/KnxPacket.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransportDriver.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/FakeHiddev.h"

#include <Poco/Exception.h>
#include <boost/signals2.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarvo::access;
using tarvo::connector::Packet;
using tarvo::connector::ScopedQueueConnectorRxQueue;
using tarvo::io::usb::UsbDriverEnumerator;
using tarvo::io::usb::UsbVendors;
using tarvo::test::FakeHiddev;
using tarvo::test::ScopedFakeHiddev;
using Bytes = std::vector<std::uint8_t>;
using Reports = std::vector<std::shared_ptr<TransportPacket>>;

namespace {

class UsbPortTransportDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbVendors::instance().clear();
        UsbVendors::instance().appendDevices({{0x147B, 0x5120}});
        fake->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
        UsbDriverEnumerator::instance().enumerate();
        transport = std::make_shared<UsbPortTransportDriver>();
        transport->getDriver().setRxTimeout(50);
    }
    void TearDown() override
    {
        transport->close();
        transport.reset();
        UsbVendors::instance().clear();
        UsbDriverEnumerator::instance().enumerate();
    }

    void send(const Bytes& body, std::uint8_t protocol, std::uint8_t emi)
    {
        Reports reports;
        // Body octets fill 53 places in the first report and 61 in each later one. The reports go
        // to sendReports as one list because the transport keeps such a list together when several
        // threads send.
        UsbPort::createReports(reports, body, protocol, emi);
        transport->sendReports(reports);
    }

    /// The first packet of class P within a second.
    template <class P>
    std::shared_ptr<P> await(ScopedQueueConnectorRxQueue& queue)
    {
        // Raw reports reach the same queue ahead of the transfer they carry, so packets of other
        // classes are passed over. With no match in time the result is null, which the callers
        // assert on.
        auto packet = tarvo::connector::waitPacket(queue, 1000, [](const std::shared_ptr<Packet>& p) {
            return static_cast<bool>(std::dynamic_pointer_cast<P>(p));
        });
        return std::dynamic_pointer_cast<P>(packet);
    }

    ScopedFakeHiddev fake;
    std::shared_ptr<UsbPortTransportDriver> transport;
};

} // namespace

TEST_F(UsbPortTransportDriverTest, FeatureGetAndSetEndToEnd)
{
    fake->setFeature(1, {0x00, 0x05});
    transport->openDevice(0);
    EXPECT_EQ(transport->getVendorId(), 0x147Bu);
    EXPECT_EQ(transport->getProductId(), 0x5120u);

    // Connected before the request goes out, or a quick answer could be missed.
    ScopedQueueConnectorRxQueue queue(*transport);
    send({1}, 15, DeviceFeaturePacket::Get);
    const auto response = await<DeviceFeaturePacket>(queue);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->getServiceId(), DeviceFeaturePacket::Response);
    EXPECT_EQ(response->getBuffer(), (Bytes{1, 0x00, 0x05}));

    send({5, 3}, 15, DeviceFeaturePacket::Set);
    // Nothing is awaited here: the value has reached the device by the time send returns.
    EXPECT_EQ(fake->getFeature(5), (Bytes{3}));
}

TEST_F(UsbPortTransportDriverTest, CemiRequestsAreAnswered)
{
    fake->setProperty(0x0000, 0x0B, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
    transport->openDevice(0);
    ScopedQueueConnectorRxQueue queue(*transport);

    const Bytes request = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x11, 0x01, 0x01, 0x00, 0x81};
    send(request, 1, 3);
    auto con = await<KnxPacket>(queue);
    ASSERT_TRUE(con);
    Bytes expected = request;
    expected[0] = 0x2E;
    EXPECT_EQ(con->getBuffer(), expected);

    // Reads property 0x0B of object type 0. The answer swaps 0xFC for 0xFB, repeats the other six
    // header octets and appends the six value octets set above.
    send({0xFC, 0x00, 0x00, 0x01, 0x0B, 0x10, 0x01}, 1, 3);
    auto read = await<KnxPacket>(queue);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getBuffer(), (Bytes{0xFB, 0x00, 0x00, 0x01, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78}));

    send({0xF6, 0x00, 0x08, 0x01, 0x34, 0x10, 0x01, 0x00}, 1, 3);
    auto write = await<KnxPacket>(queue);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->getBuffer()[0], 0xF5);
    EXPECT_EQ(fake->getProperty(0x0008, 0x34), (Bytes{0x00}));
}

TEST_F(UsbPortTransportDriverTest, LongAnswerIsReassembledFromSeveralReports)
{
    Bytes value(100);
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<std::uint8_t>(i);
    fake->setProperty(0x0000, 0x34, value);
    transport->openDevice(0);
    ScopedQueueConnectorRxQueue queue(*transport);
    send({0xFC, 0x00, 0x00, 0x01, 0x34, 0x10, 0x01}, 1, 3);
    auto read = await<KnxPacket>(queue);
    ASSERT_TRUE(read);
    // The answer is 7 header octets and 100 of value. It takes two reports, with 53 and 54 octets,
    // and the rising values would expose a gap or a swap.
    ASSERT_EQ(read->getBuffer().size(), 107u);
    EXPECT_EQ(Bytes(read->getBuffer().begin() + 7, read->getBuffer().end()), value);
}

TEST_F(UsbPortTransportDriverTest, SentReportsAreSignalledAndFailuresReachTheSender)
{
    fake->setSilent(true);
    transport->openDevice(0);
    std::vector<std::shared_ptr<Packet>> sent;
    boost::signals2::scoped_connection c =
        transport->getPacketSignalTx().connect([&sent](std::shared_ptr<Packet> p) { sent.push_back(p); });
    transport->enableSignals(true);
    // 115 = 53 + 61 + 1, so this body needs three reports, the last with a single octet.
    send(Bytes(115, 0x42), 1, 3);
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(fake->sentReports().size(), 3u);

    fake->failSetUsages(true);
    EXPECT_THROW(send({1}, 15, 1), Poco::IOException);
    // A report that could not be written is not signalled as sent, so the count stays at three.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_THROW(transport->send(std::make_shared<TransportPacket>(Bytes{})), Poco::RangeException);
}

TEST_F(UsbPortTransportDriverTest, ConcurrentSendersNeverInterleave)
{
    fake->setSilent(true);
    transport->openDevice(0);
    constexpr int Rounds = 20;
    auto sender = [this](std::uint8_t mark) {
        for (int i = 0; i < Rounds; ++i)
            send(Bytes(115, mark), 1, 3);
    };
    std::thread a(sender, 0xA1);
    std::thread b(sender, 0xB2);
    a.join();
    b.join();
    EXPECT_FALSE(fake->sawInterleavedReport());
    const auto reports = fake->sentReports();
    // Two senders, 20 transfers each, three reports per transfer: 120 in all. Which sender comes
    // next is left open; only the three reports of a transfer must stay adjacent.
    ASSERT_EQ(reports.size(), 2u * Rounds * 3);
    for (std::size_t i = 0; i < reports.size(); i += 3)
    {
        // Offset 11 is the first body octet, behind 3 octets of report head and 8 of transfer
        // header. The later reports have no transfer header, so their body starts at offset 3.
        const std::uint8_t mark = reports[i][11];
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(reports[i + k][1] >> 4, static_cast<int>(k + 1)) << i;
            EXPECT_EQ(reports[i + k][3 + (k == 0 ? 8 : 0)], mark) << "report " << i + k << " of another transfer";
        }
    }
}

TEST_F(UsbPortTransportDriverTest, ReceiveFailureRoutesEventFiveAndEndsTheWorker)
{
    transport->openDevice(0);
    std::atomic<int> terminated{0};
    boost::signals2::scoped_connection c = transport->getEventSignal().connect([&terminated](unsigned long event) {
        if (event == UsbPortTransport::EventConnectionTerminated)
            ++terminated;
    });
    transport->enableSignals(true);
    fake->script({{FakeHiddev::Step::ReadError, EIO}});
    fake->pushReport(Bytes(64, 1));
    for (int i = 0; i < 100 && terminated == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(terminated, 1);
}

TEST_F(UsbPortTransportDriverTest, OpenOfAMissingDeviceFails)
{
    try
    {
        transport->openDevice(1);
        FAIL();
    }
    catch (const Poco::IOException& e)
    {
        EXPECT_EQ(e.message(), "Failed to open port");
        // The index asked for comes back as the code; index 0 is the only one listed.
        EXPECT_EQ(e.code(), 1);
    }
}
