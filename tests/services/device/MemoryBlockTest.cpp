/*
 * Tests block reads and writes that need several telegrams, and checks how MemoryBlockRead and
 * MemoryBlockWrite split a block and pick the memory, user memory or extended memory services.
 * Reads are compared with the patterns of fillMemory, which differ between the two memories, so
 * the data shows which one was asked. Writes are compared with the reported data, the progress
 * events and the device's memories afterwards. Both also check the list of services sent, which
 * reveals the chunk sizes and any retries or read-backs.
 */
#include "services/device/MemoryBench.h"

#include "services/device/MemoryBlockRead.h"
#include "services/device/MemoryBlockWrite.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace memory_block_test {

namespace {

using Sent = std::vector<std::string>;

Sent repeated(const std::string& service, std::size_t times)
{
    return Sent(times, service);
}

// Keeps the order of the parts, because the lists are compared in the order of sending.
Sent joined(std::initializer_list<Sent> parts)
{
    Sent all;
    for (const Sent& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Denies single octets. A chunk that contains one of them is refused as a whole, which makes the
// service go on octet by octet.
Script<MemoryBlockRead> denying(std::vector<Poco::UInt32> addresses)
{
    return [=](DeviceBench& b, MemoryBlockRead&) {
        for (const Poco::UInt32 address : addresses)
            b.device->memory.deny(address);
    };
}

// A prefix that includes the address hits one chunk: {0x02, 0x0C, 0x10, 0x0C} matches just the 12
// octets read at 0x100C, and the other chunks get the device's normal answers.
Script<MemoryBlockRead> instead(Bytes prefix, Bytes apdu)
{
    return [=](DeviceBench& b, MemoryBlockRead&) { answerInstead(b, prefix, apdu); };
}

/// One block read: the block asked for, what comes of it and the requests on the way.
struct ReadCase
{
    std::string what;
    bool extended;
    unsigned short maxApduLength;
    Poco::UInt32 address;
    Poco::UInt32 number;
    Script<MemoryBlockRead> script;
    Outcome outcome;
    // Address of the first octet in `data`, which lies behind the requested address when octets in
    // front were refused; 0 when nothing could be read.
    Poco::UInt32 firstAddress;
    // Holds what was read before the end, also when the run fails.
    Bytes data;
    // In "02 0C" the last digit is the count, 12 octets. User memory ("02 C0" read, "02 C2" write)
    // and the extended services ("01 FD" read, "01 FB" write) carry the count in a later octet, so
    // here only the number of their requests can be checked.
    Sent sent;
};

void runReadCases(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        fillMemory(*b.device);
        auto read = b.service<MemoryBlockRead>(false);
        read->setMaxApduLength(c.maxApduLength);
        MemoryBlockRead_In(*read).setUseExtended(c.extended);
        // Comes after fillMemory and the inputs, so that refusals and replaced answers apply to
        // the filled memory.
        c.script(b, *read);
        expectOutcome(outcomeOf([&] { read->run(kDevice, c.address, c.number); }), c.outcome, *read);
        const MemoryBlockRead_Out out(*read);
        EXPECT_EQ(out.getAddress(), c.firstAddress);
        EXPECT_EQ(hexText(out.getData()), hexText(c.data));
        EXPECT_EQ(sentServices(b), c.sent);
    }
}

/// The progress events of a run, and the threads they came on.
struct Progress
{
    std::vector<std::tuple<int, int, int>> events;
    // Grows together with `events`, so entry i is the thread of event i.
    std::vector<std::thread::id> threads;
};

} // namespace

TEST(MemoryBlockReadTest, ReadsChunkByChunk)
{
    const auto none = noScript<MemoryBlockRead>();
    // With an APDU length of 15 a memory read takes 12 octets, so 30 become 12, 12 and 6. A chunk
    // never crosses 0xFFFF: 20 octets from 0xFFF8 are split into 8 from memory and 12 from user
    // memory, which need two requests. The expected 0x61 at 0x10000 proves the change of service,
    // since the ordinary memory holds 0x00 there.
    runReadCases({
        {"30 octets at 0x1000", false, 15, 0x1000, 30, none, {}, 0x1000, countingFrom(1, 30),
         {"02 0C", "02 0C", "02 06"}},
        {"30 octets from address 0", false, 15, 0, 30, none, {}, 0, Bytes(30, 0), {"02 0C", "02 0C", "02 06"}},
        {"across 0xFFFF into user memory", false, 15, 0xFFF8, 20, none, {}, 0xFFF8,
         concat({countingFrom(0xF8, 8), countingFrom(0x61, 12)}), {"02 08", "02 C0", "02 C0"}},
        {"up to the top of user memory", false, 15, 0xFFFF0, 16, none, {}, 0xFFFF0, countingFrom(0x71, 16),
         {"02 C0", "02 C0"}},
        {"extended at APDU 254", true, 254, 0x1000, 0x200, none, {}, 0x1000, countingFrom(1, 0x200),
         repeated("01 FD", 3)},
        {"extended up to the top", true, 15, 0xFFFFF8, 8, none, {}, 0xFFFFF8, countingFrom(0xA8, 8), {"01 FD"}},
    });
}

// After a refused chunk the octets are read singly. With 0x1000, 0x1001 and 0x1005 denied, two
// refusals are skipped, 03 04 05 are read, and the refusal at 0x1005 ends the read without an
// error, after six single requests. If nothing is readable, the next chunk is still tried and the
// run succeeds with no data. A refused chunk of one octet is not asked for again.
TEST(MemoryBlockReadTest, RefusedAndShortChunks)
{
    const Outcome silent = kSilent;
    // A time-out or a wrong count is an error, unlike a refusal, and is not retried octet by
    // octet; the chunks read before it stay in the output. In the time-out row the prefix address
    // 0x1018 is 0x1000 plus 24, the third chunk, so 24 octets remain.
    runReadCases({
        {"refused octets in front skipped, the first after data ends the read", false, 15, 0x1000, 30,
         denying({0x1000, 0x1001, 0x1005}), {}, 0x1002, {0x03, 0x04, 0x05},
         joined({{"02 0C"}, repeated("02 01", 6)})},
        {"nothing readable", false, 15, 0x1000, 14, denying({0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006,
                                                            0x1007, 0x1008, 0x1009, 0x100A, 0x100B, 0x100C, 0x100D}),
         {}, 0, {}, joined({{"02 0C"}, repeated("02 01", 12), {"02 02"}, repeated("02 01", 2)})},
        {"a refused one-octet chunk at 0xFFFF after data ends the read", false, 15, 0xFFF3, 20, denying({0xFFFF}), {},
         0xFFF3, countingFrom(0xF3, 12), {"02 0C", "02 01"}},
        {"an answer with fewer octets than asked: octet by octet", false, 15, 0x1000, 30,
         faultOn<MemoryBlockRead>(kMemoryRead, [](Fault& f) { f.truncate = 12; }), {}, 0x1000, countingFrom(1, 30),
         joined({{"02 0C"}, repeated("02 01", 12), {"02 0C"}, repeated("02 01", 12), {"02 06"}})},
        {"octets past the count are cut", false, 15, 0x1000, 30,
         instead({0x02, 0x0C, 0x10, 0x00}, SimulatedApplicationDevice::apdu(kMemoryResponse, 12,
                                                                            concat({{0x10, 0x00}, countingFrom(1, 14)}))),
         {}, 0x1000, countingFrom(1, 30), {"02 0C", "02 0C", "02 06"}},
        {"a time-out in the third chunk keeps two", false, 15, 0x1000, 30, instead({0x02, 0x06, 0x10, 0x18}, {}),
         silent, 0x1000, countingFrom(1, 24), {"02 0C", "02 0C", "02 06"}},
        {"another count in the second chunk ends the read", false, 15, 0x1000, 30,
         instead({0x02, 0x0C, 0x10, 0x0C}, SimulatedApplicationDevice::apdu(kMemoryResponse, 3, {0x10, 0x0C, 1, 2, 3})),
         deviceError("Number mismatch"), 0x1000, countingFrom(1, 12), {"02 0C", "02 0C"}},
        {"an extended refusal is read octet by octet", true, 15, 0x012340, 4,
         [](DeviceBench& b, MemoryBlockRead&) { b.device->memory.deny(0x012340); }, {}, 0x012341,
         countingFrom(0x81, 3), joined({{"01 FD"}, repeated("01 FD", 4)})},
    });
}

// The start address may be at most 0xFFFFF, or 0xFFFFFF with the extended services, and start plus
// size at most one more than that. From 0xFFFF0 a size of 16 would just fit; 30 gives 1048590,
// above 1048576.
TEST(MemoryBlockTest, BlockInputs)
{
    const struct
    {
        std::string what;
        bool write;
        bool extended;
        Poco::UInt32 address;
        // The number of octets to read, or the length of the data to write. The row with
        // 4294967295 octets from 0x10 guards the range check: a 32-bit sum would wrap to 15 and
        // seem to fit.
        Poco::UInt32 size;
        std::string message;
    } cases[] = {
        {"read of 0 octets", false, false, 0x1000, 0, "MemoryBlockRead: input.Number is too short min is 1 (number=0)"},
        {"read from 0x100000", false, false, 0x100000, 1,
         "MemoryBlockRead: input.Address is too large (address=1048576 max=1048575)"},
        {"extended read from 0x1000000", false, true, 0x1000000, 1,
         "MemoryBlockRead: input.Address is too large (address=16777216 max=16777215)"},
        {"read past the top of user memory", false, false, 0xFFFF0, 30,
         "MemoryBlockRead: input.Number is too large (address=1048560, number=30, max=1048576)"},
        {"extended read of 4294967295 octets", false, true, 0x10, 0xFFFFFFFF,
         "MemoryBlockRead: input.Number is too large (address=16, number=4294967295, max=16777216)"},
        {"write of no data", true, false, 0x1000, 0, "MemoryBlockWrite: input.Data is empty"},
        {"write to 0x100000", true, false, 0x100000, 1,
         "MemoryBlockWrite: input.Address is too large (address=1048576 max=1048575)"},
        {"write past the top of user memory", true, false, 0xFFFF0, 30,
         "MemoryBlockWrite: input.Data is too large (address=1048560, data.size=30, max=1048576)"},
        {"extended write past the top", true, true, 0xFFFFF0, 30,
         "MemoryBlockWrite: input.Data is too large (address=16777200, data.size=30, max=16777216)"},
    };
    // One bench serves all rows, because none of them may send anything; the check after the loop
    // confirms this for all of them together.
    DeviceBench b;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Outcome outcome;
        if (c.write)
        {
            MemoryBlockWrite write(b.bench.servicePort);
            MemoryBlockWrite_In(write).setUseExtended(c.extended);
            outcome = outcomeOf([&] { write.run(kDevice, c.address, Bytes(c.size, 0x01), false); });
        }
        else
        {
            MemoryBlockRead read(b.bench.servicePort);
            MemoryBlockRead_In(read).setUseExtended(c.extended);
            outcome = outcomeOf([&] { read.run(kDevice, c.address, c.size); });
        }
        // The code is compared first and prints the full text on a mismatch, which helps when a
        // row failed with a different error or none.
        EXPECT_EQ(outcome.code, 8197) << outcome.text;
        EXPECT_EQ(outcome.message, c.message);
    }
    EXPECT_TRUE(b.bench.sentTo(kDevice).empty());
    EXPECT_EQ(MemoryBlockRead::getMaxStartAddress(false), 0xFFFFFu);
    EXPECT_EQ(MemoryBlockRead::getMaxStartAddress(true), 0xFFFFFFu);
}

