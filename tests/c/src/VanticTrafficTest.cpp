/*
 * Drives the C access-port functions that send, receive and read group values, and checks both the
 * octets on a simulated bus and the error codes and texts left behind. The fixture opens a
 * SimulatedBusPort on a fresh handle and keeps the port and its scripted remote devices, so a test
 * acts through the C call and looks at the other end. Outgoing telegrams show up in bus.sent();
 * bus.inject() feeds incoming ones to the receive queue. Tests wait with waitIdle or eventually
 * before inspecting either. Calls returning a length give 0 on failure, so their code is seen
 * through the ErrorCallbackRecorder, whose take() also empties it.
 */
#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SampleOctets.h"
#include "support/SimulatedBus.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo::test;

namespace {

using std::chrono::milliseconds;

// 0x0A03 is 1/2/3 in three-level form: five bits for 1, three bits for 2 and the low octet for 3.
// It appears as "0A 03" at the end of RequestHeader, so the two must change together.
constexpr uint16_t Group = 0x0A03;
constexpr uint16_t OtherGroup = 0x0A04;
constexpr uint32_t Capacity = 64;

/// The L_Data.req header of every group service to 1/2/3: the cEMI defaults, group address.
const std::string RequestHeader = "11 00 BC E0 00 00 0A 03";

// Thirteen octets with a two-octet value, two more than the eleven of GroupWriteInd. The buffer
// tests depend on this difference in length.
const Bytes LongWrite = hex("29 00 BC E0 11 05 0A 03 03 00 80 0C 1A");

/// An L_Data.ind GroupValue_Response (or Write) of the value octet, from the source.
Bytes answer(uint16_t source, uint16_t group, uint8_t apci = 0x40)
{
    // The low six bits of the APCI octet carry the value: 0x40 | 0x05 gives 0x45, a response with
    // value 5, and 0x80 | 0x05 gives 0x85, a write with the same value. The telegram is 11 octets
    // long in both cases.
    return SimulatedRemoteDevices::indication(source, group, {0x00, static_cast<uint8_t>(apci | 0x05)}, true);
}

/// A handle with a simulated bus port open on it; the port's receive queue is on.
class VanticTrafficTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ap = tarvo_ap_create();
        ASSERT_GT(ap, 0);
        port->bus.addModel(remotes);
        // The port goes in through the C++ holder because tarvo_ap_open_mock takes nothing but the
        // handle, and the tests need this very port object to reach its bus and queue.
        ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
    }
    // The handle is released while the port, the remote devices and the recorder still exist,
    // since the fixture's members are destroyed after TearDown.
    void TearDown() override { tarvo_ap_release(ap); }

    /// The last telegram on the bus, as text; empty when none went.
    std::string lastSent() const
    {
        const auto sent = port->bus.sent();
        return sent.empty() ? std::string() : hexText(sent.back());
    }

    /// tarvo_ap_receive into a buffer of the size; the octets it got.
    Bytes receive(uint32_t size, uint32_t timeout)
    {
        // The buffer is cut down to the returned length. A failed call returns 0, so failure shows
        // up as an empty Bytes, and the reason has to be fetched from the recorder.
        Bytes buffer(size);
        const int32_t length = tarvo_ap_receive(ap, buffer.data(), size, timeout);
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

    // Like receive, turns a result of 0 into an empty Bytes. For this call 0 can also mean that no
    // answer came, in which case nothing is recorded; a test tells the two apart with
    // errors.take().
    Bytes readGroupObject(uint16_t group, uint32_t timeout, uint32_t size = Capacity)
    {
        Bytes buffer(size);
        const int32_t length = tarvo_ap_read_group_object(ap, group, buffer.data(), size, timeout);
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

    ErrorCallbackRecorder errors;
    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedRemoteDevices> remotes = std::make_shared<SimulatedRemoteDevices>();
    int32_t ap = 0;
};

enum class Service
{
    Write,
    Response,
    Read
};

// Lets one table row choose its service at run time. A read has no value, so value and bits are
// ignored there and the null pointer an empty vector may give does no harm.
int32_t groupService(int32_t ap, Service service, const uint8_t* value, uint32_t bits)
{
    switch (service)
    {
    case Service::Write:
        return tarvo_ap_group_write(ap, Group, value, bits);
    case Service::Response:
        return tarvo_ap_group_response(ap, Group, value, bits);
    case Service::Read:
        return tarvo_ap_group_read(ap, Group);
    }
    return -1;
}

} // namespace

