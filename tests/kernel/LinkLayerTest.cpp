/*
 * Tests the link layer between a protocol stack and a bus port. The fixture tests mostly call its
 * accept check directly, which refuses RF telegrams of another domain and repetitions found in a
 * small cache whose entries expire. The stack tests send requests down to a simulated bus and
 * collect confirmations and indications from a private queue attached to the stack. Where stopping
 * or blocking matters, events hold a thread at a known place, with a time limit so that a failure
 * cannot hang the run.
 */
#include "KernelTestSupport.h"
#include "RfTelegrams.h"
#include "support/CapturingChannel.h"
#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "kernel/ProtocolStack.h"
#include "kernel/ll/LinkLayer.h"
#include "stack/core/AbstractStack.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace tarvo;
using namespace tarvo::kernel;
using test::knxPacket;
using test::rfIndication;

namespace {

class LinkLayerFixture : public ::testing::Test
{
protected:
    // Drops are logged at information priority, so the level must let that through for the
    // capturing channel to see them.
    void SetUp() override
    {
        Poco::Logger& logger = Poco::Logger::get("knx.kernel.LinkLayer");
        logger.setChannel(channel);
        logger.setLevel(Poco::Message::PRIO_INFORMATION);
    }
    // Poco loggers are shared by the whole process; a channel left attached would go on capturing
    // in later tests.
    void TearDown() override { test::detachAllLogChannels(); }

    bool accept(const std::vector<std::uint8_t>& bytes) { return layer->acceptFrame(knxPacket(bytes)); }

    // Must stay declared before the layer, whose initialiser uses the port.
    std::shared_ptr<test::SimulatedBusPort> port = std::make_shared<test::SimulatedBusPort>();
    std::shared_ptr<LinkLayer> layer = std::make_shared<LinkLayer>(port);
    test::CapturingChannel::Ptr channel{new test::CapturingChannel};
};

} // namespace

TEST(LinkLayerConstructionTest, NullPortFails)
{
    try
    {
        LinkLayer layer(nullptr);
        FAIL() << "no exception";
    }
    catch (const Poco::NullPointerException& e)
    {
        EXPECT_EQ(e.message(), "knxPort");
    }
}

TEST_F(LinkLayerFixture, RepetitionWithinTheExpiryIsDroppedAndLogged)
{
    EXPECT_TRUE(accept(rfIndication(5)));
    EXPECT_FALSE(accept(rfIndication(5)));
    // One record for two calls: accepting the first copy logs nothing. In the text, src:4353 is
    // 0x1101 in decimal.
    ASSERT_EQ(channel->messages().size(), 1u);
    EXPECT_EQ(channel->messages()[0].getText(),
              "Drop rcvd repetition of telegram (sn/doa: 00 FA 12 34 56 78, src:4353, lfn:5)");
    EXPECT_EQ(channel->messages()[0].getPriority(), Poco::Message::PRIO_INFORMATION);
}

TEST_F(LinkLayerFixture, RepetitionAfterTheExpiryPasses)
{
    EXPECT_TRUE(accept(rfIndication(5)));
    // Longer than the expiry. Without this pause the second copy would be dropped, as in the test
    // before.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(accept(rfIndication(5)));
    // The passing copy took the expired entry's place.
    EXPECT_FALSE(accept(rfIndication(5)));
}

TEST_F(LinkLayerFixture, SameKeyOtherBytesPassesWithoutReplacingTheEntry)
{
    // All four share one key and differ only in the last argument. The 0x81 copy is stored; 0x80
    // passes but leaves that entry alone, so the next 0x81 is dropped as a repetition and 0x80
    // passes once more. Had 0x80 replaced the entry, the last two results would be reversed.
    EXPECT_TRUE(accept(rfIndication(5, 0x0A01, true, 0x81)));
    EXPECT_TRUE(accept(rfIndication(5, 0x0A01, true, 0x80)));
    EXPECT_FALSE(accept(rfIndication(5, 0x0A01, true, 0x81)));
    EXPECT_TRUE(accept(rfIndication(5, 0x0A01, true, 0x80)));
}

TEST_F(LinkLayerFixture, EighthKeyEvictsTheLeastRecentlyUsed)
{
    for (std::uint8_t lfn = 0; lfn < 8; ++lfn)
        EXPECT_TRUE(accept(rfIndication(lfn))) << int(lfn);
    // Adding the eighth key, 7, pushed out the entry of 0, so 0 passes again; with room for eight
    // it would be refused. Key 7 is still stored and is refused. The calls must all fall within
    // the expiry for this to prove anything.
    EXPECT_TRUE(accept(rfIndication(0)));
    EXPECT_FALSE(accept(rfIndication(7)));
}

