/*
 * Checks the process-wide registry that maps integer handles to shared VanticAccess facades, and
 * the counter that handles and callback keys share. The first tests use the holder directly and
 * fix its rules for unknown handles, release and counter wrap-around. The later ones run the C
 * functions, or the holder beside a USB enumeration, from two or more threads. Since the holder,
 * the counter and the USB lists outlive a test, each test has to give back what it changed.
 */
#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/FakeHiddev.h"
#include "support/Outcome.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

using tarvo::test::ErrorCallbackRecorder;
using tarvo::test::errorText;
using tarvo::test::outcomeOf;

namespace {

constexpr std::int32_t LastKey = std::numeric_limits<std::int32_t>::max();

/// Every test leaves no handle of its own behind.
class VanticAccessHolderTest : public testing::Test
{
protected:
    // A test may already have released some of these handles. Releasing one again returns 0 and
    // does nothing more, so no bookkeeping is needed here.
    void TearDown() override
    {
        for (const int handle : handles)
            holder.release(handle);
    }
    int create()
    {
        handles.push_back(holder.create());
        return handles.back();
    }

    VanticAccessHolder& holder = VanticAccessHolder::instance();
    std::vector<int> handles;
};

} // namespace

TEST_F(VanticAccessHolderTest, UnknownHandlesThrowCode7WithoutAMessage)
{
    // A handle that was valid once must behave like one that never existed, so it joins 0 and the
    // negative values below.
    const int released = create();
    ASSERT_EQ(holder.release(released), 1);
    for (const int handle : {0, -1, std::numeric_limits<int>::min(), released})
    {
        SCOPED_TRACE(handle);
        const auto outcome = outcomeOf([&] { holder.get(handle); });
        EXPECT_EQ(outcome.type, typeid(tarvo::access::AccessPortException));
        EXPECT_EQ(outcome.code, TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        EXPECT_EQ(outcome.text, "tarvoAccess exception");
        EXPECT_EQ(holder.release(handle), 0);
    }
}

TEST_F(VanticAccessHolderTest, ReleaseClosesThePortAndTheFacadeStaysForWhoeverHoldsIt)
{
    const int handle = create();
    // The shared pointer taken here keeps the facade alive after the registry lets go of it. The
    // port is fetched before the release too, so that its closing can be seen from outside.
    const auto facade = VanticAccessHolder::lookup(handle);
    EXPECT_EQ(&holder.get(handle), facade.get());
    ASSERT_EQ(facade->openMock(nullptr), TARVO_OK);
    const auto port = facade->getAccessPort();

    EXPECT_EQ(holder.release(handle), 1);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(holder.release(handle), 0);
    // The caller that still holds the facade goes on using it.
    EXPECT_FALSE(facade->isOpen());
    // Release ends the registration, not the facade: it can open a new port, which no handle
    // reaches any more.
    EXPECT_EQ(facade->openMock(nullptr), TARVO_OK);
    EXPECT_TRUE(facade->isOpen());
}

TEST_F(VanticAccessHolderTest, HandlesAndCallbackKeysComeFromOneCounter)
{
    // With a first handle of 5 the key is 6 and the second handle 7. This holds while no handle
    // still registered lies in the way, as those are skipped.
    const int first = create();
    const unsigned int key = VanticAccessHolder::getNextCallbackKey();
    const int second = create();
    EXPECT_EQ(key, static_cast<unsigned int>(first) + 1);
    EXPECT_EQ(second, first + 2);
}

TEST_F(VanticAccessHolderTest, TheCounterStartsAgainAt1AndSkipsHandlesStillRegistered)
{
    // The next key is the one after the value set: LastKey itself, and then 1 rather than an
    // overflow to a negative number or the invalid handle 0.
    VanticAccessHolder::setLastKey(LastKey - 1);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), static_cast<unsigned int>(LastKey));
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 1u);

    // 2 and 3 are registered when the counter comes round to them again.
    VanticAccessHolder::setLastKey(1);
    const int two = create();
    const int three = create();
    ASSERT_EQ(two, 2);
    ASSERT_EQ(three, 3);
    // The counter wraps to 1, which is free. The next create finds 2 and 3 taken and gets 4.
    // Without the skip, a new facade would take over handle 2 from its owner.
    VanticAccessHolder::setLastKey(LastKey);
    EXPECT_EQ(create(), 1);
    const VanticAccess* older = &holder.get(two);
    EXPECT_EQ(create(), 4);
    EXPECT_EQ(&holder.get(two), older) << "the older facade keeps its handle";
    // Callback keys are not checked against the handles.
    VanticAccessHolder::setLastKey(1);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 2u);
    // Leave the counter above every key handed out here.
    VanticAccessHolder::setLastKey(1000);
}

