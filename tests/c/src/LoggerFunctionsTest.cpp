#include "VanticCallbackScope.h"
#include "VanticError.h"
#include "VanticLogDelivery.h"

#include "support/CapturingChannel.h"
#include "support/Eventually.h"
#include "support/TempDirectory.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long WaitMs = 5000;

/// The lines the callbacks below received, from any thread.
class Lines
{
public:
    void add(const char* text)
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        _texts.emplace_back(text);
    }
    std::vector<std::string> withText(const std::string& part) const
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        std::vector<std::string> found;
        for (const auto& text : _texts)
            if (text.find(part) != std::string::npos)
                found.push_back(text);
        return found;
    }
    std::vector<std::string> all() const
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        return _texts;
    }
    std::size_t size() const
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        return _texts.size();
    }
    void clear()
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        _texts.clear();
    }

private:
    mutable Poco::FastMutex _mutex;
    std::vector<std::string> _texts;
};

Lines lines;

void keepLine(uint8_t, const char* text)
{
    lines.add(text);
}

void ignoreLine(uint8_t, const char*) {}

/// Another output: its set-up first delivers what was queued for the callback it replaces.
void deliverQueued()
{
    tarvo_logger_set_callback(ignoreLine);
}

constexpr int InnerFailureCode = 0x7A11;

/// Logs and records a failure (which logs at error priority) from inside the callback.
void logAndFail(uint8_t, const char* text)
{
    lines.add(text);
    if (std::string(text).find("outer") == std::string::npos)
        return;
    tarvo_logger(3, "inner record");
    tarvo_logger_ex(3, "inner %s", "formatted");
    VanticError::instance()->setError(InnerFailureCode, "inner failure");
}

std::atomic<int32_t> innerCloseResult{-1};

/// Makes a failing library call from inside the callback: its error record is logged there.
void closeUnknownHandle(uint8_t, const char* text)
{
    lines.add(text);
    if (std::string(text).find("outer") == std::string::npos)
        return;
    innerCloseResult = tarvo_ap_close(-5);
}

Poco::Event firstInside;
Poco::Event secondLogged;
std::atomic<bool> secondLoggedWhileFirstInside{false};
std::atomic<bool> firstReturned{false};
std::atomic<bool> secondAfterFirst{false};
std::atomic<bool> onLoggingThread{true};
std::string threadName;
std::thread::id loggingThread;

/// Holds the first line inside the callback until the second one was logged, on another thread.
void holdFirst(uint8_t, const char* text)
{
    const std::string line(text);
    if (line.find("[tarvo.vantic] first") != std::string::npos)
    {
        std::array<char, 16> name{};
        pthread_getname_np(pthread_self(), name.data(), name.size());
        threadName = name.data();
        onLoggingThread = std::this_thread::get_id() == loggingThread;
        firstInside.set();
        secondLoggedWhileFirstInside = secondLogged.tryWait(WaitMs);
        firstReturned = true;
    }
    else if (line.find("[tarvo.vantic] second") != std::string::npos)
        secondAfterFirst = firstReturned.load();
    lines.add(text);
}

/// A callback that takes its time over each line, so that lines wait in its queue.
void keepLineSlowly(uint8_t, const char* text)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lines.add(text);
}

std::atomic<bool> gateClosed{false};
Poco::Event gateInside;
Poco::Event gateOpen;

/// Keeps the first line it is given after the gate closed until the gate opens.
void keepLineBehindGate(uint8_t, const char* text)
{
    if (gateClosed.exchange(false))
    {
        gateInside.set();
        gateOpen.tryWait(WaitMs);
    }
    lines.add(text);
}

/// The log output is process-wide: every test leaves the loggers without one, after the lines
/// queued for its callbacks came.
class LoggerFunctions : public testing::Test
{
protected:
    void SetUp() override { lines.clear(); }
    void TearDown() override
    {
        deliverQueued();
        tarvo::test::detachAllLogChannels();
    }
};

} // namespace

TEST_F(LoggerFunctions, CallbackThatLogsAndRecordsAFailureReturnsWithoutItsRecordsComingBack)
{
    tarvo_logger_set_callback(logAndFail);
    tarvo_logger(6, "outer record");
    deliverQueued();

    EXPECT_EQ(lines.withText("outer record").size(), 1u);
    EXPECT_TRUE(lines.withText("inner").empty());
    std::string text(32, '\0');
    VanticError::instance()->getErrorMessage(InnerFailureCode, text.data(), static_cast<unsigned>(text.size()));
    EXPECT_STREQ(text.c_str(), "inner failure") << "the failure inside the callback was not recorded";

    // Outside the callback a failure's record reaches it as usual.
    tarvo_logger_set_callback(logAndFail);
    VanticError::instance()->setError(InnerFailureCode, "outside failure");
    deliverQueued();
    EXPECT_EQ(lines.withText("E [tarvo.vantic.error] outside failure").size(), 1u);
}

