/*
 * Feeds failures into the process-wide error registry through VanticError::setError and reads them
 * back through the C functions tarvo_get_error_message and tarvo_register_error_callback. Most
 * tests record a text under a code, then check the stored text, the callback's calls or the log
 * message that the failure produced. Codes run from 0x7A01 in the single-threaded tests and from
 * 0x7B00 in the concurrent one. A recorder must stay alive for as long as it is registered,
 * because the registry is handed its bare address.
 */
#include "VanticError.h"

#include "support/LogCapture.h"
#include "tarvo_error.h"

#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

/// The registry is one per process: every test records under codes of its own and leaves no
/// callback behind.
class VanticErrorTest : public testing::Test
{
protected:
    // Recorders are mostly locals of a test, so a callback left registered would write through a
    // dangling pointer at the next failure.
    void TearDown() override { tarvo_register_error_callback(nullptr, nullptr); }

    static int record(int code, const std::string& text) { return VanticError::instance()->setError(code, text); }

    /// The size bytes of a buffer after reading the text of code into it.
    static std::string read(int32_t code, uint32_t size)
    {
        // The fill makes an unwritten byte show as 'x', so zeros in the result were put there by
        // the call.
        std::string buffer(size, 'x');
        tarvo_get_error_message(code, buffer.data(), size);
        return buffer;
    }

    /// The text of code, up to its NUL.
    static std::string text(int32_t code) { return read(code, 256).c_str(); }
};

/// What an error callback saw.
struct CallbackCall
{
    int32_t code;
    void* userData;
    std::thread::id thread;
};

/// Records every call of the error callback; its user data is the recorder itself.
struct CallbackRecorder
{
    std::vector<CallbackCall> calls;

    static void callback(int32_t code, void* userData)
    {
        // There is no lock: the tests look at calls on the recording thread itself or after
        // joining it.
        static_cast<CallbackRecorder*>(userData)->calls.push_back({code, userData, std::this_thread::get_id()});
    }
    void registerIt() { tarvo_register_error_callback(&callback, this); }
};

} // namespace

TEST_F(VanticErrorTest, TextsAreCutToTheBufferAndTheRestIsZeroed)
{
    EXPECT_EQ(record(0x7A01, "0123456789"), 0x7A01);
    const struct
    {
        uint32_t size;
        // Built with an explicit length, since a plain literal would end at its first NUL. Of the
        // ten characters, size 10 keeps nine and the NUL, and size 11 is the first to hold them
        // all.
        std::string expected;
    } rows[]{
        {5, std::string("0123\0", 5)},
        {10, std::string("012345678\0", 10)},
        {11, std::string("0123456789\0", 11)},
        {16, std::string("0123456789\0\0\0\0\0\0", 16)},
        {0, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(read(0x7A01, row.size), row.expected) << "size " << row.size;

    // For size 0, read() returns an empty string whatever the call does, so the case is repeated
    // on a buffer whose bytes could be spoiled.
    std::string untouched(4, 'x');
    tarvo_get_error_message(0x7A01, untouched.data(), 0);
    EXPECT_EQ(untouched, "xxxx");
    tarvo_get_error_message(0x7A01, nullptr, 16); // a null buffer takes nothing
}

TEST_F(VanticErrorTest, ACodeThatNeverFailedHasAnEmptyText)
{
    EXPECT_EQ(read(0x7A02, 8), std::string(8, '\0'));
}

TEST_F(VanticErrorTest, ALaterFailureReplacesTheTextOfItsCodeOnly)
{
    record(0x7A03, "first");
    record(0x7A04, "other");
    record(0x7A03, "second");
    EXPECT_EQ(text(0x7A03), "second");
    EXPECT_EQ(text(0x7A04), "other");
}

TEST_F(VanticErrorTest, AnEmptyTextIsStoredAndStillReported)
{
    // If an empty text were ignored, the read below would give "bef" and a NUL instead of four
    // zeros.
    record(0x7A05, "before");
    CallbackRecorder recorder;
    recorder.registerIt();
    record(0x7A05, "");
    EXPECT_EQ(read(0x7A05, 4), std::string(4, '\0'));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].code, 0x7A05);
}

TEST_F(VanticErrorTest, TheCallbackRunsOncePerFailureOnTheFailingThreadBeforeTheCallReturns)
{
    CallbackRecorder recorder;
    recorder.registerIt();
    // A failed ASSERT inside the lambda leaves only the lambda, so the thread is still joined.
    std::thread failing([&] {
        record(0x7A06, "one");
        // Already called, here on this thread.
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].code, 0x7A06);
        EXPECT_EQ(recorder.calls[0].userData, &recorder);
        EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());
        record(0x7A07, "two");
        EXPECT_EQ(recorder.calls.size(), 2u);
    });
    failing.join();
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].code, 0x7A07);

    // A null callback unregisters even with user data beside it: the count stays at 2, while the
    // text is still stored.
    tarvo_register_error_callback(nullptr, &recorder);
    record(0x7A06, "three");
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(text(0x7A06), "three");
}