TEST(MemoryBlockWriteTest, WritesChunkByChunkWithProgress)
{
    const Bytes data = countingFrom(0x31, 30);
    const struct
    {
        std::string what;
        bool extended;
        unsigned short maxApduLength;
        Poco::UInt32 address;
        Bytes data;
        Script<MemoryBlockWrite> script;
        Outcome outcome;
        // Each event is (0, total, octets done). A successful run reports 0 first, then the sum
        // after each chunk, then the total once more, so 30 appears twice. A failing run stops
        // after its last good chunk.
        std::vector<std::tuple<int, int, int>> events;
        // The octets confirmed by reading back or by the device's answer. It stays empty when
        // verification is off, although the octets were written.
        Bytes outputData;
        Sent sent;
    } cases[] = {
        {"30 octets at 0x1000, read back", false, 15, 0x1000, data, noScript<MemoryBlockWrite>(), {},
         {{0, 30, 0}, {0, 30, 12}, {0, 30, 24}, {0, 30, 30}, {0, 30, 30}}, data,
         {"02 8C", "02 0C", "02 8C", "02 0C", "02 86", "02 06"}},
        {"a failing second chunk stops the events", false, 15, 0x1000, data,
         [](DeviceBench& b, MemoryBlockWrite&) { b.device->memory.protect(0x100C, 1); },
         deviceError("Data mismatch, get: 00 3E 3F 40 41 42 43 44 45 46 47 48 expected: 3D 3E 3F 40 41 42 43 44 45 46 "
                     "47 48"),
         {{0, 30, 0}, {0, 30, 12}}, countingFrom(0x31, 12), {"02 8C", "02 0C", "02 8C", "02 0C"}},
        {"unverified", false, 15, 0x1000, data,
         [](DeviceBench&, MemoryBlockWrite& write) { MemoryBlockWrite_In(write).setVerifyPrincipleWritting(false); },
         {}, {{0, 30, 0}, {0, 30, 12}, {0, 30, 24}, {0, 30, 30}, {0, 30, 30}}, {}, {"02 8C", "02 8C", "02 86"}},
        {"verify mode", false, 15, 0x1000, data,
         [](DeviceBench& b, MemoryBlockWrite& write) {
             // Set on the device as well as on the service: the device then answers writes, and
             // the expected requests contain no read-backs.
             b.device->withState([](DeviceState& state) { state.memoryVerifyMode = true; });
             MemoryBlockWrite_In(write).setDeviceSupportsVerifyMode(true);
         },
         {}, {{0, 30, 0}, {0, 30, 12}, {0, 30, 24}, {0, 30, 30}, {0, 30, 30}}, data, {"02 8C", "02 8C", "02 86"}},
        {"across 0xFFFF into user memory", false, 15, 0xFFF8, countingFrom(0x31, 20), noScript<MemoryBlockWrite>(), {},
         {{0, 20, 0}, {0, 20, 8}, {0, 20, 19}, {0, 20, 20}, {0, 20, 20}}, countingFrom(0x31, 20),
         {"02 88", "02 08", "02 C2", "02 C0", "02 C2", "02 C0"}},
        {"extended at APDU 254", true, 254, 0x2000, countingFrom(0, 300), noScript<MemoryBlockWrite>(), {},
         {{0, 300, 0}, {0, 300, 249}, {0, 300, 300}, {0, 300, 300}}, countingFrom(0, 300), {"01 FB", "01 FB"}},
    };
    // The chunk sizes follow from the APDU length: at 15, 12 octets go to memory but only 11 to
    // user memory, hence 8, 11 and 1 across 0xFFFF; at 254, 249 octets go into one extended write.
    // With verification by reading back, each write is followed by a read of the same chunk before
    // the next one is sent.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The memory is not filled here, so the protected octet at 0x100C reads back as 00 instead
        // of 3D (0x31 plus 12) and the second chunk fails.
        DeviceBench b;
        auto write = b.service<MemoryBlockWrite>(false);
        write->setMaxApduLength(c.maxApduLength);
        MemoryBlockWrite_In(*write).setUseExtended(c.extended);
        MemoryBlockWrite_In(*write).setAddress(c.address);
        MemoryBlockWrite_In(*write).setData(c.data);
        c.script(b, *write);
        Progress progress;
        // Disconnects at the end of the iteration. It is declared after `progress` and therefore
        // destroyed before it, so the slot cannot be called with a dangling reference.
        const boost::signals2::scoped_connection observer =
            write->getProgressSignal().connect([&progress](int first, int total, int done) {
                progress.events.emplace_back(first, total, done);
                progress.threads.push_back(std::this_thread::get_id());
            });

        expectOutcome(outcomeOf([&] { write->run(); }), c.outcome, *write);
        EXPECT_EQ(progress.events, c.events);
        // Demands that every event came on the thread that called run(), so observers are called
        // before run() returns.
        EXPECT_EQ(progress.threads, std::vector<std::thread::id>(c.events.size(), std::this_thread::get_id()));
        EXPECT_EQ(hexText(MemoryBlockWrite_Out(*write).getData()), hexText(c.outputData));
        EXPECT_EQ(sentServices(b), c.sent);
        // A failed row leaves the block partly written, so memory is compared only after a
        // success.
        if (c.outcome.code == 0)
        {
            // The octets below the user memory (all of them with the extended services) lie in memory.
            const auto end = static_cast<Poco::UInt32>(c.address + c.data.size());
            // First address that belongs to user memory, limited to the block. For 20 octets at
            // 0xFFF8, `end` is 0x1000C and the split 0x10000, so 8 octets are expected in memory
            // and 12 in user memory. A block that ends below 0x10000 has its split at `end`, which
            // leaves the user memory part empty.
            const Poco::UInt32 split = c.extended ? end : std::min(std::max(c.address, 0x10000u), end);
            const std::size_t low = split - c.address;
            EXPECT_EQ(hexText(b.device->memory.get(c.address, low)), hexText(Bytes(c.data.begin(), c.data.begin() + low)));
            EXPECT_EQ(hexText(b.device->userMemory.get(split, c.data.size() - low)),
                      hexText(Bytes(c.data.begin() + low, c.data.end())));
        }
    }
}

// Each run reports its own pieces only.
TEST(MemoryBlockWriteTest, ASecondRunReportsItsOwnPieces)
{
    DeviceBench b;
    MemoryBlockWrite write(b.bench.servicePort);
    write.run(kDevice, 0x1000, {0x01, 0x02}, false);
    write.run(kDevice, 0x2000, {0x03}, false);
    // The same service object ran twice; data kept from the first run would show as 01 02 03.
    EXPECT_EQ(hexText(MemoryBlockWrite_Out(write).getData()), "03");

    MemoryBlockWrite defaults(b.bench.servicePort);
    defaults.setIndividualAddress(kDevice);
    // The default write puts one octet 00 at address 0. Without a different value there
    // beforehand, the read below could not tell whether the write took place.
    b.device->memory.set(0, {0x55});
    defaults.run();
    EXPECT_EQ(hexText(MemoryBlockWrite_Out(defaults).getData()), "00");
    MemoryBlockRead read(b.bench.servicePort);
    read.setIndividualAddress(kDevice);
    // The default read takes one octet at address 0, the one just written.
    read.run();
    EXPECT_EQ(hexText(MemoryBlockRead_Out(read).getData()), "00");
}

} // namespace memory_block_test
