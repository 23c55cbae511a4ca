/*
 * Exercises a loop that calls a function repeatedly on a pooled or private thread, with a pause
 * between cycles, until it is stopped or the function throws. CallbackThread holds the function,
 * signals and wake event, CallbackThreadManager starts and stops it, and ActiveFunction is used as
 * one object that does both and passes itself to the callback. Tests connect signals before the
 * run starts, wait for its effects with eventually, and compare elapsed times to prove that a stop
 * neither hangs nor gives up early. Log messages are checked through a channel put on the loop's
 * logger.
 */
#include "connector/ActiveFunction.h"
#include "connector/CallbackThread.h"
#include "connector/CallbackThreadManager.h"

#include "support/CapturingChannel.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <Poco/Timer.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarvo::connector;
using Clock = std::chrono::steady_clock;
using tarvo::test::elapsedMs;
using tarvo::test::eventually;

namespace {

class CallbackThreadLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel = new tarvo::test::CapturingChannel;
        logger.setChannel(channel);
        logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    void TearDown() override
    {
        // Poco keeps loggers by name for the whole process, so the channel is taken off again;
        // otherwise later tests would keep logging into it.
        logger.setChannel(nullptr);
    }

    Poco::Logger& logger = Poco::Logger::get("tarvo.connector.CallbackThread");
    tarvo::test::CapturingChannel::Ptr channel;
};

// The slots run on the loop's thread while the test reads from its own, hence the atomic counters.
// Because connect captures this, the object has to outlive the run; the tests ensure that by
// declaring the manager last, so that it is destroyed first.
struct SignalCounts
{
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> exceptions{0};
    std::string exceptionText;

    void connect(CallbackThread& thread)
    {
        thread.getSignals().startSignal.connect([this] { ++starts; });
        thread.getSignals().stopSignal.connect([this] { ++stops; });
        thread.getSignals().exceptionSignal.connect([this](std::exception& e) {
            // The text is stored before the counter is raised, so a test that has seen the count
            // of 1 can read the plain string without a race.
            exceptionText = e.what();
            ++exceptions;
        });
    }
};

} // namespace

TEST_F(CallbackThreadLog, ExceptionOnThirdCycleEndsTheRunOnce)
{
    for (bool usePool : {true, false})
    {
        channel->clear();
        std::atomic<int> calls{0};
        CallbackThread thread(
            [&] {
                if (++calls == 3)
                    throw Poco::IOException("device gone");
            },
            0, "thrower");
        SignalCounts counts;
        // The manager below starts the loop from its constructor, so connecting any later could
        // miss the start signal.
        counts.connect(thread);
        CallbackThreadManager manager(thread, true, usePool);

        ASSERT_TRUE(eventually([&] { return thread.isStopped() && !manager.isRunning(); }, 3000)) << usePool;
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(counts.starts, 1);
        EXPECT_EQ(counts.exceptions, 1);
        EXPECT_EQ(counts.stops, 1);
        EXPECT_TRUE(channel->contains(fmt::format("Callback thread terminated by unhandled Poco exception [id {}]: "
                                                  "I/O error: device gone",
                                                  thread.getId())));
    }
}

TEST_F(CallbackThreadLog, NonStandardExceptionSignalsPlainException)
{
    CallbackThread thread([] { throw 42; }, 0, "int");
    SignalCounts counts;
    counts.connect(thread);
    CallbackThreadManager manager(thread, true, true);
    ASSERT_TRUE(eventually([&] { return !manager.isRunning() && thread.isStopped(); }, 3000));
    EXPECT_EQ(counts.exceptions, 1);
    // An int has no message to pass on, so the slot receives a plain std::exception. Its what()
    // text depends on the standard library and is therefore compared with a fresh one, not a
    // literal.
    EXPECT_EQ(counts.exceptionText, std::exception().what());
    EXPECT_TRUE(channel->contains(fmt::format("Callback thread terminated by unhandled exception [id {}]", thread.getId())));
}

