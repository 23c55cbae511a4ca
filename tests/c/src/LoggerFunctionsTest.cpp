#include "VanticError.h"

#include "support/CapturingChannel.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <gtest/gtest.h>

#include <atomic>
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
    std::size_t size() const
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        return _texts.size();
    }

private:
    mutable Poco::FastMutex _mutex;
    std::vector<std::string> _texts;
};

Lines lines;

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
Poco::Event secondArrived;
std::atomic<bool> secondSeenInside{false};

/// Holds the first line inside the callback until the second one arrives on another thread.
void holdFirst(uint8_t, const char* text)
{
    const std::string line(text);
    if (line.find("first") != std::string::npos)
    {
        firstInside.set();
        secondSeenInside = secondArrived.tryWait(WaitMs);
    }
    else if (line.find("second") != std::string::npos)
        secondArrived.set();
    lines.add(text);
}

/// The log output is process-wide: every test leaves the loggers without one.
class LoggerFunctions : public testing::Test
{
protected:
    void TearDown() override { tarvo::test::detachAllLogChannels(); }
};

} // namespace

TEST_F(LoggerFunctions, CallbackThatLogsAndRecordsAFailureReturnsWithoutItsRecordsComingBack)
{
    tarvo_logger_set_callback(logAndFail);
    const std::size_t before = lines.size();

    tarvo_logger(6, "outer record");

    EXPECT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.withText("outer record").size(), 1u);
    EXPECT_TRUE(lines.withText("inner").empty());
    std::string text(32, '\0');
    VanticError::instance()->getErrorMessage(InnerFailureCode, text.data(), static_cast<unsigned>(text.size()));
    EXPECT_STREQ(text.c_str(), "inner failure") << "the failure inside the callback was not recorded";

    // Outside the callback a failure's record reaches it as usual.
    VanticError::instance()->setError(InnerFailureCode, "outside failure");
    EXPECT_EQ(lines.withText("E [tarvo.vantic.error] outside failure").size(), 1u);
}

TEST_F(LoggerFunctions, CallbackThatMakesAFailingCallReturnsWithoutTheFailuresRecordComingBack)
{
    tarvo_logger_set_callback(closeUnknownHandle);
    const std::size_t before = lines.size();

    tarvo_logger(6, "outer close");

    EXPECT_EQ(innerCloseResult.load(), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    EXPECT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.withText("Unknown access-port handle -5").empty());
    std::string text(32, '\0');
    tarvo_get_error_message(TARVO_ERROR_UNKNOWN_ACCESS_PORT, text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_STREQ(text.c_str(), "Unknown access-port handle -5");

    // Outside the callback the same failure's record reaches it.
    EXPECT_EQ(tarvo_ap_close(-5), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    EXPECT_EQ(lines.withText("E [tarvo.vantic.error] Unknown access-port handle -5").size(), 1u);
}

TEST_F(LoggerFunctions, AnotherThreadReachesTheCallbackWhileOneIsInsideIt)
{
    tarvo_logger_set_callback(holdFirst);
    std::thread first([] { tarvo_logger(6, "first"); });
    EXPECT_TRUE(firstInside.tryWait(WaitMs));
    tarvo_logger(6, "second");
    first.join();

    EXPECT_TRUE(secondSeenInside) << "the second line did not reach the callback while the first was inside it";
    EXPECT_EQ(lines.withText("[tarvo.vantic] first").size(), 1u);
    EXPECT_EQ(lines.withText("[tarvo.vantic] second").size(), 1u);
}
