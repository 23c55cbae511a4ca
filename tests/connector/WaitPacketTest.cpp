/*
 * Checks waiting for a packet on a receive queue: which packets a wait consumes, when it gives up,
 * and how it treats a predicate that throws or a packet of the wrong type. Packets enter through
 * routeRx, either beforehand or from a DelayedRouter thread, and the wait takes them from the
 * scoped queue. Tests compare elapsed time with the timeout and then check that the queue is
 * empty.
 */
#include "ConnectorTestSupport.h"

#include "connector/BasicWaitPacketPolicy.h"
#include "connector/QueueConnector.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/TagPacket.h"
#include "connector/TimeoutWatcher.h"
#include "connector/WaitPacket.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <thread>

using namespace tarvo;
using connector::Packet;
using connector::QueueConnector;
using connector::ScopedQueueConnectorRxQueue;

namespace {

// A null packet counts as no match, so the check after a wait can pass its result in directly.
bool isMatch(const std::shared_ptr<Packet>& packet)
{
    return packet && packet->getBuffer() == std::vector<uint8_t>{0xAA};
}

/// Routes packets into a connector after the given delays, on its own thread.
class DelayedRouter
{
public:
    DelayedRouter(QueueConnector& connector, std::vector<std::pair<long, std::vector<uint8_t>>> plan)
        : _thread([&connector, plan = std::move(plan)] {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& [delay, bytes] : plan)
            {
                // Delays count from the common start, not from the previous packet: a plan with 10
                // and 20 sends the second at 20 ms, not at 30.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(delay));
                connector.routeRx(tarvo::test::makePacket(bytes));
            }
        })
    {
    }
    // Joins the thread, so the connector must outlive the router and the whole plan has been
    // routed when the destructor returns.
    ~DelayedRouter() { _thread.join(); }

private:
    std::thread _thread;
};

} // namespace

TEST(TimeoutWatcher, RemainingCountsDownInWholeMilliseconds)
{
    connector::TimeoutWatcher watcher(100);
    EXPECT_FALSE(watcher.elapsed());
    EXPECT_LE(watcher.getRemaining(), 100u);
    std::this_thread::sleep_for(std::chrono::microseconds(30500));
    // At least 30.5 of 100 ms have passed, which leaves at most 69.5, so 70 holds even if the
    // remainder is rounded up. The lower bound of 40 leaves room for a sleep that overruns.
    EXPECT_LE(watcher.getRemaining(), 70u);
    EXPECT_GE(watcher.getRemaining(), 40u);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_TRUE(watcher.elapsed());
    // Over 150 ms have passed by now. The remainder must stop at 0 and not wrap round to a huge
    // number.
    EXPECT_EQ(watcher.getRemaining(), 0u);
}

TEST(WaitPacket, ConsumesNonMatchingPacketsAndReturnsTheMatch)
{
    QueueConnector c;
    ScopedQueueConnectorRxQueue queue(c);
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Packet> packet;
    {
        DelayedRouter router(c, {{10, {0x01}}, {20, {0xAA}}});
        packet = connector::waitPacket(queue, 1000, isMatch);
    }
    EXPECT_TRUE(isMatch(packet));
    // Well below the timeout of 1000 ms: the wait ends with the match near 20 ms and does not use
    // up its time.
    EXPECT_LT(tarvo::test::elapsedMs(start), 500);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WaitPacket, TimesOutWithinItsBoundsAlsoWhenAStrayPacketArrivesLate)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<long, std::vector<uint8_t>>> plan;
    };
    // A stray packet near the deadline starts a new pass, which waits only for what is left:
    // with the stray at 900 ms a full second pass would end near 1900 ms. The upper bound
    // leaves room for a loaded, sanitised run.
    const Case cases[] = {{"nothing arrives", {}}, {"a stray packet after 900 ms", {{900, {0x01}}}}};
    for (const auto& c : cases)
    {
        QueueConnector port;
        ScopedQueueConnectorRxQueue queue(port);
        DelayedRouter router(port, c.plan);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(connector::waitPacket(queue, 1000, isMatch), Poco::TimeoutException) << c.name;
        const long elapsed = tarvo::test::elapsedMs(start);
        EXPECT_GE(elapsed, 1000) << c.name;
        // 1500 lies below the 1900 ms that a restarted timeout would need, so the stray case would
        // fail if the deadline moved.
        EXPECT_LT(elapsed, 1500) << c.name;
    }
}

TEST(WaitPacket, APredicateThatThrowsConsumesEveryPacket)
{
    QueueConnector c;
    ScopedQueueConnectorRxQueue queue(c);
    c.routeRx(tarvo::test::makePacket({0xAA}));
    c.routeRx(tarvo::test::makePacket({0xAA}));
    auto throwing = [](std::shared_ptr<Packet>) -> bool { throw Poco::DataFormatException("bad"); };
    // The predicate's own exception does not reach the caller. It counts as no match, so both
    // packets are taken and the wait ends in a timeout.
    EXPECT_THROW(connector::waitPacket(queue, 50, throwing), Poco::TimeoutException);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(WaitPacketWithPolicy, APacketOfAnotherTypeCountsAsNone)
{
    QueueConnector c;
    ScopedQueueConnectorRxQueue queue(c);
    c.routeRx(tarvo::test::makePacket({0x01}));
    connector::BasicWaitPacketPolicy policy(queue);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW((connector::waitPacketWithPolicy<connector::TagPacket>(policy, 60)), Poco::TimeoutException);
    // The wrong packet must not restart the 60 ms; a little under two full waits is the limit.
    EXPECT_LT(tarvo::test::elapsedMs(start), 120);
    EXPECT_EQ(queue.size(), 0u);

    // The policy that has just timed out is used again and must still find a packet of the right
    // type.
    c.routeRx(std::make_shared<connector::TagPacket>("note", 1));
    auto tag = connector::waitPacketWithPolicy<connector::TagPacket>(policy, 60);
    ASSERT_TRUE(tag);
}