// Whole octets are counted as bits / 8, rounded down. Below 7 bits the value is merged into the
// APCI octet: 0x80 | (0xFF & 0x3F) gives BF, and 0x2A gives AA. From 7 bits on the APCI octet
// stays bare and whole octets follow, so 7 bits send none and 12 bits send one. The leading length
// octet is that count plus one.
TEST_F(VanticTrafficTest, GroupValuesArePackedByTheirLengthInBits)
{
    struct Row
    {
        const char* name;
        Service service;
        uint32_t bits;
        Bytes value;
        /// The NPDU length and TPDU after the header.
        std::string npdu;
    };
    const Row rows[] = {
        {"0 bits: the data bits still", Service::Write, 0, {0xFF}, "01 00 BF"},
        {"1 bit of 0xFF: 0x3F in the APCI octet", Service::Write, 1, {0xFF}, "01 00 BF"},
        {"6 bits", Service::Write, 6, {0x2A}, "01 00 AA"},
        {"7 bits: an empty payload", Service::Write, 7, {0xFF}, "01 00 80"},
        {"8 bits: one octet", Service::Write, 8, {0x12, 0x34}, "02 00 80 12"},
        {"12 bits: one octet", Service::Write, 12, {0x12, 0x34}, "02 00 80 12"},
        {"16 bits", Service::Write, 16, {0x12, 0x34, 0x56}, "03 00 80 12 34"},
        {"response, 1 bit", Service::Response, 1, {0x01}, "01 00 41"},
        {"response, 16 bits", Service::Response, 16, {0x0C, 0x1A}, "03 00 40 0C 1A"},
        {"read", Service::Read, 0, {}, "01 00 00"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // sent() grows over the rows, so the wait is for one telegram more than before. Without it
        // lastSent could still return the previous row's telegram.
        const std::size_t before = port->bus.sent().size();
        ASSERT_EQ(groupService(ap, row.service, row.value.data(), row.bits), TARVO_OK);
        ASSERT_TRUE(port->bus.waitIdle(before + 1));
        EXPECT_EQ(lastSent(), RequestHeader + " " + row.npdu);
    }

    // 254 octets are the most a group value carries.
    const Bytes longest(254, 0x5A);
    const std::size_t before = port->bus.sent().size();
    // 254 * 8 + 7 is 2039 bits, the largest length that still rounds down to 254 octets. One bit
    // more makes 2040, or 255 octets, which is the first length refused below.
    ASSERT_EQ(tarvo_ap_group_write(ap, Group, longest.data(), 254 * 8 + 7), TARVO_OK);
    ASSERT_TRUE(port->bus.waitIdle(before + 1));
    // Ten octets lead up to the APCI octet, one is the APCI octet itself and 254 are payload, 265
    // together.
    EXPECT_EQ(port->bus.sent().back().size(), 10u + 1u + 254u);
    EXPECT_TRUE(errors.take().empty());

    // 255 octets are refused before the value is read, and so is a null value.
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, nullptr, 2040), TARVO_ERROR_RANGE);
    EXPECT_EQ(tarvo_ap_group_response(ap, Group, longest.data(), 4000), TARVO_ERROR_RANGE);
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, nullptr, 1), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: value");
    EXPECT_EQ(errors.take(),
              (std::vector<int32_t>{TARVO_ERROR_RANGE, TARVO_ERROR_RANGE, TARVO_ERROR_NULL_POINTER}));
    // The refused calls put nothing on the bus: the count still stands at the one long telegram.
    EXPECT_EQ(port->bus.sent().size(), before + 1);
}

