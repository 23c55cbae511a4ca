/*
 * Tests the check that decides whether a received RF telegram may pass, first alone with a table
 * of cases, then inside the adapter that stands between a source port and its listeners. Packets
 * given to the adapter go through the check into its queue, events leave through its signal, and
 * sends go on to the source. Signals may arrive on another thread, so the results they write are
 * guarded, and queues and slots are detached before their locals go. The last test destroys
 * adapters while the source still notifies.
 */
#include "KernelTestSupport.h"
#include "RfTelegrams.h"
#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "kernel/core/KernelException.h"
#include "kernel/ll/LinkLayerAdapterConnector.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace tarvo;
using namespace tarvo::kernel;
using test::knxPacket;
using test::rfIndication;

namespace {

constexpr unsigned int kPortAddress = 0x1105;

// Builds a port that counts as RF through media type 16; the table's first case overwrites this
// with 2, and its telegram then passes although the domain differs.
std::shared_ptr<test::SimulatedBusPort> rfPort(const std::vector<std::uint8_t>& domain)
{
    auto port = std::make_shared<test::SimulatedBusPort>();
    port->setProperty("knx.media_types", 16);
    port->setProperty("knx.rf_domain_address", domain);
    port->setProperty("knx.individual_address", kPortAddress);
    return port;
}

} // namespace

TEST(RfTelegramRouteTest, DecisionTable)
{
    const auto other = std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9};
    // Equal to the refused "other device" telegram but for its first byte, so the message code
    // alone explains why it passes.
    auto confirmation = rfIndication(1, 0x2001, false);
    confirmation[0] = 0x2E;
    const struct
    {
        const char* what;
        bool rf;
        std::vector<std::uint8_t> domain;
        std::vector<std::uint8_t> telegram;
        bool routed;
    } cases[] = {
        {"no RF bit", false, other, rfIndication(1, 0x2001, false), true},
        {"domain refuses", true, other, rfIndication(1), false},
        {"group address", true, test::kRfSerial, rfIndication(1, 0x0A01, true), true},
        {"individual 0", true, test::kRfSerial, rfIndication(1, 0, false), true},
        {"own address", true, test::kRfSerial, rfIndication(1, kPortAddress, false), true},
        {"other device", true, test::kRfSerial, rfIndication(1, 0x2001, false), false},
        {"other message code", true, test::kRfSerial, confirmation, true},
        {"undecodable", true, test::kRfSerial, {0x29, 0x0A}, true},
    };
    for (const auto& c : cases)
    {
        auto port = rfPort(c.domain);
        if (!c.rf)
            port->setProperty("knx.media_types", 2);
        EXPECT_EQ(shouldRxRfTelegramRoute(knxPacket(c.telegram), port), c.routed) << c.what;
    }
    // What cannot be checked passes: a plain packet has no telegram to examine, and without a port
    // there is no domain or address to compare with.
    EXPECT_TRUE(shouldRxRfTelegramRoute(std::make_shared<connector::Packet>(), rfPort(other)));
    EXPECT_TRUE(shouldRxRfTelegramRoute(knxPacket(rfIndication(1)), nullptr));

    auto broken = rfPort(test::kRfSerial);
    // A value that cannot be read as bytes makes the check throw to its caller instead of giving
    // an answer.
    broken->setProperty("knx.rf_domain_address", std::string("not bytes"));
    EXPECT_THROW(shouldRxRfTelegramRoute(knxPacket(rfIndication(1)), broken), Poco::Exception);
}

TEST(LinkLayerAdapterConnectorTest, SendWithoutSourceFails)
{
    LinkLayerAdapterConnector adapter;
    EXPECT_EQ(adapter.getDescription(), "");
    try
    {
        adapter.send(knxPacket(test::kPlainIndication));
        FAIL() << "no exception";
    }
    catch (const KernelException& e)
    {
        EXPECT_EQ(e.code(), 0x3000);
        EXPECT_EQ(e.message(), "Source adapter not set");
    }
}

TEST(LinkLayerAdapterConnectorTest, MirrorsTheSourceThroughTheFilter)
{
    auto port = rfPort(test::kRfSerial);
    LinkLayerAdapterConnector adapter(*port);
    EXPECT_EQ(adapter.getDescription(), port->getDescription());
    connector::PacketNotificationQueue privateQueue;
    adapter.addQueue(&privateQueue);

    std::mutex mutex;
    std::vector<unsigned long> events;
    adapter.enableSignals(true);
    auto eventSlot = adapter.getEventSignal().connect([&](unsigned long e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    });
    auto eventCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    };

    adapter.onPacket(knxPacket(rfIndication(1, 0x2001, false)), 0); // another device's: dropped
    adapter.onPacket(std::make_shared<connector::Packet>(std::vector<std::uint8_t>{7}), 0);
    adapter.onPacket(knxPacket(rfIndication(1, kPortAddress, false)), 0);
    adapter.onEvent(9);
    adapter.onEvent(4);

    ASSERT_TRUE(test::eventually([&] { return eventCount() == 2; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(events, (std::vector<unsigned long>{9, 4}));
    }
    // Three packets went in and two are queued; {7} at the front shows that the missing one is the
    // first, addressed to 0x2001 and not to the port's 0x1105.
    ASSERT_EQ(privateQueue.size(), 2u);
    EXPECT_EQ(static_cast<const connector::Packet&>(*privateQueue.front()->getPacket()).getBuffer(),
              std::vector<std::uint8_t>{7});

    // A send goes to the source; it comes back as sent only through the source's own signal.
    port->enableSignals(true);
    std::atomic<int> sent{0};
    auto txSlot = adapter.getPacketSignalTx().connect([&](std::shared_ptr<connector::Packet>) { ++sent; });
    adapter.send(knxPacket({0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81}));
    EXPECT_EQ(port->bus.sent().size(), 1u);
    EXPECT_TRUE(test::eventually([&] { return sent == 1; }));

    // The adapter is declared before the queue and the captured variables, so it outlives them:
    // whatever could still reach them is switched off or disconnected first.
    port->enableSignals(false);
    adapter.removeQueue(&privateQueue);
    adapter.enableSignals(false);
    eventSlot.disconnect();
    txSlot.disconnect();
    adapter.disconnectSignals();
}

TEST(LinkLayerAdapterConnectorTest, GoesWhileTheSourceStillDelivers)
{
    auto port = rfPort(test::kRfSerial);
    port->enableSignals(true);
    // Whether a notification is running at the moment of destruction depends on timing, so 20
    // adapters get 10 telegrams each. These carry the port's own address and therefore pass the
    // check. Nothing is asserted: a crash or a hang is the failure.
    for (int round = 0; round < 20; ++round)
    {
        auto adapter = std::make_unique<LinkLayerAdapterConnector>(*port);
        for (int i = 0; i < 10; ++i)
            port->routeRx(knxPacket(rfIndication(1, kPortAddress, false)));
        // The port's notification worker may be inside the adapter's slot right now: the
        // adapter waits for it before it goes.
        adapter.reset();
    }
    port->enableSignals(false);
}