TEST_F(LinkLayerFixture, TelegramsWithoutRfItemOrOfOtherKindsSkipTheCache)
{
    EXPECT_TRUE(accept(test::kPlainIndication));
    EXPECT_TRUE(accept(test::kPlainIndication));
    auto confirmation = rfIndication(3);
    confirmation[0] = 0x2E;
    EXPECT_TRUE(accept(confirmation));
    EXPECT_TRUE(accept(confirmation));
    // Too short to decode, or empty: such input is accepted, not refused, and does not throw.
    EXPECT_TRUE(accept({0x29}));
    EXPECT_TRUE(accept({}));
    EXPECT_TRUE(channel->messages().empty());
}

TEST_F(LinkLayerFixture, RfTelegramOfAnotherDomainIsRefused)
{
    port->setProperty("knx.media_types", 16);
    port->setProperty("knx.rf_domain_address", std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(accept(rfIndication(1)));
    port->setProperty("knx.rf_domain_address", test::kRfSerial);
    // Uses another frame number than the refused telegram, so the result depends on the domain and
    // not on the repetition cache.
    EXPECT_TRUE(accept(rfIndication(2)));
}

TEST_F(LinkLayerFixture, TimerEventIsNotSent)
{
    ProtocolStack stack;
    stack.addLayer(layer);
    auto timer = std::make_shared<ProtocolPacket>(ProtocolPacket::TimerEvent, 0x1101, ProtocolPacket::Transmit);
    layer->transmit(timer);
    // The packet is marked good although nothing reached the bus: the layer finishes a timer event
    // itself.
    EXPECT_TRUE(timer->isGood());
    EXPECT_TRUE(port->bus.sent().empty());
}

TEST_F(LinkLayerFixture, NothingIsQueuedAfterStopAndStopWaitsForARunningHandler)
{
    ProtocolStack stack;
    stack.addLayer(layer);
    connector::PacketNotificationQueue privateQueue;
    stack.addQueue(&privateQueue);
    stack.start();

    // A handler that is inside the port's property lock keeps running until the gate opens:
    // hold the lock in a modified-signal slot on another thread.
    Poco::Event holding;
    Poco::Event gate;
    auto slot = port->getModifiedSignal().connect([&](const std::string& key, const Poco::Dynamic::Var&) {
        // Other property changes pass through without blocking.
        if (key == "test.hold")
        {
            holding.set();
            gate.wait(5000);
        }
    });
    auto holder = std::async(std::launch::async, [&] { port->setProperty("test.hold", 1); });
    ASSERT_TRUE(holding.tryWait(2000));
    auto handler = std::async(std::launch::async, [&] { layer->onRxPacket(knxPacket(test::kPlainIndication)); });
    // Nothing signals that the handler has reached the property lock, so it is given time to get
    // there before the stop begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The stop blocks until the handler returns, so it needs its own thread; called here, it would
    // keep this thread from opening the gate.
    auto stopping = std::async(std::launch::async, [&] { stack.stop(); });
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.set();
    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    handler.get();
    holder.get();
    slot.disconnect();

    // Stopped: a signalled packet is ignored.
    layer->onRxPacket(knxPacket(test::kPlainIndication));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stack.removeQueue(&privateQueue);
    // Covers both telegrams: the one whose handler was running during the stop and the one
    // signalled after it.
    EXPECT_TRUE(privateQueue.empty());
}

TEST(LinkLayerStackTest, GroupTelegramReachesThePortAndItsConfirmationComesBackUp)
{
    auto port = std::make_shared<test::SimulatedBusPort>();
    // Supplies the interface's confirmation, the second of the two expected below.
    port->bus.addModel(std::make_shared<test::SimulatedConfirmations>());
    ProtocolStack stack;
    stack.createDefaultLayers(port, false);
    EXPECT_EQ(stack.getLayerCount(), 1u);
    EXPECT_TRUE(stack.useTll());
    connector::PacketNotificationQueue privateQueue;
    stack.addQueue(&privateQueue);
    stack.start();

    const std::vector<std::uint8_t> request = {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81};
    stack.send(knxPacket(request));
    ASSERT_EQ(port->bus.sent().size(), 1u);
    EXPECT_EQ(port->bus.sent()[0], request);

    // The chain's local transport layer confirms at once, and the interface's own confirmation
    // follows: the users above see two.
    auto confirmation = request;
    // The expected confirmation is the request with its first byte, the message code, changed from
    // 0x11 to 0x2E.
    confirmation[0] = 0x2E;
    for (int copy = 0; copy < 2; ++copy)
    {
        auto item = privateQueue.wait(2000);
        ASSERT_TRUE(item) << copy;
        EXPECT_EQ(static_cast<const connector::Packet&>(*item->getPacket()).getBuffer(), confirmation) << copy;
    }

    // A telegram from the bus travels up the same way; a non-KNX packet does not.
    port->routeRx(std::make_shared<connector::Packet>(std::vector<std::uint8_t>{1, 2, 3}));
    port->bus.inject(test::kPlainIndication);
    // The {1, 2, 3} packet was routed first; had it travelled up, it would be taken here and the
    // comparison would fail.
    auto indication = privateQueue.wait(2000);
    ASSERT_TRUE(indication);
    EXPECT_EQ(static_cast<const connector::Packet&>(*indication->getPacket()).getBuffer(), test::kPlainIndication);

    stack.stop();
    // The stack was given a bare pointer and is declared before the queue, so it would outlive it;
    // the queue must be removed first.
    stack.removeQueue(&privateQueue);
}

TEST(LinkLayerStackTest, SendErrorOfThePortReachesTheSender)
{
    // An interface that never confirms: the port's send fails with its confirmation time-out.
    auto port = std::make_shared<test::SimulatedBusPort>();
    port->waitForConfirm = true;
    // With no confirmation model on the bus, the send can end only by this time-out; 50 ms keeps
    // the test short.
    port->setLDataConfirmTimeout(50);
    ProtocolStack stack;
    stack.createDefaultLayers(port, false);
    stack.start();
    try
    {
        stack.send(knxPacket({0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81}));
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.code(), 0x100A);
        // A search from position 0 matches only at the start, so this tests the prefix and leaves
        // the text after it open.
        EXPECT_EQ(e.message().rfind("Layer: Link Layer Error: ", 0), 0u) << e.message();
    }
    stack.stop();
}

