/*
 * Checks the queue that carries notifications between threads and the pool that supplies them.
 * Notifications go in through push or pushBelow and come out through wait, which removes the
 * oldest or returns null when the time runs out; front looks without removing and pop discards.
 * Single-threaded tests pin down order, limits and ownership, and the threaded ones check waking,
 * early ends and that no item is lost. In the threaded tests results are read after joining the
 * threads that wrote them.
 */
#include "connector/Packet.h"
#include "connector/PacketNotification.h"
#include "connector/PacketNotificationPool.h"
#include "connector/PacketNotificationQueue.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>
#include <Poco/Exception.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tarvo::connector;
using Clock = std::chrono::steady_clock;
using tarvo::test::elapsedMs;

namespace {

// The packet is taken by value and moved on, so a caller who passes a named pointer keeps its
// share and the notification holds one more.
std::shared_ptr<PacketNotification> packetItem(std::shared_ptr<Packet> packet, int direction = 0)
{
    return std::make_shared<PacketNotification>(std::move(packet), direction);
}

} // namespace

// Zero and negative times both mean a look without waiting. The lower limit of 55 ms for a wait of
// 60 leaves room for rounding in the measurement.
TEST(PacketNotificationQueue, EmptyWaitReturnsNothingAtOnceOrAfterTheTime)
{
    PacketNotificationQueue queue;
    for (long ms : {0L, -5L})
    {
        const auto start = Clock::now();
        EXPECT_EQ(queue.wait(ms), nullptr);
        EXPECT_LT(elapsedMs(start), 100);
    }
    const auto start = Clock::now();
    EXPECT_EQ(queue.wait(60), nullptr);
    EXPECT_GE(elapsedMs(start), 55);
}

// After front the size is still 3. The first wait removes a, pop discards b unseen, and the second
// wait returns the event, which leaves the queue empty.
TEST(PacketNotificationQueue, FirstInFirstOut)
{
    PacketNotificationQueue queue;
    auto a = std::make_shared<Packet>(1);
    auto b = std::make_shared<Packet>(2);
    queue.push(packetItem(a, 0));
    queue.push(packetItem(b, 1));
    // A notification built from one number is an event: it has no packet.
    queue.push(std::make_shared<PacketNotification>(7UL));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.front()->getPacket(), a);
    EXPECT_EQ(queue.size(), 3u);

    auto first = queue.wait(0);
    EXPECT_EQ(first->getPacket(), a);
    EXPECT_EQ(first->getDirection(), 0);
    EXPECT_FALSE(first->isEventNotification());
    queue.pop();
    auto event = queue.wait(0);
    EXPECT_TRUE(event->isEventNotification());
    EXPECT_EQ(event->getEvent(), 7u);
    EXPECT_EQ(event->getPacket(), nullptr);
    EXPECT_TRUE(queue.empty());
}

TEST(PacketNotificationQueue, OrderHoldsWhileTheQueueGrowsAndWrapsAround)
{
    // Interleaved pushes and takes move the oldest item round the queue's storage and make it
    // grow several times; the order never changes.
    PacketNotificationQueue queue;
    // The number of the next event to push, which is also the count pushed so far.
    unsigned long next = 0;
    // The number of the oldest event still queued, so next minus expected is the size the queue
    // must have.
    unsigned long expected = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Pushes grow faster than takes: 7 against 5 in the first round, 52 against 25 in the
        // last. A remainder is carried over each time, 2 items after the first round and 87 after
        // the sixth.
        for (int i = 0; i < 7 + round * 9; ++i)
            queue.push(std::make_shared<PacketNotification>(next++));
        for (int i = 0; i < 5 + round * 4; ++i)
        {
            auto item = queue.wait(0);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->getEvent(), expected++);
        }
        EXPECT_EQ(queue.size(), next - expected);
        EXPECT_EQ(queue.front()->getEvent(), expected);
    }
    // Discards one item unread, so the expected number moves on by hand.
    queue.pop();
    ++expected;
    // Ends at the null that wait returns for an empty queue; 86 items are read here.
    while (auto item = queue.wait(0))
        EXPECT_EQ(item->getEvent(), expected++);
    EXPECT_EQ(expected, next);
    EXPECT_TRUE(queue.empty());
    // A queue that has grown and been emptied must still accept and return items.
    queue.push(std::make_shared<PacketNotification>(99UL));
    EXPECT_EQ(queue.wait(0)->getEvent(), 99u);
}