TEST_F(VanticErrorTest, TheCallbackMayReadTheTextRegisterAnotherAndRecordAFailure)
{
    // The callback must convert to a plain function pointer, so it captures nothing and reaches
    // its results through statics. These outlast the test and are reset on entry.
    static CallbackRecorder second;
    second.calls.clear();
    static std::string textSeen;
    static int firstCalls = 0;
    firstCalls = 0;

    // Calls back into the registry in three ways, none of which could return if setError kept a
    // plain mutex locked during the callback.
    const auto first = [](int32_t code, void*) {
        ++firstCalls;
        textSeen = text(code);
        second.registerIt();
        EXPECT_EQ(record(0x7A09, "from the callback"), 0x7A09);
    };
    tarvo_register_error_callback(first, nullptr);
    EXPECT_EQ(record(0x7A08, "outer"), 0x7A08);

    // Recording "outer" calls first, which registers second and then records 0x7A09. That inner
    // failure already goes to second, and "outer" is not reported a second time.
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(textSeen, "outer");
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].code, 0x7A09);
    EXPECT_EQ(text(0x7A09), "from the callback");

    record(0x7A08, "later");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(second.calls.size(), 2u);
}

TEST_F(VanticErrorTest, EveryFailureIsLoggedAtErrorPriority)
{
    tarvo::test::LogCapture capture({"tarvo.vantic.error"});
    record(0x7A0A, "Telegram timeout: M_PropRead.Con");
    const auto messages = capture.channel().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getText(), "Telegram timeout: M_PropRead.Con");
    EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_ERROR);
    EXPECT_EQ(messages[0].getSource(), "tarvo.vantic.error");
    // Must stop the test on null, because the next line builds a std::string from the pointer.
    ASSERT_NE(messages[0].getSourceFile(), nullptr);
    EXPECT_NE(std::string(messages[0].getSourceFile()).find("VanticError.cpp"), std::string::npos);
    EXPECT_GT(messages[0].getSourceLine(), 0);
}

TEST_F(VanticErrorTest, ALoggerThatAdmitsNoErrorRecordsStillLeavesTextAndCallback)
{
    // Fatal is more urgent than error in Poco, so a logger at this level drops the registry's
    // message.
    tarvo::test::LogCapture capture({"tarvo.vantic.error"}, Poco::Message::PRIO_FATAL);
    CallbackRecorder recorder;
    recorder.registerIt();
    record(0x7A0B, "quiet");
    EXPECT_TRUE(capture.channel().messages().empty());
    EXPECT_EQ(text(0x7A0B), "quiet");
    EXPECT_EQ(recorder.calls.size(), 1u);
}

namespace {

/// One of the two callbacks that the swapping thread alternates; each checks that it is
/// called with its own user data.
struct SwappedCallback
{
    std::atomic<int> calls{0};
    // Counts calls in which a callback got the other one's pointer, which would mean that the pair
    // was not swapped as one.
    std::atomic<int> foreignUserData{0};

    // The template yields two distinct function pointers from one body; it is defined below the
    // two globals because it names them.
    template <int Which>
    static void callback(int32_t, void* userData);
};

SwappedCallback swappedA;
SwappedCallback swappedB;

template <int Which>
void SwappedCallback::callback(int32_t, void* userData)
{
    SwappedCallback& own = Which == 0 ? swappedA : swappedB;
    ++own.calls;
    if (userData != &own)
        ++own.foreignUserData;
}

} // namespace

TEST_F(VanticErrorTest, ConcurrentFailuresReadsAndCallbackSwapsStayConsistent)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 1000;
    constexpr int SharedCode = 0x7B00;
    // Bounds a slow run: the loops stop at the deadline and the inTime() check after the joins
    // then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };

    std::atomic<bool> recording{true};
    std::atomic<int> failures{0};
    std::atomic<int> wrongShared{0};
    std::atomic<int> wrongOwn{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back([&, t] {
            const int ownCode = SharedCode + 1 + t;
            for (int round = 0; round < Rounds && inTime(); ++round)
            {
                record(SharedCode, "shared by thread " + std::to_string(t));
                const std::string own = "thread " + std::to_string(t) + " round " + std::to_string(round);
                record(ownCode, own);
                failures += 2;
                // Any thread may have written last, so only the common prefix is checked; a text
                // that mixes or loses its start is caught.
                if (text(SharedCode).rfind("shared by thread ", 0) != 0)
                    ++wrongShared;
                if (text(ownCode) != own) // no other thread records this code
                    ++wrongOwn;
            }
        });
    }
    std::thread swapper([&] {
        // Cycles through A, B and no callback until the recording threads are joined, the round
        // limit is hit or time runs out.
        for (int round = 0; recording && round < 100000 && inTime(); ++round)
        {
            switch (round % 3)
            {
            case 0: tarvo_register_error_callback(&SwappedCallback::callback<0>, &swappedA); break;
            case 1: tarvo_register_error_callback(&SwappedCallback::callback<1>, &swappedB); break;
            default: tarvo_register_error_callback(nullptr, nullptr); break;
            }
            std::this_thread::yield();
        }
    });
    for (auto& thread : threads)
        thread.join();
    recording = false;
    swapper.join();

    EXPECT_TRUE(inTime());
    EXPECT_EQ(failures, 2 * Threads * Rounds);
    EXPECT_EQ(wrongShared, 0);
    EXPECT_EQ(wrongOwn, 0);
    EXPECT_EQ(swappedA.foreignUserData, 0);
    EXPECT_EQ(swappedB.foreignUserData, 0);
    // At most one call per failure; fewer are expected, since failures that meet no callback are
    // not reported.
    EXPECT_LE(swappedA.calls + swappedB.calls, failures.load());

    const int before = swappedA.calls;
    tarvo_register_error_callback(&SwappedCallback::callback<0>, &swappedA);
    record(SharedCode, "after");
    EXPECT_EQ(swappedA.calls, before + 1);
    EXPECT_EQ(text(SharedCode), "after");
}