TEST_F(CallbackThreadLog, SlotExceptionsAreLoggedAndTheRunGoesOn)
{
    std::atomic<int> calls{0};
    CallbackThread thread([&] { ++calls; }, 5, "slots");
    thread.getSignals().startSignal.connect([] { throw std::runtime_error("start slot"); });
    thread.getSignals().stopSignal.connect([] { throw std::runtime_error("stop slot"); });
    {
        // The inner scope makes the manager's destructor end the run, which triggers the throwing
        // stop slot before the log is examined.
        CallbackThreadManager manager(thread, true, true);
        ASSERT_TRUE(eventually([&] { return calls > 2; }, 3000));
    }
    EXPECT_TRUE(thread.isStopped());
    EXPECT_TRUE(channel->contains("notifyStart failed with unhandled exception"));
    EXPECT_TRUE(channel->contains("notifyStop failed with unhandled exception"));
}

TEST(CallbackThread, StopCutsTheSleepShort)
{
    for (bool usePool : {true, false})
    {
        std::atomic<int> calls{0};
        CallbackThread thread([&] { ++calls; }, 200, "sleeper");
        CallbackThreadManager manager(thread, false, usePool);
        manager.start();
        ASSERT_TRUE(eventually([&] { return calls >= 1; }, 3000));
        // After 20 ms the loop is inside its 200 ms pause with about 180 ms left. A stop that
        // waited for the pause to end would exceed the 150 ms limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = Clock::now();
        manager.stop();
        EXPECT_LT(elapsedMs(start), 150) << usePool;
        EXPECT_TRUE(thread.isStopped());
        EXPECT_FALSE(manager.isRunning());
    }
}

TEST(CallbackThread, StartTwiceRunsOneLoopAndRestartsTakeNewIds)
{
    std::atomic<int> starts{0};
    CallbackThread thread([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, 0, "twice");
    thread.getSignals().startSignal.connect([&] { ++starts; });
    CallbackThreadManager manager(thread, false, true);
    manager.stop(); // not running: nothing happens
    manager.start();
    // The second start leaves the running loop alone: the start signal is still counted once after
    // the stop.
    manager.start();
    EXPECT_TRUE(manager.isRunning());
    EXPECT_TRUE(thread.isRunning());
    const int firstId = thread.getId();
    EXPECT_GE(firstId, 1);
    manager.stop();
    EXPECT_EQ(starts, 1);
    // The stop of the sleepless run must not end the next, sleeping run before its first cycle.
    const auto restart = Clock::now();
    manager.start(5);
    EXPECT_LT(elapsedMs(restart), 500);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.getSleep(), 5);
    EXPECT_GT(thread.getId(), firstId);
    manager.stop();
    manager.stop();
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(thread.isStopped());
}

TEST(CallbackThread, WakeEvent)
{
    CallbackThread idle([] {}, 10, "idle");
    // On a loop that is not running, a wait with a time limit still waits and then throws, and
    // tryWait returns false, whereas wait() without a limit returns immediately.
    EXPECT_THROW(idle.wait(50), Poco::TimeoutException);
    EXPECT_FALSE(idle.tryWait(50));
    const auto start = Clock::now();
    idle.wait(); // not running: returns at once
    EXPECT_LT(elapsedMs(start), 100);
    // The event stays set until someone waits for it, so a set() that comes before the wait is not
    // lost. The waiter below relies on this, as its set() may run before the callback reaches
    // wait().
    idle.set();
    EXPECT_TRUE(idle.tryWait(0));

    // Inside a running loop, wait() returns on set() and also when the loop is stopped.
    std::atomic<int> woken{0};
    ActiveFunction waiter([&](ActiveFunction& self) {
        self.getCallbackThread().wait();
        ++woken;
    }, 0, "waiter", true);
    waiter.start();
    waiter.getCallbackThread().set();
    ASSERT_TRUE(eventually([&] { return woken >= 1; }, 3000));
    const auto stopStart = Clock::now();
    // With no pause between cycles the callback is soon waiting again and nobody calls set(), so
    // the stop itself has to wake it.
    waiter.stop();
    EXPECT_LT(elapsedMs(stopStart), 500);
}