TEST_F(VanticTrafficTest, SendHandsTheOctetsToThePortAsTheyAre)
{
    const Bytes raw = hex("11 00 BC E0 11 05 0A 03 01 00 81");
    ASSERT_EQ(tarvo_ap_send(ap, raw.data(), static_cast<uint32_t>(raw.size())), TARVO_OK);
    ASSERT_TRUE(port->bus.waitIdle(1));
    EXPECT_EQ(lastSent(), hexText(raw));

    // A null pointer and a zero length share one code, so the text is what tells them apart.
    // Neither call reaches the bus, as the final count of 1 shows.
    EXPECT_EQ(tarvo_ap_send(ap, nullptr, 11), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Telegram Pointer");
    EXPECT_EQ(tarvo_ap_send(ap, raw.data(), 0), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Invalid Telegram Exception");
    EXPECT_EQ(port->bus.sent().size(), 1u);
}

TEST_F(VanticTrafficTest, ConfirmationFailuresReachTheCallerWithTheirCodes)
{
    auto confirmations = std::make_shared<SimulatedConfirmations>();
    port->bus.addModel(confirmations);
    port->waitForConfirm = true;
    // An unconfirmed request gives up after 300 ms. This lies far below the 2000 ms limit checked
    // later, which in turn lies well below the 5000 ms the group-object read is given for its
    // answer.
    port->setLDataConfirmTimeout(300);
    const uint8_t value = 1;
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, &value, 1), TARVO_OK);

    // The model's switches change only while the bus is idle.
    ASSERT_TRUE(port->bus.waitIdle(1));
    confirmations->confirm = false;
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, &value, 1), 0x100A);
    EXPECT_EQ(tarvo_ap_group_response(ap, Group, &value, 1), 0x100A);
    EXPECT_EQ(tarvo_ap_group_read(ap, Group), 0x100A);
    // The group-object read records the failure at once instead of waiting for an answer.
    Bytes buffer(Capacity);
    const auto start = std::chrono::steady_clock::now();
    // This call returns a length, so the failed confirmation appears as 0 here and as the fourth
    // 0x100A in the recorder.
    EXPECT_EQ(tarvo_ap_read_group_object(ap, Group, buffer.data(), Capacity, 5000), 0);
    EXPECT_LT(elapsedMs(start), 2000);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>(4, 0x100A)));

    // The port's confirmation wait takes a negative L_Data.con as the confirmation: the chain
    // passes no failure on.
    ASSERT_TRUE(port->bus.waitIdle(5));
    // One confirmed and four unconfirmed requests make the five telegrams waited for above. The
    // next write is the sixth.
    confirmations->confirm = true;
    confirmations->negative = true;
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, &value, 1), TARVO_OK);
    EXPECT_TRUE(errors.take().empty());

    // The semaphore count went back every time.
    ASSERT_TRUE(port->bus.waitIdle(6));
    // Taking the semaphore without waiting succeeds only if no earlier request kept it, including
    // the ones that timed out. The setSem that follows gives back what this check took.
    EXPECT_TRUE(port->tryWaitSem(0));
    port->setSem();
}