TEST(LinkLayerStackTest, ReceivedTelegramsReachTheStackWhileTheChainsSignalHandlerIsBusy)
{
    // A handler on the chain's received packets that does not return (a host's telegram
    // callback that waits for a device's answer) holds the chain's notification worker; the
    // telegrams reach the stack all the same, and the stack stops no more from the chain.
    auto port = std::make_shared<test::SimulatedBusPort>();
    ProtocolStack stack;
    stack.createDefaultLayers(port, false);
    connector::PacketNotificationQueue privateQueue;
    stack.addQueue(&privateQueue);
    stack.start();
    // Held by the handler too: a call of it that the disconnection below does not wait for (the
    // telegram sent after the stop) may still run when the test ends. Once open, the gate stays
    // open.
    struct Handler
    {
        Poco::Event busy;
        Poco::Event gate{Poco::Event::EVENT_MANUALRESET};
    };
    const auto handler = std::make_shared<Handler>();
    auto slot = port->getStack()->getPacketSignalRx().connect([handler](std::shared_ptr<connector::Packet>) {
        handler->busy.set();
        handler->gate.wait(5000);
    });
    Poco::Event& busy = handler->busy;
    Poco::Event& gate = handler->gate;
    port->bus.inject(test::kPlainIndication);
    // The second telegram may go in only once the worker is known to be held by the first;
    // otherwise the test would not show that delivery bypasses it.
    ASSERT_TRUE(busy.tryWait(2000));
    port->bus.inject(test::kPlainIndication);
    EXPECT_TRUE(test::eventually([&] { return privateQueue.size() == 2; }));
    // Emptying the queue here means that anything found after the stop must have arrived late.
    while (auto item = privateQueue.wait(0))
        EXPECT_EQ(static_cast<const connector::Packet&>(*item->getPacket()).getBuffer(), test::kPlainIndication);
    // The gate is still closed, so the stop has to return while the handler is blocked.
    stack.stop();
    port->bus.inject(test::kPlainIndication);
    gate.set();
    slot.disconnect();
    EXPECT_FALSE(privateQueue.wait(50));
    stack.removeQueue(&privateQueue);
}