TEST(ActiveFunction, PrivateThreadAndStopFromWithinCallback)
{
    std::atomic<int> calls{0};
    ActiveFunction function([&](ActiveFunction& self) {
        // This runs on the loop's own thread. The count of exactly 4 shows that no further cycle
        // begins after the request.
        if (++calls == 4)
            self.stopFromWithinCallback();
    }, 0, "private", false);
    EXPECT_FALSE(function.isRunning());
    function.start();
    ASSERT_TRUE(eventually([&] { return !function.isRunning() && function.getCallbackThread().isStopped(); }, 3000));
    EXPECT_EQ(calls, 4);

    // It can be started again after ending by itself.
    function.start(1);
    // The count goes on from 4, so the stop condition is not met again; more than 5 means the new
    // run has made at least two cycles.
    ASSERT_TRUE(eventually([&] { return calls > 5; }, 3000));
    function.stop();
    EXPECT_FALSE(function.isRunning());
}

TEST(ActiveFunction, EmptyFunctionDoesNothing)
{
    ActiveFunction function(nullptr, 1, "empty", true);
    function.start();
    EXPECT_TRUE(function.isRunning());
    function.stop();
    EXPECT_FALSE(function.isRunning());
}

TEST(CallbackThread, StartTimerRunsOnTheSharedPool)
{
    struct Target
    {
        std::atomic<int> ticks{0};
        void onTimer(Poco::Timer&) { ++ticks; }
    } target;
    Poco::Timer timer(0, 10);
    Poco::TimerCallback<Target> callback(target, &Target::onTimer);
    EXPECT_EQ(&startTimer(timer, callback), &timer);
    EXPECT_TRUE(eventually([&] { return target.ticks >= 2; }, 3000));
    // Poco lets a running callback finish before stop() returns, so target is no longer in use
    // when it goes out of scope.
    timer.stop();
}

TEST_F(CallbackThreadLog, SlowSynchronisationTimeouts)
{
    // A private loop whose callback blocks for 8 s: the stop-sync wait gives up after 1000 ms,
    // the join after 5000 ms more.
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    auto function = std::make_unique<ActiveFunction>(
        [&](ActiveFunction&) {
            const int now = ++inside;
            maxInside = std::max(maxInside.load(), now);
            if (++calls == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(8000));
            --inside;
        },
        0, "blocker", false);
    function->start();
    const auto start = Clock::now();
    function->stop();
    const long took = elapsedMs(start);
    // 1000 ms for the stop sync and 5000 ms for the join make 6000 ms, with some room on either
    // side. The callback sleeps for 8000 ms, so it is still inside for about 2 s when the restart
    // is tried.
    EXPECT_GE(took, 5900);
    EXPECT_LT(took, 6400);
    const int id = function->getCallbackThread().getId();
    EXPECT_TRUE(channel->contains(fmt::format("Callback thread timeout stop sync [id {}, name blocker]", id)));
    EXPECT_TRUE(channel->contains(fmt::format("Unable to join thread [id {}, name blocker]", id)));
    EXPECT_FALSE(function->isRunning());

    // A restart while the timed-out run is still inside its callback must not add a second loop.
    EXPECT_THROW(function->start(), Poco::IllegalStateException);
    EXPECT_FALSE(function->isRunning());

    // Destruction waits for the lingering run instead of leaving it with freed objects.
    function.reset();
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(maxInside, 1);
}

TEST_F(CallbackThreadLog, SlowRestartWaitsForATimedOutPooledRun)
{
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    ActiveFunction function([&](ActiveFunction&) {
        const int now = ++inside;
        maxInside = std::max(maxInside.load(), now);
        // The first cycle takes 1500 ms, longer than the 1000 ms stop sync, so the second start
        // finds it with about 500 ms to go. A pooled run is waited for here, while the private one
        // above refuses with an exception.
        std::this_thread::sleep_for(std::chrono::milliseconds(++calls == 1 ? 1500 : 1));
        --inside;
    }, 0, "pooled", true);
    function.start();
    function.stop(); // the stop sync times out after 1000 ms
    EXPECT_TRUE(channel->contains("Callback thread timeout stop sync"));
    function.start(); // waits until the first run is over
    EXPECT_TRUE(function.isRunning());
    ASSERT_TRUE(eventually([&] { return calls > 3; }, 3000));
    function.stop();
    // A value of 2 would mean that the restarted loop entered the callback while the first run was
    // still in it.
    EXPECT_EQ(maxInside, 1);
}