TEST_F(VanticAccessHolderTest, ThreadsCreateUseAndReleaseHandlesAtOnce)
{
    constexpr int Threads = 4;
    constexpr int Rounds = 6;
    ErrorCallbackRecorder errors;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < Rounds; ++round)
            {
                const int32_t ap = tarvo_ap_create();
                // The order matters, as each step needs the one before. Even rounds skip the
                // close, so the release meets an open port; odd rounds release a closed one. The
                // last call must fail and leaves one error record.
                const bool ok = ap > 0 && tarvo_ap_open_mock(ap) == TARVO_OK && tarvo_ap_is_open(ap) == 1 &&
                                (round % 2 == 0 || tarvo_ap_close(ap) == TARVO_OK) && tarvo_ap_release(ap) == 1 &&
                                tarvo_ap_is_open(ap) == 0;
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread's is_open after its release, and nothing else.
    const auto codes = errors.take();
    // 4 threads of 6 rounds give 24 records, one for each query after a release. A code from any
    // other step would make the vectors differ.
    EXPECT_EQ(codes, std::vector<int32_t>(Threads * Rounds, TARVO_ERROR_UNKNOWN_ACCESS_PORT));
}

TEST_F(VanticAccessHolderTest, AReleaseOnAnotherThreadNeverFreesAFacadeInUse)
{
    constexpr int Rounds = 5;
    // The time limit is looked at between rounds, so a slow machine runs fewer rounds but never
    // leaves one half done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < Rounds && std::chrono::steady_clock::now() < deadline; ++round)
    {
        const int32_t ap = tarvo_ap_create();
        ASSERT_EQ(tarvo_ap_open_mock(ap), TARVO_OK);
        std::atomic<bool> started{false};
        std::atomic<int> unknown{0};
        std::thread user([&] {
            // Until the release is seen, at most a bounded number of calls.
            for (int call = 0; call < 2000; ++call)
            {
                // Set before the call, so that the release below can fall before, during or after
                // a close. Three refusals are enough to show that the handle stays unknown.
                started = true;
                const int32_t code = tarvo_ap_close(ap);
                if (code == TARVO_ERROR_UNKNOWN_ACCESS_PORT && ++unknown >= 3)
                    return;
            }
        });
        while (!started)
            std::this_thread::yield();
        EXPECT_EQ(tarvo_ap_release(ap), 1);
        // The thread refers to locals of this round, so it has to end before they go out of scope.
        user.join();
        EXPECT_EQ(tarvo_ap_is_open(ap), 0);
    }
}

TEST_F(VanticAccessHolderTest, ACreateReplacesTheUsbListWhileAnEnumerationReadsIt)
{
    tarvo::test::ScopedFakeHiddev fake;
    fake->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
    fake->addNode("/dev/usb/hiddev1", {0x0403, 0x6898});
    // Starts from an empty list of accepted interfaces, so that a create has to load it while the
    // other thread reads it.
    tarvo::io::usb::UsbVendors::instance().clear();
    constexpr int Enumerations = 50;
    std::atomic<int> enumerations{0};
    std::thread enumerating([&] {
        // The count rises after each enumeration has ended, which keeps the creates below running
        // until the last one is done.
        for (int round = 0; round < Enumerations; ++round, ++enumerations)
            tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    });
    // Creates for as long as the enumerations go on, at most 2000.
    for (int round = 0; round < 2000 && enumerations < Enumerations; ++round)
        holder.release(create());
    enumerating.join();
    // The enumerations may all have ended before the first create ran: one more loads the list.
    holder.release(create());
    tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    EXPECT_EQ(tarvo::io::usb::UsbDriverEnumerator::instance().getDeviceInfos().size(), 2u);
    // An enumeration over the emptied list accepts nothing, so the two fake devices do not stay
    // behind in the process-wide enumerator for later tests.
    tarvo::io::usb::UsbVendors::instance().clear();
    tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
}