TEST_F(LoggerFunctions, CallbackThatMakesAFailingCallReturnsWithoutTheFailuresRecordComingBack)
{
    tarvo_logger_set_callback(closeUnknownHandle);
    tarvo_logger(6, "outer close");
    deliverQueued();

    EXPECT_EQ(innerCloseResult.load(), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    EXPECT_EQ(lines.withText("outer close").size(), 1u);
    EXPECT_TRUE(lines.withText("Unknown access-port handle -5").empty());
    std::string text(32, '\0');
    tarvo_get_error_message(TARVO_ERROR_UNKNOWN_ACCESS_PORT, text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_STREQ(text.c_str(), "Unknown access-port handle -5");

    // Outside the callback the same failure's record reaches it.
    tarvo_logger_set_callback(closeUnknownHandle);
    EXPECT_EQ(tarvo_ap_close(-5), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    deliverQueued();
    EXPECT_EQ(lines.withText("E [tarvo.vantic.error] Unknown access-port handle -5").size(), 1u);
}

TEST_F(LoggerFunctions, ALineLoggedWhileTheCallbackRunsWaitsForItOnTheDeliveryThread)
{
    loggingThread = std::this_thread::get_id();
    tarvo_logger_set_callback(holdFirst);
    std::thread first([] { tarvo_logger(6, "first"); });
    first.join(); // it did not wait for the callback
    ASSERT_TRUE(firstInside.tryWait(WaitMs));
    tarvo_logger(6, "second");
    secondLogged.set();
    deliverQueued();

    EXPECT_TRUE(secondLoggedWhileFirstInside) << "logging waited for the callback";
    EXPECT_TRUE(secondAfterFirst) << "the second line reached the callback while the first was inside it";
    EXPECT_FALSE(onLoggingThread);
    EXPECT_EQ(threadName, "Log Callback");
    const auto texts = lines.all();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("Callback Logger Started"), std::string::npos);
    EXPECT_NE(texts[1].find("[tarvo.vantic] first"), std::string::npos);
    EXPECT_NE(texts[2].find("[tarvo.vantic] second"), std::string::npos);
}

TEST_F(LoggerFunctions, EverySetUpDeliversTheLinesQueuedForTheCallbackItReplacesBeforeItReturns)
{
    const tarvo::test::TempDirectory directory;
    const std::string file = directory.path() + "replacing.log";
    const struct
    {
        const char* name;
        std::function<void()> setUp;
    } rows[] = {
        {"console", [] { tarvo_logger_console(); }},
        {"file_ex", [&file] { tarvo_logger_file_ex(file.c_str()); }},
        {"syslog", [] { tarvo_logger_syslog("127.0.0.1:9", "tarvo-test"); }},
        {"callback", [] { tarvo_logger_set_callback(ignoreLine); }},
    };
    constexpr int Count = 40;
    for (const auto& row : rows)
    {
        lines.clear();
        tarvo_logger_set_callback(keepLineSlowly);
        for (int i = 0; i < Count; ++i)
            tarvo_logger_ex(6, "queued %d", i);
        row.setUp();
        // The announcement and every line, without waiting here.
        EXPECT_EQ(lines.size(), Count + 1u) << row.name;
        EXPECT_EQ(lines.withText("queued").size(), static_cast<std::size_t>(Count)) << row.name;
        const auto texts = lines.all();
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.back().find("queued 39"), std::string::npos) << row.name;
    }
}

TEST_F(LoggerFunctions, ASetUpInAnAccessPortHandlerDoesNotWaitForTheCallbackItReplaces)
{
    gateClosed = true;
    tarvo_logger_set_callback(keepLineBehindGate);
    ASSERT_TRUE(gateInside.tryWait(WaitMs));
    tarvo_logger(6, "behind the gate");
    std::atomic<bool> setUpReturned{false};
    std::thread handler([&setUpReturned] {
        const VanticCallbackScope scope;
        tarvo_logger_set_callback(keepLine);
        setUpReturned = true;
    });
    const bool returned = tarvo::test::eventually([&setUpReturned] { return setUpReturned.load(); });
    gateOpen.set();
    handler.join();
    EXPECT_TRUE(returned) << "the set-up waited for a callback that another callback may hold";

    // The old callback still gets its lines, and the next set-up joins its thread.
    deliverQueued();
    EXPECT_EQ(lines.withText("behind the gate").size(), 1u);
}

TEST_F(LoggerFunctions, AFullQueueDropsLinesAndTheCallbackLearnsHowMany)
{
    constexpr std::size_t Dropped = 7;
    gateClosed = true;
    tarvo_logger_set_callback(keepLineBehindGate);
    ASSERT_TRUE(gateInside.tryWait(WaitMs)); // the announcement is out of the queue
    for (std::size_t i = 0; i < VanticLogDelivery::DefaultCapacity + Dropped; ++i)
        tarvo_logger(6, "flood");
    gateOpen.set();
    // Once the callback has taken a line of the flood there is room for the next one.
    ASSERT_TRUE(tarvo::test::eventually([] { return lines.size() > 1; }));
    tarvo_logger(6, "after the flood");
    deliverQueued();

    const auto texts = lines.all();
    ASSERT_EQ(texts.size(), 1 + VanticLogDelivery::DefaultCapacity + 2);
    EXPECT_EQ(lines.withText("flood").size(), VanticLogDelivery::DefaultCapacity + 1);
    const std::string& warning = texts[texts.size() - 2];
    EXPECT_NE(warning.find("W [tarvo.vantic.logger] " + VanticLogDelivery::droppedText(Dropped)), std::string::npos)
        << warning;
    EXPECT_NE(texts.back().find("after the flood"), std::string::npos);
}
