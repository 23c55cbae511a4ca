/*
 * Tests the service's stop, drain, reset and named strands, then the helper that runs it on
 * several threads. Handlers mostly count themselves in an atomic, and the tests compare that count
 * before and after each change of state. Where other threads run the handlers, eventually polls
 * for up to 3000 ms instead of relying on timing.
 */
#include "system/ScopedServiceThreads.h"
#include "system/Service.h"

#include "support/CapturingChannel.h"
#include "support/Eventually.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <Poco/Logger.h>

#include <atomic>
#include <thread>

using tarvo::system::ScopedServiceThreads;
using tarvo::system::Service;
using tarvo::test::eventually;

namespace {

// The handlers keep a reference to counter, so it must outlive their execution.
void postCounting(Service& service, std::atomic<int>& counter, int count)
{
    for (int i = 0; i < count; ++i)
        asio::post(service.getService(), [&counter] { ++counter; });
}

} // namespace

TEST(Service, StopWithDrainRunsPostedHandlersOnTheCaller)
{
    Service service;
    std::atomic<int> ran{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{true};
    for (int i = 0; i < 5; ++i)
        asio::post(service.getService(), [&] {
            ++ran;
            if (std::this_thread::get_id() != caller)
                onCaller = false;
        });
    // No other thread runs this service, so the five handlers can only run inside this call.
    service.stop(true);
    EXPECT_EQ(ran, 5);
    EXPECT_TRUE(onCaller);
    EXPECT_TRUE(service.isStopped());
}

TEST(Service, StopWithoutDrainKeepsHandlersForAfterReset)
{
    Service service;
    std::atomic<int> ran{0};
    postCounting(service, ran, 5);
    service.stop(false);
    service.stop(false); // second stop does nothing
    EXPECT_EQ(ran, 0);
    service.reset();
    EXPECT_FALSE(service.isStopped());
    service.reset(); // running: nothing
    // The five handlers posted before the stop run here, on the test's own thread.
    service.poll();
    EXPECT_EQ(ran, 5);

    // After stop and reset, a thread running the service executes handlers posted afterwards.
    service.stop(false);
    service.reset();
    std::thread runner([&] { service.run(); });
    postCounting(service, ran, 3);
    // Waits for 5 earlier and 3 new handlers before stopping, because a stop without drain may
    // leave queued ones unrun.
    EXPECT_TRUE(eventually([&] { return ran == 8; }, 3000));
    service.stop(false);
    // Joined after the stop, which lets run return, and before the locals that the thread refers
    // to go away.
    runner.join();
}

TEST(Service, NamedStrands)
{
    Service service;
    auto& a = service.getStrand("a");
    EXPECT_EQ(&a, &service.getStrand("a"));
    EXPECT_NE(&a, &service.getStrand("b"));
    service.stop(false);
    service.reset();
    // The strand is fetched by name again after the reset, and must accept and run work.
    auto& again = service.getStrand("a");
    std::atomic<int> ran{0};
    asio::post(again, [&] { ++ran; });
    service.poll();
    EXPECT_EQ(ran, 1);
}

TEST(ScopedServiceThreads, ThreadsRunUntilDestroyed)
{
    auto service = std::make_shared<Service>();
    std::atomic<int> ran{0};
    {
        ScopedServiceThreads threads(service, 3);
        EXPECT_EQ(threads.getService(), service);
        postCounting(*service, ran, 10);
        EXPECT_TRUE(eventually([&] { return ran == 10; }, 3000));
        EXPECT_FALSE(service->isStopped());
    }
    EXPECT_TRUE(service->isStopped());
    {
        // The service is already stopped here, so this covers construction and destruction on a
        // stopped service.
        ScopedServiceThreads none(service, 0);
    }
    auto other = std::make_shared<Service>();
    {
        // Even without threads, destruction must stop a service that was still running.
        ScopedServiceThreads none(other, 0);
    }
    EXPECT_TRUE(other->isStopped());
}

TEST(ScopedServiceThreads, AThrowingHandlerEndsOneThread)
{
    Poco::Logger& logger = Poco::Logger::get("tarvo.system.Service");
    tarvo::test::CapturingChannel::Ptr channel(new tarvo::test::CapturingChannel);
    logger.setChannel(channel);
    logger.setLevel(Poco::Message::PRIO_TRACE);
    auto service = std::make_shared<Service>();
    std::atomic<int> ran{0};
    {
        // Two threads, so that one is left to run handlers after the other ends.
        ScopedServiceThreads threads(service, 2);
        asio::post(service->getService(), [] { throw std::runtime_error("handler failed"); });
        // The log message shows that the exception was handled before the counting handlers are
        // posted.
        EXPECT_TRUE(eventually([&] { return channel->messages().size() == 1; }, 3000));
        postCounting(*service, ran, 4);
        EXPECT_TRUE(eventually([&] { return ran == 4; }, 3000));
    }
    const auto texts = channel->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("ScopedServiceThread thread terminated with exception"), std::string::npos);
    // The logged text must not repeat the exception's own message.
    EXPECT_EQ(texts[0].find("handler failed"), std::string::npos);
    // Loggers are shared across the process, so the capturing channel is detached for later tests.
    logger.setChannel(nullptr);
}
