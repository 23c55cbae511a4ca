#include "RfTelegrams.h"
#include "support/CapturingChannel.h"
#include "support/SimulatedBusPort.h"

#include "kernel/KernelManager.h"
#include "stack/core/AbstractStack.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace tarvo;
using namespace tarvo::kernel;

namespace {

constexpr auto Bound = std::chrono::seconds(5);
constexpr long BoundMilliseconds = 5000;

/// A log channel that keeps every writer inside log() until the gate opens (bounded): a layer
/// that logs from its receive handler is held there.
class HoldingChannel : public Poco::Channel
{
public:
    using Ptr = Poco::AutoPtr<HoldingChannel>;

    void log(const Poco::Message&) override
    {
        _entered.set();
        _gate.tryWait(BoundMilliseconds);
    }
    bool waitEntered() { return _entered.tryWait(BoundMilliseconds); }
    void openGate() { _gate.set(); }

private:
    Poco::Event _entered{Poco::Event::EVENT_MANUALRESET};
    Poco::Event _gate{Poco::Event::EVENT_MANUALRESET};
};

/// The simulated port, telling which thread destroys it.
class WatchedPort : public test::SimulatedBusPort
{
public:
    explicit WatchedPort(std::promise<std::thread::id>& destroyedOn) : _destroyedOn(destroyedOn) {}
    ~WatchedPort() override { _destroyedOn.set_value(std::this_thread::get_id()); }

private:
    std::promise<std::thread::id>& _destroyedOn;
};

class LinkLayerLifetimeTest : public ::testing::Test
{
protected:
    void TearDown() override { test::detachAllLogChannels(); }
};

} // namespace

// The owner of a kernel manager lets go of its port and then of the manager while the link
// layer is inside its receive handler on the stack's event worker (held by the log record of a
// dropped RF repetition). The manager's stop waits for that pass; the layer and with it the
// port, whose last share the layer has, must then go on the owner's thread, not on a worker
// once the handler returns. Whichever thread lets go last is a race, so
// the situation is made a few times.
TEST_F(LinkLayerLifetimeTest, PortLetGoDuringADeliveryGoesWithTheManagerOnTheOwnersThread)
{
    Poco::Logger& logger = Poco::Logger::get("knx.kernel.LinkLayer");
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        HoldingChannel::Ptr channel(new HoldingChannel);
        logger.setChannel(channel);

        std::promise<std::thread::id> portGone;
        auto destroyedOn = portGone.get_future();
        auto port = std::make_shared<WatchedPort>(portGone);
        auto manager = std::make_unique<KernelManager>();
        manager->createDefaultLayers(port, true);
        manager->start();
        // The link layer takes the chain's telegrams through a receive queue, not a slot.
        const auto& received = port->getStack()->getPacketSignalRx();
        ASSERT_EQ(received.num_slots(), 0u);

        port->bus.inject(test::rfIndication(5));
        port->bus.inject(test::rfIndication(5));
        ASSERT_TRUE(channel->waitEntered());

        auto owner = std::async(std::launch::async, [port = std::move(port), manager = std::move(manager)]() mutable {
            port.reset();
            manager.reset();
            return std::this_thread::get_id();
        });
        // The stop waits for the worker's pass, which is inside the layer's handler.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(owner.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

        channel->openGate();
        ASSERT_EQ(owner.wait_for(Bound), std::future_status::ready);
        ASSERT_EQ(destroyedOn.wait_for(Bound), std::future_status::ready) << "the port was never destroyed";
        const auto ownerThread = owner.get();
        ASSERT_EQ(destroyedOn.get(), ownerThread) << "the port was destroyed off its owner's thread";
    }
}