// The open port is checked before the arguments: "send null" also yields 0x1002 and not the
// null-pointer code. Receive and read group object return 0, so for them the code is proved by the
// recorder, which must hold exactly one entry after each operation.
TEST(VanticTrafficWithoutPort, EveryOperationNeedsAnOpenPort)
{
    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
    ASSERT_GT(ap, 0);
    const uint8_t value = 1;
    uint8_t buffer[Capacity] = {};
    const std::vector<std::pair<const char*, std::function<bool()>>> operations{
        {"send", [&] { return tarvo_ap_send(ap, GroupWriteInd.data(), 11) == 0x1002; }},
        {"send null", [&] { return tarvo_ap_send(ap, nullptr, 0) == 0x1002; }},
        {"group write", [&] { return tarvo_ap_group_write(ap, Group, &value, 1) == 0x1002; }},
        {"group response", [&] { return tarvo_ap_group_response(ap, Group, &value, 1) == 0x1002; }},
        {"group read", [&] { return tarvo_ap_group_read(ap, Group) == 0x1002; }},
        {"enable queue", [&] { return tarvo_ap_enable_queue(ap, true) == 0x1002; }},
        {"receive", [&] { return tarvo_ap_receive(ap, buffer, Capacity, 10) == 0; }},
        {"read group object", [&] { return tarvo_ap_read_group_object(ap, Group, buffer, Capacity, 10) == 0; }},
    };
    for (const char* state : {"never opened", "closed"})
    {
        SCOPED_TRACE(state);
        for (const auto& [name, operation] : operations)
        {
            EXPECT_TRUE(operation()) << name;
            EXPECT_EQ(errors.take(), std::vector<int32_t>{0x1002}) << name;
        }
        EXPECT_EQ(errorText(0x1002), "The port is not open: Access Port is not open");
        // Opening and closing at the end of the first pass is what puts the handle into the
        // "closed" state for the second.
        ASSERT_EQ(tarvo_ap_open_mock(ap), TARVO_OK);
        ASSERT_EQ(tarvo_ap_close(ap), TARVO_OK);
        errors.take();
    }
    EXPECT_EQ(tarvo_ap_send(ap + 1000, GroupWriteInd.data(), 11), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    EXPECT_EQ(tarvo_ap_receive(ap + 1000, buffer, Capacity, 10), 0);
    EXPECT_EQ(tarvo_ap_release(ap), 1);
}

// The port opened here by tarvo_ap_open_mock has no receive queue switched on, unlike the
// fixture's. Receive must then wait out its time and report a time-out, not fail at once. The
// lower bound of 145 leaves 5 ms for timer rounding.
TEST(VanticTrafficQueue, WithTheQueueNeverOnReceiveWaitsTheTimeOut)
{
    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
    ASSERT_EQ(tarvo_ap_open_mock(ap), TARVO_OK);
    uint8_t buffer[Capacity] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tarvo_ap_receive(ap, buffer, Capacity, 150), 0);
    EXPECT_GE(elapsedMs(start), 145);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_TIMEOUT});
    EXPECT_EQ(errorText(TARVO_ERROR_TIMEOUT), "Timeout");
    EXPECT_EQ(tarvo_ap_release(ap), 1);
}

TEST_F(VanticTrafficTest, QueuedTelegramsOutliveSwitchingTheQueueOff)
{
    port->bus.inject(GroupWriteInd);
    port->bus.inject(LongWrite);
    // Both telegrams must be in the queue before it is switched off; one still on its way would be
    // dropped and the test would fail by chance.
    ASSERT_TRUE(eventually([&] { return port->rxQueueSize() == 2; }));
    ASSERT_EQ(tarvo_ap_enable_queue(ap, false), TARVO_OK);
    port->bus.inject(GroupWriteInd);
    // No sent telegram is expected, so this just lets the third injected one pass while the queue
    // is off. The time-out after two receives shows that it was not kept.
    ASSERT_TRUE(port->bus.waitIdle(0));

    EXPECT_EQ(receive(Capacity, 500), GroupWriteInd);
    EXPECT_EQ(receive(Capacity, 500), LongWrite);
    EXPECT_EQ(receive(Capacity, 0), Bytes{});
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_TIMEOUT});

    // On again, twice: queued once.
    ASSERT_EQ(tarvo_ap_enable_queue(ap, true), TARVO_OK);
    ASSERT_EQ(tarvo_ap_enable_queue(ap, true), TARVO_OK);
    port->bus.inject(GroupWriteInd);
    EXPECT_EQ(receive(Capacity, 500), GroupWriteInd);
    EXPECT_EQ(receive(Capacity, 0), Bytes{});
}

