/*
 * Checks when a PoolTimer fires, on which thread, and what a stop, a restart or its destruction
 * does to a pending or running callback. A start arms the timer for one firing, which runs on a
 * thread of the shared callback pool. Tests poll for what should happen and sleep past the
 * interval for what should not. The last two tests read the number of pool threads in use to see
 * whether a stopped timer still holds one.
 */
#include "connector/PoolTimer.h"

#include "connector/CallbackThreadManager.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarvo::connector;
using Clock = std::chrono::steady_clock;
using tarvo::test::eventually;
using std::chrono::milliseconds;

namespace {

/// What the callbacks of a timer did: when each ran and on which thread.
struct Firings
{
    // Guards the two vectors, which the callback fills on a pool thread. The count is atomic so
    // that tests can poll it without the lock.
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    std::vector<Poco::Thread*> threads;
    std::atomic<int> count{0};

    // The returned function keeps a pointer to this object, so the object has to outlive the
    // timer. The tests declare it before the timer, which makes it the later of the two to be
    // destroyed.
    std::function<void()> callback()
    {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(Clock::now());
            threads.push_back(Poco::Thread::current());
            // Raised last, so a test that sees the count finds the matching entries in both
            // vectors.
            ++count;
        };
    }
};

} // namespace

TEST(PoolTimer, FiresOnceAfterTheIntervalOnAPoolThread)
{
    Firings firings;
    PoolTimer timer(40);
    EXPECT_EQ(timer.getInterval(), 40);
    EXPECT_FALSE(timer.isArmed());
    // Taken before the start, so the measured time covers the full interval and the lower bound of
    // 40 ms needs no tolerance.
    const auto started = Clock::now();
    EXPECT_EQ(&startTimer(timer, firings.callback()), &timer);
    EXPECT_TRUE(timer.isArmed());
    ASSERT_TRUE(eventually([&] { return firings.count == 1; }, 3000));
    // Three times the interval, long enough for an unwanted second firing to show.
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_EQ(firings.count, 1) << "one firing per start";
    EXPECT_FALSE(timer.isArmed());
    std::lock_guard<std::mutex> lock(firings.mutex);
    EXPECT_GE(firings.times[0] - started, milliseconds(40));
    // A thread of the pool, not the test's own (which is no Poco thread).
    EXPECT_NE(firings.threads[0], nullptr);
}

TEST(PoolTimer, StartAndStopSequences)
{
    // Each sequence runs on a fresh 60 ms timer; `fired` is what has run 250 ms after the last step.
    const struct
    {
        const char* what;
        // Applied in order: "start" and "stop" act at once, "wait" blocks until the first firing.
        // For "start, wait, start" one firing is counted at the wait and another 60 ms after the
        // second start, giving 2.
        std::vector<const char*> steps;
        int fired;
    } cases[] = {
        {"stopped before it is due", {"start", "stop"}, 0},
        {"stopped, then started again", {"start", "stop", "start"}, 1},
        {"started twice: re-armed, still once", {"start", "start"}, 1},
        {"stopped twice", {"start", "stop", "stop"}, 0},
        {"a stop without a start", {"stop"}, 0},
        {"started after it fired", {"start", "wait", "start"}, 2},
        {"stopped after it fired", {"start", "wait", "stop"}, 1},
    };
    for (const auto& c : cases)
    {
        Firings firings;
        PoolTimer timer(60);
        for (const char* step : c.steps)
        {
            const std::string name = step;
            if (name == "start")
                startTimer(timer, firings.callback());
            else if (name == "stop")
                timer.stop();
            else
                ASSERT_TRUE(eventually([&] { return firings.count >= 1; }, 3000)) << c.what;
        }
        // More than four intervals, so a firing that is still pending has run by the time of the
        // count.
        std::this_thread::sleep_for(milliseconds(250));
        EXPECT_EQ(firings.count, c.fired) << c.what;
    }
}

TEST(PoolTimer, ARestartReArmsForAFullInterval)
{
    Firings firings;
    PoolTimer timer(150);
    startTimer(timer, firings.callback());
    // Uses up 100 of the 150 ms. A timer that kept its old deadline would fire about 50 ms after
    // the restart and miss the bound below.
    std::this_thread::sleep_for(milliseconds(100));
    const auto restarted = Clock::now();
    timer.stop();
    startTimer(timer, firings.callback());
    ASSERT_TRUE(eventually([&] { return firings.count == 1; }, 3000));
    std::lock_guard<std::mutex> lock(firings.mutex);
    EXPECT_GE(firings.times[0] - restarted, milliseconds(150));
}

