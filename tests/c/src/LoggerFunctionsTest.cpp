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
/// How long the gate below holds a line at most: longer than any flood behind it takes, also
/// under a sanitizer on a loaded machine.
constexpr long GateMs = 30000;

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
        gateOpen.tryWait(GateMs);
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

TEST_F(LoggerFunctions, ASetUpInAnAccessPortHandlerDoesNotWaitAndTheCallbackItReplacesGetsNoLineAfterIt)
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

    // The line queued for the old callback is not handed to it any more: the new one learns
    // that it was dropped, after its announcement.
    deliverQueued();
    EXPECT_TRUE(lines.withText("behind the gate").empty());
    const auto texts = lines.all();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[1].find("Callback Logger Started"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("W [tarvo.vantic.logger] " + VanticLogDelivery::abandonedText(1)), std::string::npos)
        << texts[2];
}

Poco::Event leftLogged;
Poco::Event switched;

/// Chooses keepLine as the output on the line "switch", once the lines behind it were logged.
void switchOnLine(uint8_t, const char* text)
{
    lines.add(text);
    if (std::string(text).find("[tarvo.vantic] switch") == std::string::npos)
        return;
    leftLogged.tryWait(WaitMs);
    tarvo_logger_set_callback(keepLine);
    switched.set();
}

TEST_F(LoggerFunctions, ACallbackSetFromInsideACallbackGetsItsAnnouncementAndTheCountOfTheLinesLeft)
{
    tarvo_logger_set_callback(switchOnLine);
    tarvo_logger(6, "switch");
    tarvo_logger(6, "left 1");
    tarvo_logger(6, "left 2");
    leftLogged.set();
    ASSERT_TRUE(switched.tryWait(WaitMs));
    deliverQueued();

    const auto texts = lines.all();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].find("Callback Logger Started"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("[tarvo.vantic] switch"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("Callback Logger Started"), std::string::npos) << texts[2];
    EXPECT_NE(texts[3].find("W [tarvo.vantic.logger] " + VanticLogDelivery::abandonedText(2)), std::string::npos)
        << texts[3];
}

std::atomic<int> callbacksRunning{0};
std::atomic<int> mostCallbacksRunning{0};
std::atomic<long> callbackCalls{0};

/// One of several distinct callbacks; counts how many of them run at once.
template <int N>
void countRunning(uint8_t, const char*)
{
    const int running = ++callbacksRunning;
    int most = mostCallbacksRunning.load();
    while (running > most && !mostCallbacksRunning.compare_exchange_weak(most, running))
    {
    }
    ++callbackCalls;
    std::this_thread::yield();
    --callbacksRunning;
}

TEST_F(LoggerFunctions, SetUpsFromTwoThreadsAtOnceWhileAnotherLogsNeverRunTwoCallbacksAtOnce)
{
    constexpr int Rounds = 30;
    // The loggers get their one channel from the first set-up of the process; the later ones,
    // which this test is about, only replace its target.
    tarvo_logger_set_callback(ignoreLine);
    std::atomic<bool> done{false};
    std::thread writer([&done] {
        for (int i = 0; i < 100000 && !done; ++i)
            tarvo_logger(6, "from the writer");
    });
    const auto setUps = [](tarvo_log_callback_t first, tarvo_log_callback_t second) {
        for (int round = 0; round < Rounds; ++round)
        {
            tarvo_logger_set_callback(first);
            tarvo_logger_set_callback(second);
        }
    };
    std::thread one(setUps, countRunning<1>, countRunning<2>);
    std::thread two(setUps, countRunning<3>, countRunning<4>);
    one.join();
    two.join();
    done = true;
    writer.join();
    deliverQueued();

    // After the last set-up returned none of them is called any more.
    const long calls = callbackCalls.load();
    EXPECT_FALSE(tarvo::test::eventually([calls] { return callbackCalls.load() != calls; }, 50));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(mostCallbacksRunning.load(), 1);
}

TEST_F(LoggerFunctions, AFloodOfLongLinesBehindASlowCallbackStaysWithinTheByteBound)
{
    constexpr std::size_t LineLength = 100 * 1024;
    // Lines of 100 kB, 5 MB of them: more than the queue holds.
    constexpr std::size_t Flood = 50;
    gateClosed = true;
    tarvo_logger_set_callback(keepLineBehindGate);
    ASSERT_TRUE(gateInside.tryWait(WaitMs));
    const std::string text(LineLength, 'x');
    for (std::size_t i = 0; i < Flood; ++i)
        tarvo_logger(6, text.c_str());
    gateOpen.set();
    deliverQueued();

    std::vector<std::string> kept;
    for (const auto& line : lines.all())
        if (line.size() > LineLength)
            kept.push_back(line);
    ASSERT_FALSE(kept.empty());
    // As many as fit in the bound, every one as long as the first; the rest counted.
    EXPECT_EQ(kept.size(), VanticLogDelivery::DefaultByteCapacity / kept.front().size());
    EXPECT_EQ(lines.withText("W [tarvo.vantic.logger] " + VanticLogDelivery::droppedText(Flood - kept.size())).size(),
              1u);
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