TEST_F(VanticTrafficTest, ATelegramTooLongForTheBufferStaysQueued)
{
    LogCapture log({"tarvo.vantic.access"});
    port->bus.inject(LongWrite);
    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(eventually([&] { return port->rxQueueSize() == 2; }));

    // LongWrite has 13 octets and the buffer 12. The telegram is measured before it leaves the
    // queue, so it stays at the head and the next call, with exactly 13, gets it ahead of
    // GroupWriteInd.
    EXPECT_EQ(receive(12, 500), Bytes{});
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_NULL_POINTER});
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Receive: Buffer Overflow");
    EXPECT_EQ(log.count("Receive Buffer Overflow :: Telegram Length: 13 Buffer Length: 12"), 1u);
    EXPECT_EQ(receive(13, 500), LongWrite);
    EXPECT_EQ(receive(11, 500), GroupWriteInd);

    // A null buffer takes nothing.
    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(eventually([&] { return port->rxQueueSize() == 1; }));
    EXPECT_EQ(tarvo_ap_receive(ap, nullptr, Capacity, 100), 0);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: buffer");
    EXPECT_EQ(port->rxQueueSize(), 1u);
    EXPECT_EQ(receive(Capacity, 100), GroupWriteInd);
}

TEST_F(VanticTrafficTest, TwoReceiversTakeEveryTelegramOnce)
{
    constexpr int Telegrams = 200;
    std::mutex mutex;
    std::vector<int> seen(Telegrams, 0);
    std::atomic<int> taken{0};
    const auto receiver = [&] {
        const auto start = std::chrono::steady_clock::now();
        // The short 50 ms receive lets both threads notice that the other took the last telegram,
        // and the 10 s limit ends the test if one goes missing.
        while (taken.load() < Telegrams && elapsedMs(start) < 10000)
        {
            Bytes buffer(Capacity);
            const int32_t length = tarvo_ap_receive(ap, buffer.data(), Capacity, 50);
            if (length == 0)
                continue;
            // The source's low octet numbers the telegram.
            std::lock_guard<std::mutex> lock(mutex);
            // Octets 4 and 5 hold the source address, 0x1000 + i. Telegram 199 comes from 0x10C7,
            // which gives 0xC7 + 256 * 0 = 199. A slot that ends at 0 means a lost telegram, and 2
            // one handed out twice.
            ++seen[buffer[5] + 256 * (buffer[4] - 0x10)];
            ++taken;
        }
    };
    std::thread first(receiver);
    std::thread second(receiver);
    for (int i = 0; i < Telegrams; ++i)
        port->bus.inject(answer(static_cast<uint16_t>(0x1000 + i), Group));
    first.join();
    second.join();
    EXPECT_EQ(taken.load(), Telegrams);
    EXPECT_EQ(seen, std::vector<int>(Telegrams, 1));
}

TEST_F(VanticTrafficTest, AGroupObjectReadTakesAResponseToItsAddressFromAnySource)
{
    const Bytes fromAnywhere = answer(0x7F01, Group);
    // The first two answers are decoys: a response to another group, and a write to the right one.
    // The read has to pass over both and wait for the response that arrives after 20 ms from an
    // unrelated source.
    remotes->script(SimulatedRemoteDevices::request(Group, {0x00, 0x00}),
                    {{answer(0x1105, OtherGroup), milliseconds(0)},
                     {answer(0x1105, Group, 0x80), milliseconds(0)},
                     {fromAnywhere, milliseconds(20)}});
    EXPECT_EQ(readGroupObject(Group, 2000), fromAnywhere);
    EXPECT_EQ(lastSent(), RequestHeader + " 01 00 00");
    EXPECT_TRUE(errors.take().empty());

    // Too small a buffer for the answer.
    LogCapture log({"tarvo.vantic.access"});
    // The script answers this second request as well; its 11 octets do not fit into 10, so the
    // call returns 0 and records an error.
    EXPECT_EQ(readGroupObject(Group, 2000, 10), Bytes{});
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: ReadGroupObject: Buffer Overflow");
    EXPECT_EQ(log.count("ReadGroupObject Buffer Overflow :: Telegram Length: 11 Buffer Length: 10"), 1u);
    EXPECT_EQ(tarvo_ap_read_group_object(ap, Group, nullptr, Capacity, 100), 0);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: buffer");
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{TARVO_ERROR_NULL_POINTER, TARVO_ERROR_NULL_POINTER}));
}

