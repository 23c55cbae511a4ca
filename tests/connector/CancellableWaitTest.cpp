/*
 * Runs blocking waits on a private receive queue while a cancellation is bound to the waiting
 * thread, and checks how each wait ends. waitBound carries out a given wait and turns its outcome,
 * including the exception that ended it, into a word and a duration. The cancelled case needs a
 * second thread, because the test thread must call cancel while the wait is still going on. The
 * uncancelled case waits on the test thread itself.
 */
#include "connector/Packet.h"
#include "connector/QueueConnector.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "utility/WaitCancellation.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo;
using connector::Packet;
using Clock = std::chrono::steady_clock;
using utility::WaitCancellation;

namespace {

/// How a wait of 10 s on a private queue of the connector ended, on a thread with the
/// cancellation bound, and how long it took.
struct WaitEnd
{
    std::string how;
    std::chrono::steady_clock::duration took;
};

WaitEnd waitBound(WaitCancellation& cancellation, const std::function<void(connector::ScopedQueueConnectorRxQueue&)>& wait,
                  connector::QueueConnector& source)
{
    // The binding holds for the thread that runs this function, so waitBound has to be called on
    // the thread that is to wait. It is made before the queue and, as locals go in reverse order,
    // outlives it.
    const WaitCancellation::Scope scope(cancellation);
    connector::ScopedQueueConnectorRxQueue queue(source);
    const auto started = Clock::now();
    try
    {
        wait(queue);
        return {"returned", Clock::now() - started};
    }
    catch (const utility::WaitCancelledException&)
    {
        return {"cancelled", Clock::now() - started};
    }
    catch (const Poco::TimeoutException&)
    {
        return {"timed out", Clock::now() - started};
    }
}

} // namespace

TEST(CancellableWaitTest, APrivateQueueWaitOfACancelledThreadEndsAtOnce)
{
    const struct
    {
        const char* what;
        std::function<void(connector::ScopedQueueConnectorRxQueue&)> wait;
    } waits[] = {
        {"waitReceive", [](connector::ScopedQueueConnectorRxQueue& q) { q.waitReceive(10000); }},
        {"receive", [](connector::ScopedQueueConnectorRxQueue& q) { q.receive(); }},
        // waitPacket passes over failing passes, but not over a cancellation.
        {"waitPacket", [](connector::ScopedQueueConnectorRxQueue& q) {
             connector::waitPacket(q, 10000, [](std::shared_ptr<Packet>) { return false; });
         }},
    };
    for (const auto& w : waits)
    {
        SCOPED_TRACE(w.what);
        connector::QueueConnector source;
        WaitCancellation cancellation;
        auto waiter = std::async(std::launch::async, [&] { return waitBound(cancellation, w.wait, source); });
        // Gives the waiter time to be inside its wait, so that the cancellation meets a blocked
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancellation.cancel();
        // The limit of 2 s lies well below the 10 s of the timed waits: one that ignored the
        // cancellation would still be running here.
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        const WaitEnd end = waiter.get();
        EXPECT_EQ(end.how, "cancelled");
        EXPECT_LT(end.took, std::chrono::milliseconds(1000));
    }
}

TEST(CancellableWaitTest, ABoundButUncancelledWaitReceivesAndTimesOutAsBefore)
{
    connector::QueueConnector source;
    WaitCancellation cancellation;
    const WaitEnd timedOut = waitBound(cancellation, [](auto& q) { q.waitReceive(120); }, source);
    EXPECT_EQ(timedOut.how, "timed out");
    // 10 ms less than the 120 ms asked for, as slack for timer granularity.
    EXPECT_GE(timedOut.took, std::chrono::milliseconds(110));

    std::shared_ptr<Packet> received;
    const WaitEnd got = waitBound(
        cancellation,
        [&](connector::ScopedQueueConnectorRxQueue& q) {
            std::thread sender([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                // The queue already exists, since waitBound builds it before it calls the wait.
                // The packet goes in through the source connector.
                source.routeRx(std::make_shared<Packet>(std::vector<std::uint8_t>{1, 2, 3}));
            });
            received = q.waitReceive(5000);
            sender.join();
        },
        source);
    EXPECT_EQ(got.how, "returned");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->getBuffer(), (std::vector<std::uint8_t>{1, 2, 3}));
}