// Unlike wait, which reports an empty queue with null, front and pop throw. The last check repeats
// this for a queue that has held an item before.
TEST(PacketNotificationQueue, FrontAndPopOnAnEmptyQueueThrow)
{
    PacketNotificationQueue queue;
    EXPECT_THROW(queue.front(), Poco::InvalidAccessException);
    EXPECT_THROW(queue.pop(), Poco::InvalidAccessException);
    queue.push(std::make_shared<PacketNotification>(1UL));
    queue.pop();
    EXPECT_THROW(queue.pop(), Poco::InvalidAccessException);
}

// Covers a packet that the queue alone owns and one the test shares with it; clear must let go of
// both.
TEST(PacketNotificationQueue, ClearReleasesThePackets)
{
    PacketNotificationQueue queue;
    auto kept = std::make_shared<Packet>(1);
    std::weak_ptr<Packet> released;
    {
        // Local to this block, so afterwards the queued notification is the packet's sole owner
        // and the weak pointer shows when it is freed.
        auto packet = std::make_shared<Packet>(1);
        released = packet;
        queue.push(packetItem(packet));
    }
    queue.push(packetItem(kept));
    queue.push(std::make_shared<PacketNotification>(3UL));
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(released.expired());
    // Back to the test's own share: the copy inside the cleared notification is gone.
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(PacketNotificationQueue, WakeUpAllEndsAWaitEarly)
{
    PacketNotificationQueue queue;
    // Starts out non-null, so the null checked at the end must have come from wait.
    std::shared_ptr<PacketNotification> result = std::make_shared<PacketNotification>(0UL);
    long took = -1;
    std::thread waiter([&] {
        const auto start = Clock::now();
        result = queue.wait(5000);
        took = elapsedMs(start);
    });
    // Gives the waiter time to enter its wait, so that the call below has someone to wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.wakeUpAll();
    waiter.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_LT(took, 2000);
}

// A waiter woken for an item that another thread took first goes on waiting for the time it
// was given: an empty result means a time-out, an interrupt() or a wakeUpAll(), never that.
TEST(PacketNotificationQueue, AWaiterWokenForAnItemTakenElsewhereGoesOnWaiting)
{
    PacketNotificationQueue queue;
    auto packet = std::make_shared<Packet>(2);
    std::shared_ptr<PacketNotification> result;
    std::thread waiter([&] { result = queue.wait(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Each push may wake the waiter while this thread tries to take the item back at once. If the
    // waiter returned null on finding the queue empty, the result would be null long before its 5
    // seconds were over.
    for (int i = 0; i < 20; ++i)
    {
        queue.push(packetItem(packet, 0));
        queue.wait(0); // taken here, mostly before the woken waiter runs
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Left in the queue for the waiter. The waiter may already have won an item from the loop, so
    // the check asks for any item and not for this one.
    queue.push(packetItem(packet, 1));
    waiter.join();
    EXPECT_NE(result, nullptr);
}

// The packet and direction are checked as well, so the waiter must return the pushed item itself
// and not merely wake up.
TEST(PacketNotificationQueue, PushWakesAWaiter)
{
    PacketNotificationQueue queue;
    auto packet = std::make_shared<Packet>(2);
    std::shared_ptr<PacketNotification> result;
    std::thread waiter([&] { result = queue.wait(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queue.push(packetItem(packet, 1));
    waiter.join();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getPacket(), packet);
    EXPECT_EQ(result->getDirection(), 1);
}

// The producers push 1 to 500 and 501 to 1000. With 1000 taken, the sum must be 1000 * 1001 / 2 =
// 500500; one item taken twice in place of another would change it.
TEST(PacketNotificationQueue, ConcurrentProducersAndConsumersTakeEveryItemOnce)
{
    PacketNotificationQueue queue;
    constexpr int perProducer = 500;
    std::atomic<unsigned long> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p)
        threads.emplace_back([&, p] {
            for (int i = 1; i <= perProducer; ++i)
                queue.push(std::make_shared<PacketNotification>(static_cast<unsigned long>(p * perProducer + i)));
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            const auto start = Clock::now();
            // The time limit ends the loop if an item is lost, so the test fails instead of
            // hanging.
            while (taken < 2 * perProducer && elapsedMs(start) < 5000)
            {
                // A short wait, so that a consumer with nothing left to take soon looks at the
                // shared count again.
                if (auto item = queue.wait(10))
                {
                    sum += item->getEvent();
                    ++taken;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(taken, 2 * perProducer);
    const unsigned long n = 2 * perProducer;
    EXPECT_EQ(sum, n * (n + 1) / 2);
}

// The limit is compared with the size before the push: 0 refuses even on an empty queue, and 2
// accepts at sizes 0 and 1 but refuses at 2. Refused items leave no trace, as the size and the two
// directions show.
TEST(PacketNotificationQueue, PushBelowQueuesOnlyUnderTheLimit)
{
    PacketNotificationQueue queue;
    EXPECT_FALSE(queue.pushBelow(packetItem(std::make_shared<Packet>()), 0));
    EXPECT_TRUE(queue.pushBelow(packetItem(std::make_shared<Packet>(), 0), 2));
    EXPECT_TRUE(queue.pushBelow(packetItem(std::make_shared<Packet>(), 1), 2));
    EXPECT_FALSE(queue.pushBelow(packetItem(std::make_shared<Packet>()), 2));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.wait(0)->getDirection(), 0);
    EXPECT_EQ(queue.wait(0)->getDirection(), 1);
}

// Notifications from the pool read as made ones do, and their blocks come back for the next:
// a steady flow through a queue allocates none after the first.
TEST(PacketNotificationPool, NotificationsReadAsMadeOnesAndTheirRoomIsReused)
{
    const auto pool = std::make_shared<PacketNotificationPool>();
    const auto packet = std::make_shared<Packet>(std::vector<uint8_t>{1, 2});
    {
        const auto rx = pool->make(packet, 1);
        const auto event = pool->make(12ul);
        EXPECT_FALSE(rx->isEventNotification());
        EXPECT_EQ(rx->getPacket(), packet);
        EXPECT_EQ(rx->getDirection(), 1);
        EXPECT_TRUE(event->isEventNotification());
        EXPECT_EQ(event->getEvent(), 12ul);
        EXPECT_EQ(event->getPacket(), nullptr);
        // One share is the test's and one is held by rx; the event holds none.
        EXPECT_EQ(packet.use_count(), 2);
    }
    EXPECT_EQ(packet.use_count(), 1) << "a returned block holds no packet";
    EXPECT_EQ(pool->freeBlocks(), 2u);

    PacketNotificationQueue queue;
    // Reads while the loop below pushes, so blocks return to the pool on one thread and are
    // requested on another.
    std::thread reader([&queue] {
        for (int i = 0; i < 100; ++i)
            ASSERT_NE(queue.wait(1000), nullptr);
    });
    for (int i = 0; i < 100; ++i)
        queue.push(pool->make(packet, 0));
    reader.join();
    // How many blocks exist depends on how far the reader falls behind: the 2 from before if it
    // keeps up, at most 100 if nothing comes back during the pushes.
    EXPECT_LE(pool->freeBlocks(), 100u);
    EXPECT_GE(pool->freeBlocks(), 2u);

    // A notification keeps its pool: it may outlive every other holder.
    std::shared_ptr<PacketNotification> last;
    // Observes the pool without owning it, which shows that the notification alone keeps it alive
    // and that releasing the notification frees it.
    std::weak_ptr<PacketNotificationPool> watched;
    {
        const auto own = std::make_shared<PacketNotificationPool>();
        watched = own;
        last = own->make(7ul);
    }
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(last->getEvent(), 7ul);
    last.reset();
    EXPECT_TRUE(watched.expired());
}
