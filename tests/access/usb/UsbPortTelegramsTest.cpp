/*
 * Sends telegrams through an opened UsbPort to a simulated interface and checks both ends: the
 * transfers the interface received, and the packets, events and errors the port reports. A
 * telegram longer than one report is split on the way out, so the tests verify that its parts stay
 * together and that listeners see it as a single packet. Packets and events are delivered from
 * other threads; recorders and queues are therefore attached before the action, and results are
 * awaited with a time limit.
 */
#include "UsbPortTestSupport.h"

namespace tarvo::test::usb {
namespace {

TEST_F(UsbPortTest, SendAndReceiveRoundTrip)
{
    port->open(0);
    EventRecorder events(*port);
    ScopedQueueConnectorRxQueue queue(*port);
    std::vector<std::shared_ptr<Packet>> sent;
    std::mutex sentMutex;
    // The slot runs on another thread, hence the mutex. The connection is declared after the
    // vector and the mutex, so it is disconnected before they are destroyed.
    boost::signals2::scoped_connection c = port->getPacketSignalTx().connect([&](std::shared_ptr<Packet> p) {
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.push_back(p);
    });

    // A local M_PropRead of the maximum APDU length, answered by the interface.
    port->send(std::make_shared<KnxPacket>(tarvo::test::hex("FC 0000 01 38 10 01")));
    // The queue also receives other packets, so the filter picks the answer by its first byte,
    // 0xFB. The empty check must precede the access to that byte.
    const auto answer = tarvo::connector::waitPacket(queue, 1000, [](const std::shared_ptr<Packet>& p) {
        const auto k = KnxPacket::convert(p);
        return k && !k->getBuffer().empty() && k->getBuffer()[0] == 0xFB;
    });
    // The request comes back with two data bytes appended: 0x00FE, a maximum APDU length of 254.
    EXPECT_EQ(hexText(answer->getBuffer()), "FB 00 00 01 38 10 01 00 FE");

    // An L_Data.req long enough for two reports returns once the interface confirmed it.
    const Bytes telegram = groupWrite(0x5A, 60);
    port->send(std::make_shared<KnxPacket>(telegram));
    EXPECT_TRUE(events.waitFor(KnxPort::EventConfirmReceived));
    EXPECT_FALSE(events.contains(KnxPort::EventConfirmTimeout));
    const auto transfers = fake->sentTransfers();
    EXPECT_EQ(transfers.back().protocol, 1);
    EXPECT_EQ(transfers.back().service, 3); // the cEMI EMI id
    EXPECT_EQ(transfers.back().body, telegram);
    EXPECT_TRUE(events.waitFor(KnxPort::EventTelegramReceived));
    // Shown as sent once, in cEMI form and not as reports (the open's own requests may
    // still be delivered to the slot on a loaded machine).
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(sentMutex);
        return std::count_if(sent.begin(), sent.end(), [&](const auto& p) { return p->getBuffer() == telegram; }) == 1;
    }, 3000));
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        // Raw reports are 64 bytes long, so no packet of that size may have been shown yet.
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& p) { return p->getBuffer().size() == 64; }));
    }

    // Raw reports show on the port only when asked for.
    port->setRouteTransportPacket(true);
    port->send(std::make_shared<KnxPacket>(tarvo::test::hex("FC 0000 01 38 10 01")));
    // The conversion yields null for a packet that is not a USB one, so the cEMI packets in the
    // queue are passed over.
    const auto raw = tarvo::connector::waitPacket(
        queue, 1000, [](const std::shared_ptr<Packet>& p) { return static_cast<bool>(UsbPacket::convert(p)); });
    EXPECT_EQ(raw->getBuffer().size(), 64u);
    port->close(); // the sent reports are delivered before `sent` goes
}

