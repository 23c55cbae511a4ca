/*
 * Exercises cancellation of blocking waits across threads. A scope binds a cancellation object to
 * the thread that creates it, and code running there finds it without being handed it. Cancelling
 * from another thread must call the registered wakes and end a semaphore wait with an exception.
 * The cancelled state outlasts scopes and wakes until a reset.
 */
#include "utility/ScopedSemaphore.h"
#include "utility/WaitCancellation.h"

#include <Poco/Semaphore.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace tarvo::utility;
using Clock = std::chrono::steady_clock;

TEST(WaitCancellationTest, AScopeBindsToItsThreadAndRestoresTheOneBefore)
{
    WaitCancellation outer;
    WaitCancellation inner;
    EXPECT_EQ(WaitCancellation::current(), nullptr);
    {
        const WaitCancellation::Scope outerScope(outer);
        EXPECT_EQ(WaitCancellation::current(), &outer);
        {
            const WaitCancellation::Scope innerScope(inner);
            EXPECT_EQ(WaitCancellation::current(), &inner);
            // Another thread has none.
            EXPECT_EQ(std::async(std::launch::async, [] { return WaitCancellation::current(); }).get(), nullptr);
        }
        EXPECT_EQ(WaitCancellation::current(), &outer);
        outer.cancel();
        EXPECT_THROW(WaitCancellation::throwIfCurrentCancelled(), WaitCancelledException);
        outer.reset();
        EXPECT_NO_THROW(WaitCancellation::throwIfCurrentCancelled());
    }
    EXPECT_EQ(WaitCancellation::current(), nullptr);
    EXPECT_NO_THROW(WaitCancellation::throwIfCurrentCancelled());
}

TEST(WaitCancellationTest, ACancelCallsTheWakesRegisteredMeanwhile)
{
    WaitCancellation cancellation;
    int woken = 0;
    {
        // The wake lives only in this block, so the second cancel finds it gone and the count
        // stays 1.
        const WaitCancellation::Wake wake(cancellation, [&] { ++woken; });
        cancellation.cancel();
        EXPECT_EQ(woken, 1);
    }
    cancellation.cancel();
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(cancellation.isCancelled());
}

TEST(WaitCancellationTest, ScopedSemaphoreOfACancelledThreadGivesUpItsWait)
{
    // Starting at 0 with no set before the cancel, the semaphore leaves the waiter only the
    // exception as a way out.
    Poco::Semaphore semaphore(0, 1);
    WaitCancellation cancellation;
    auto waiter = std::async(std::launch::async, [&] {
        const WaitCancellation::Scope scope(cancellation);
        try
        {
            const ScopedSemaphore held(semaphore);
        }
        catch (const WaitCancelledException&)
        {
            return true;
        }
        return false;
    });
    // Gives the waiter time to block first; this is likely, not guaranteed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto started = Clock::now();
    cancellation.cancel();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
    // The count was never taken: it is still there for the next holder, who is not cancelled.
    semaphore.set();
    const WaitCancellation::Scope scope(cancellation);
    // The waiter's cancel still stands, so it must be cleared before this thread waits under the
    // same object.
    cancellation.reset();
    { const ScopedSemaphore held(semaphore); }
    // The count goes 1, 0 while held, then 1 again on release, so a zero timeout suffices.
    EXPECT_TRUE(semaphore.tryWait(0));
}