TEST_F(VanticTrafficTest, WithoutAnAnswerAGroupObjectReadGivesZeroAndRecordsNothing)
{
    // Only a response to another address and a write to this one come.
    remotes->script(SimulatedRemoteDevices::request(Group, {0x00, 0x00}),
                    {{answer(0x1105, OtherGroup), milliseconds(0)}, {answer(0x1105, Group, 0x80), milliseconds(0)}});
    const uint8_t value = 1;
    // A deliberate failure leaves a known error text. If the unanswered read below touched the
    // stored text, the comparison with before would show it.
    ASSERT_NE(tarvo_ap_group_write(ap, Group, nullptr, 1), TARVO_OK);
    const std::string before = errorText(TARVO_ERROR_NULL_POINTER);
    errors.take();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readGroupObject(Group, 200), Bytes{});
    EXPECT_GE(elapsedMs(start), 195);
    EXPECT_TRUE(errors.take().empty());
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), before);

    // Time-out 0: the answer is not there yet.
    remotes->script(SimulatedRemoteDevices::request(OtherGroup, {0x00, 0x00}),
                    {{answer(0x1105, OtherGroup), milliseconds(50)}});
    // The answer is due 50 ms after the request, so it arrives when this read is already over. The
    // write that follows shows that the port still works.
    EXPECT_EQ(readGroupObject(OtherGroup, 0), Bytes{});
    EXPECT_TRUE(errors.take().empty());
    EXPECT_EQ(tarvo_ap_group_write(ap, Group, &value, 1), TARVO_OK);
}

TEST_F(VanticTrafficTest, AnswersAtTheTimeOutEdgeNeverTouchAFinishedRead)
{
    constexpr uint32_t Timeout = 15;
    // With a time-out of 15 ms the answers are set for 13 ms and 16 ms, on both sides of the
    // moment the read gives up, so that delivery and the end of the read overlap.
    remotes->script(SimulatedRemoteDevices::request(Group, {0x00, 0x00}),
                    {{answer(0x1105, Group), milliseconds(Timeout - 2), 100},
                     {answer(0x1106, Group), milliseconds(Timeout + 1), 100}});
    for (int round = 0; round < 10; ++round)
    {
        // Either no answer or a whole one.
        const Bytes got = readGroupObject(Group, Timeout);
        EXPECT_TRUE(got.empty() || got.size() == 11u) << hexText(got);
    }
    // Ten rounds send ten requests. Answers may still be arriving after the last read returns, and
    // the queue size is final once the bus is idle.
    ASSERT_TRUE(port->bus.waitIdle(10, milliseconds(5000)));
    EXPECT_TRUE(errors.take().empty());
    // The answers went on to the queue all the same.
    EXPECT_EQ(port->rxQueueSize(), 255u);
}

TEST_F(VanticTrafficTest, GroupWritesFromFourThreadsWhileAnotherReceives)
{
    constexpr int Writes = 50;
    std::atomic<bool> writing{true};
    std::atomic<int> received{0};
    std::thread receiver([&] {
        const auto start = std::chrono::steady_clock::now();
        // Receiving goes on after the writers finish until all 50 injected telegrams are in, so a
        // slow receiver does not fail the count; the 10 s limit keeps a lost one from hanging the
        // join.
        while ((writing.load() || received.load() < Writes) && elapsedMs(start) < 10000)
            received += receive(Capacity, 20).empty() ? 0 : 1;
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < 4; ++w)
    {
        writers.emplace_back([&, w] {
            const uint8_t value[2] = {static_cast<uint8_t>(w), 0x00};
            for (int i = 0; i < Writes; ++i)
            {
                failures += tarvo_ap_group_write(ap, Group, value, 16) == TARVO_OK ? 0 : 1;
                // One writer alone injects, which gives 50 incoming telegrams against 4 * 50 = 200
                // outgoing ones. sent() counts just the latter.
                if (w == 0)
                    port->bus.inject(GroupWriteInd);
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    writing = false;
    receiver.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(received.load(), Writes);
    EXPECT_EQ(port->bus.sent().size(), 4u * Writes);
}