TEST(PoolTimer, AStopOrTheDestructionWaitsForTheCallbackThatRuns)
{
    const struct
    {
        const char* name;
        // Takes the owning pointer by reference so that the second case can destroy the timer
        // itself.
        std::function<void(std::unique_ptr<PoolTimer>&)> end;
    } cases[] = {
        {"stop", [](std::unique_ptr<PoolTimer>& timer) { timer->stop(); }},
        {"destruction", [](std::unique_ptr<PoolTimer>& timer) { timer.reset(); }},
    };
    for (const auto& c : cases)
    {
        std::atomic<bool> inside{false};
        std::atomic<bool> returned{false};
        auto timer = std::make_unique<PoolTimer>(1);
        // The second flag is set at the end of the callback, so it is true after the stop or reset
        // only if that call waited the 100 ms out.
        startTimer(*timer, [&] {
            inside = true;
            std::this_thread::sleep_for(milliseconds(100));
            returned = true;
        });
        ASSERT_TRUE(eventually([&] { return inside.load(); }, 3000)) << c.name;
        c.end(timer);
        EXPECT_TRUE(returned) << c.name;
    }
}

TEST(PoolTimer, TheCallbackMayStopOrStartItsOwnTimer)
{
    PoolTimer timer(10);
    std::atomic<int> calls{0};
    // Calls 1 and 2 start the timer again and call 3 stops it. These calls come from the timer's
    // own callback, so neither may wait for that callback to end.
    std::function<void()> again = [&] {
        if (++calls < 3)
            startTimer(timer, again);
        else
            timer.stop();
    };
    startTimer(timer, again);
    ASSERT_TRUE(eventually([&] { return calls == 3; }, 3000));
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(timer.isArmed());
}

TEST(PoolTimer, DestroyedArmedItNeverFires)
{
    // Shared with the callback, so that even a firing after the timer's end would count into a
    // live object.
    auto fired = std::make_shared<std::atomic<int>>(0);
    {
        PoolTimer timer(30);
        startTimer(timer, [fired] { ++*fired; });
    }
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_EQ(*fired, 0);
}

TEST(PoolTimer, AStopOrTheDestructionEndsThePoolRunAtOnce)
{
    // A run waiting out a long interval would otherwise hold its pool thread (which the pool's
    // loops need, and the pool's end at exit waits for) until then.
    Poco::ThreadPool& pool = CallbackThreadManager::getThreadPool();
    // Other users may hold pool threads, so the checks compare against this starting value and not
    // against zero.
    const int before = pool.used();
    {
        // The interval of 60 s is far beyond the 3 s polling limit, so the thread can come back in
        // time only if the stop wakes the waiting run.
        PoolTimer timer(60000);
        startTimer(timer, [] {});
        ASSERT_TRUE(eventually([&] { return pool.used() == before + 1; }, 3000));
        timer.stop();
        EXPECT_TRUE(eventually([&] { return pool.used() == before; }, 3000)) << "stopped";

        std::atomic<int> calls{0};
        PoolTimer again(20);
        startTimer(again, [&] { ++calls; });
        // The stop must cancel the first callback without leaving a mark that also suppresses the
        // second: a count of 1 comes from the later start alone.
        again.stop();
        startTimer(again, [&] { ++calls; });
        EXPECT_TRUE(eventually([&] { return calls.load() == 1; }, 3000)) << "a start after a stop fires";

        // Armed again and left running, so that the end of the scope tests the destructor.
        startTimer(timer, [] {});
        ASSERT_TRUE(eventually([&] { return pool.used() == before + 1; }, 3000));
    }
    EXPECT_TRUE(eventually([&] { return pool.used() == before; }, 3000)) << "destroyed";
}

TEST(PoolTimer, AShortTimerStoppedKeepsItsRunUntilTheDeadlineItWasArmedFor)
{
    // Stopped and started with every telegram, such a timer reuses its one pool run.
    Poco::ThreadPool& pool = CallbackThreadManager::getThreadPool();
    const int before = pool.used();
    std::atomic<int> calls{0};
    PoolTimer timer(300);
    // Confirms that the interval lies below the limit from which a stop wakes the run, which the
    // rest of the test depends on.
    ASSERT_LT(timer.getInterval(), PoolTimer::WakeOnStopMilliseconds);
    const auto started = Clock::now();
    startTimer(timer, [&] { ++calls; });
    ASSERT_TRUE(eventually([&] { return pool.used() == before + 1; }, 3000));
    // Time for the run to begin its wait (a run that begins after the last stop ends at once).
    std::this_thread::sleep_for(milliseconds(50));
    for (int i = 0; i < 20; ++i)
    {
        timer.stop();
        startTimer(timer, [&] { ++calls; });
    }
    EXPECT_LE(pool.used(), before + 1) << "a start after a stop reuses the waiting run";
    timer.stop();
    EXPECT_TRUE(eventually([&] { return pool.used() == before; }, 3000))
        << "the stopped run ends at its deadline";
    // The bound is 50 ms under the interval as slack. A run that ended with the first stop would
    // have given its thread back after roughly 50 ms.
    EXPECT_GE(Clock::now() - started, milliseconds(250));
    EXPECT_EQ(calls.load(), 0);
}