TEST_F(UsbPortTest, FailedSendsReachTheSenderAsThePortsError)
{
    port->open(0);
    // Keeps the case without confirmation short, as the send waits this long (in milliseconds)
    // before it fails.
    port->setLDataConfirmTimeout(100);
    struct Case
    {
        const char* name;
        std::function<void()> breakDevice;
        unsigned int code;
    };
    const Case cases[] = {
        {"no confirmation", [&] { fake->setSilent(true); }, 4106},
        {"driver error", [&] { fake->failSetUsages(true); }, 1},
    };
    for (const Case& c : cases)
    {
        // The faults add up: the interface is still silent in the second case, yet the driver
        // error decides the code, which is 1 and not 4106.
        c.breakDevice();
        LogCapture log({"tarvo.access.UsbPort"});
        EventRecorder events(*port);
        EXPECT_THROW(port->send(std::make_shared<KnxPacket>(groupWrite(1, 1))), Poco::Exception) << c.name;
        EXPECT_EQ(port->getLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(log.count("Error in txImpl, "), 1u) << c.name;
        EXPECT_TRUE(events.waitFor(KnxPort::EventError)) << c.name;
    }
    // Restored before the fixture tears the port down, so that closing meets a working interface.
    fake->setSilent(false);
    fake->failSetUsages(false);
}

TEST_F(UsbPortTest, ConcurrentSendersNeverInterleaveTheirReports)
{
    port->open(0);
    // Transfers made by open come before this position and are left out of the counts.
    const std::size_t mark = fake->sentTransfers().size();
    constexpr int Rounds = 10;
    // Each sender repeats its own byte as the telegram's payload mark, which later tells whose
    // telegram a transfer holds.
    const std::vector<std::uint8_t> marks = {0xA1, 0xB2, 0xC3};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::uint8_t m : marks)
    {
        threads.emplace_back([&, m] {
            for (int i = 0; i < Rounds; ++i)
            {
                // An exception leaving a thread function would end the whole process, so failures
                // are counted here and checked after the join.
                try
                {
                    port->send(std::make_shared<KnxPacket>(groupWrite(m, 60)));
                }
                catch (const Poco::Exception&)
                {
                    ++failures;
                }
            }
        });
    }
    // A fourth thread reads a feature at the same time, since these requests share the outgoing
    // path with the telegrams.
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds; ++i)
        {
            try
            {
                Bytes value;
                port->readFeature(UsbPort::FeatureSupportedEmiTypes, value);
            }
            catch (const Poco::Exception&)
            {
                ++failures;
            }
        }
    });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(fake->sawInterleavedReport());
    const auto transfers = fake->sentTransfers();
    int telegrams = 0;
    int gets = 0;
    for (std::size_t i = mark; i < transfers.size(); ++i)
    {
        // Feature requests travel under transfer protocol 15. Their body is the id of the
        // requested feature, 1.
        if (transfers[i].protocol == 15)
        {
            EXPECT_EQ(transfers[i].body, Bytes{1});
            ++gets;
            continue;
        }
        // The last byte names the sender. Rebuilding the full telegram from it and comparing
        // exposes a body put together from two senders.
        const std::uint8_t m = transfers[i].body.back();
        EXPECT_EQ(transfers[i].body, groupWrite(m, 60)) << "transfer " << i << " mixes senders";
        ++telegrams;
    }
    // Three senders with ten rounds each make 30 telegrams, next to ten feature reads.
    EXPECT_EQ(telegrams, static_cast<int>(marks.size()) * Rounds);
    EXPECT_EQ(gets, Rounds);
}

TEST_F(UsbPortTest, ReceiveFailureReachesThePortAsEventFive)
{
    port->open(0);
    EventRecorder events(*port);
    fake->script({{FakeHiddev::Step::ReadError, EIO}});
    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x01});
    EXPECT_TRUE(events.waitFor(KnxPort::EventConnectionTerminated));
    // The failure is reported as an event only; the port does not close itself.
    EXPECT_TRUE(port->isOpen());
}

} // namespace
} // namespace tarvo::test::usb
