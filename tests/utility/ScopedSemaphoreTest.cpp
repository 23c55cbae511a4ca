/*
 * Checks that the scoped guards take one count of a Poco::Semaphore when built and give it back
 * when destroyed, even if an exception ends the scope. A tryWait with zero timeout is the probe:
 * false means the count is held, while true means it was free and has now been taken by the probe.
 * The traced guard logs the same steps, which are read back through a capturing channel.
 */
#include "utility/LoggerFormatter.h"
#include "utility/ScopedSemaphore.h"
#include "utility/ScopedSemaphoreWithTraces.h"

#include "support/CapturingChannel.h"

#include <Poco/Logger.h>
#include <Poco/Semaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using tarvo::utility::ScopedSemaphore;
using tarvo::utility::ScopedSemaphoreWithTraces;

TEST(ScopedSemaphore, HoldsOneCountForTheScopeEvenWhenLeftByException)
{
    Poco::Semaphore semaphore(1, 1);
    try
    {
        ScopedSemaphore guard(semaphore);
        EXPECT_FALSE(semaphore.tryWait(0));
        throw std::runtime_error("leave");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(semaphore.tryWait(0));
    // Returns the count that the successful probe has just taken.
    semaphore.set();
}

TEST(ScopedSemaphore, SecondHolderWaitsForTheFirst)
{
    Poco::Semaphore semaphore(1, 1);
    std::atomic<bool> captured{false};
    std::thread other;
    {
        ScopedSemaphore guard(semaphore);
        other = std::thread([&] {
            ScopedSemaphore second(semaphore);
            captured = true;
        });
        // Gives the other thread time to reach the semaphore. If it starts later than this, the
        // check below still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(captured);
    }
    // Joining inside the block would deadlock, since the thread waits for the count that the first
    // guard holds.
    other.join();
    EXPECT_TRUE(captured);
    EXPECT_TRUE(semaphore.tryWait(0));
}

TEST(ScopedSemaphore, TracesWaitCaptureAndRelease)
{
    tarvo::test::CapturingChannel::Ptr capture(new tarvo::test::CapturingChannel);
    Poco::Logger& logger = Poco::Logger::get("tarvo.test.Semaphore");
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
    tarvo::utility::LoggerFormatter("%t").initLogger(capture);

    Poco::Semaphore semaphore(1, 1);
    {
        ScopedSemaphoreWithTraces guard(semaphore, logger, "connect");
        EXPECT_FALSE(semaphore.tryWait(0));
        // The release record uses the name current at destruction, hence "send" after two records
        // with "connect".
        guard.setName("send");
        EXPECT_EQ(guard.getName(), "send");
    }
    EXPECT_EQ(capture->texts(),
              (std::vector<std::string>{"Wait for semaphore connect", "Semaphore captured connect", "Release semaphore send"}));
    ASSERT_TRUE(semaphore.tryWait(0));
    // Without this the guard below would wait forever for the only count.
    semaphore.set();

    // Nothing is logged when the level keeps information out.
    capture->clear();
    logger.setLevel(Poco::Message::PRIO_WARNING);
    {
        ScopedSemaphoreWithTraces guard(semaphore, logger, "quiet");
        (void)guard;
    }
    EXPECT_TRUE(capture->texts().empty());
    tarvo::test::detachAllLogChannels();
}
