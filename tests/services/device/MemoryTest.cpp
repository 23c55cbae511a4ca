/*
 * Runs the four device memory services against a simulated device and compares the outcome, the
 * output data and, for writes, the cells afterwards. Small script builders set a service's inputs
 * and bend the device's behaviour; the table tests hand rows of them to runMemoryCases, together
 * with a script for the usual inputs and, for writes, a reader of the stored octets. What a row's
 * script sets replaces the usual inputs, so a row names just what differs. The remaining tests
 * build their own DeviceBench and pin down the frames sent, the default inputs and the count
 * limits.
 */
#include "services/device/MemoryBench.h"

#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace memory_test {

namespace {

/// A read's inputs, then `then`.
template <class S, class In>
Script<S> reading(Poco::UInt32 address, Poco::UInt8 number, Script<S> then = noScript<S>())
{
    // The script is stored in a table and called after this function has returned, so it captures
    // its arguments by value.
    return [=](DeviceBench& b, S& service) {
        // `in` is a view on the service: what is set through it stays in the service after `in`
        // itself is gone.
        In in(service);
        in.setAddress(address);
        in.setNumber(number);
        // `then` comes last, so it can replace the inputs just set or prepare the device for them.
        then(b, service);
    };
}

/// A write's address and data, then `then`.
template <class S, class In>
Script<S> writing(Poco::UInt32 address, Bytes data, Script<S> then = noScript<S>())
{
    // The script owns a copy of `data`, so a row can pass a temporary such as Bytes(13, 1).
    return [=](DeviceBench& b, S& service) {
        In in(service);
        in.setAddress(address);
        in.setData(data);
        then(b, service);
    };
}

/// The write's switches: verify mode (of the device too), the verify principle, the
/// response-data check.
template <class S, class In>
Script<S> switches(bool verifyMode, bool principle, bool responseData, Script<S> then = noScript<S>())
{
    return [=](DeviceBench& b, S& service) {
        // Device and service get the same mode. In verify mode the service takes the answer to the
        // write itself; without it, a separate read has to fetch the data.
        b.device->withState([verifyMode](DeviceState& state) { state.memoryVerifyMode = verifyMode; });
        In in(service);
        in.setDeviceSupportsVerifyMode(verifyMode);
        // The two checks are independent. In verify mode the principle covers the address of the
        // answer, and the response-data check covers its count and content; without verify mode
        // the principle decides whether there is a read-back at all.
        in.setVerifyPrincipleWritting(principle);
        in.setVerifyResponseData(responseData);
        then(b, service);
    };
}

// `user` has to agree with S: the type does not pick the memory, so a wrong flag would deny a cell
// in the memory that the service does not use.
template <class S>
Script<S> denying(Poco::UInt32 address, bool user)
{
    return [=](DeviceBench& b, S&) { (user ? b.device->userMemory : b.device->memory).deny(address); };
}

/// The cell keeps `value` whatever is written to it.
template <class S>
Script<S> keeping(Poco::UInt32 address, std::uint8_t value, bool user)
{
    return [=](DeviceBench& b, S&) {
        // A reference, so that the changes reach the device's own memory and not a copy.
        SimulatedMemory& memory = user ? b.device->userMemory : b.device->memory;
        // The value is stored before the cell is protected. With 03 kept at 0x2001, writing 01 02
        // at 0x2000 leaves 01 03, which is what the comparison then reports.
        memory.set(address, {value});
        memory.protect(address, 1);
    };
}

// Has the device give the ready-made `apdu` to a request that begins with `prefix`. The prefix
// holds service, count and address but no data: 02 82 20 00 matches a write of two octets at
// 0x2000 whatever they are.
template <class S>
Script<S> instead(Bytes prefix, Bytes apdu)
{
    return [=](DeviceBench& b, S&) { answerInstead(b, prefix, apdu); };
}

// Joins two scripts that offer no `then` of their own, such as a property setting and a protected
// cell. The second sees what the first has done.
template <class S>
Script<S> also(Script<S> first, Script<S> second)
{
    return [=](DeviceBench& b, S& service) {
        first(b, service);
        second(b, service);
    };
}

// Gives the reader for the cells after a write. It takes the address from the service when it is
// called, not when it is built, so it follows a row that replaced the usual address, for example
// with 0xFFFE.
template <class S, class In>
std::function<Bytes(DeviceBench&, S&, std::size_t)> storedIn(bool user)
{
    return [user](DeviceBench& b, S& service, std::size_t count) {
        return (user ? b.device->userMemory : b.device->memory).get(In(service).getAddress(), count);
    };
}

// Builds an answer the way the simulated device does. For memory the count goes into `data`,
// beside the service code. For user memory `data` is 0 and the first payload octet carries both
// the top four address bits and the count: 0x13 means three octets in the range that starts at
// 0x10000.
Bytes apdu(std::uint16_t apci, std::uint8_t data, const Bytes& payload)
{
    return SimulatedApplicationDevice::apdu(apci, data, payload);
}

} // namespace

// A row gives its name, the modes, a script, the expected outcome (empty for success) and the
// expected output data. The data shows how far a run got. kEarlier is what the output held before,
// so rejected inputs and a silent device leave it alone. An answer with a wrong address or count
// has its octets stored although the run ends in an error, and a refusal, count 0, leaves the
// output empty.
TEST(MemoryReadTest, OutcomesAgainstTheDevice)
{
    using S = MemoryRead;
    // Fixes the template arguments once; `In` appears in no parameter of `reading`, so it could
    // not be deduced.
    const auto at = [](Poco::UInt32 address, Poco::UInt8 number) { return reading<S, MemoryRead_In>(address, number); };
    const auto readFault = [](std::function<void(Fault&)> change) { return faultOn<S>(kMemoryRead, std::move(change)); };
    // The service code and address take 3 octets of the APDU length, so 15 leaves 12 for data, and
    // 254 is capped at 63. The highest address depends on the count: 65536 - 12 = 65524, so twelve
    // octets fit at 0xFFF4 but not at 0xFFF8. An answer cut to 6 octets keeps 2 of service code, 2
    // of address and 2 of data; the run then succeeds with those two octets although four were
    // asked for.
    runMemoryCases<S, MemoryRead_Out>(
        {
            {"4 octets", Modes::Both, noScript<S>(), {}, countingFrom(1, 4)},
            {"12 octets at APDU 15", Modes::Both, at(0x1000, 12), {}, countingFrom(1, 12)},
            {"13 octets at APDU 15", Modes::Both, at(0x1000, 13),
             invalid("MemoryRead: input.Number (number=13, min=1 max=12)"), kEarlier},
            {"63 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x1000, 63)), {}, countingFrom(1, 63)},
            {"64 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x1000, 64)),
             invalid("MemoryRead: input.Number (number=64, min=1 max=63)"), kEarlier},
            {"no octet", Modes::Both, at(0x1000, 0), invalid("MemoryRead: input.Number (number=0, min=1 max=12)"),
             kEarlier},
            {"the last octet", Modes::Both, at(0xFFFF, 1), {}, {0xFF}},
            {"12 octets up to the top", Modes::Both, at(0xFFF4, 12), {}, countingFrom(0xF4, 12)},
            {"12 octets past the top", Modes::Both, at(0xFFF8, 12),
             invalid("MemoryRead: input.Address is too large (address=65528, max=65524)"), kEarlier},
            {"address 0x10000", Modes::Both, at(0x10000, 1),
             invalid("MemoryRead: input.Address is too large (address=65536, max=65535)"), kEarlier},
            {"a denied octet: count 0", Modes::Both, denying<S>(0x1002, false), kDenied, {}},
            {"an answer for another address", Modes::Both, readFault([](Fault& f) { f.otherObject = true; }),
             deviceError("Address mismatch"), countingFrom(1, 4)},
            {"an answer with another count", Modes::Connectionless,
             instead<S>({0x02, 0x04, 0x10, 0x00}, apdu(kMemoryResponse, 3, {0x10, 0x00, 0x01, 0x02, 0x03})),
             deviceError("Number mismatch"), countingFrom(1, 3)},
            {"an answer with fewer octets than its count", Modes::Both,
             readFault([](Fault& f) { f.truncate = 6; }), {}, countingFrom(1, 2)},
            {"silent device", Modes::Connectionless, readFault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
            {"an answer from another address only", Modes::Connectionless,
             readFault([](Fault& f) { f.sender = kBystander; }), kSilent, kEarlier},
        },
        at(0x1000, 4));
}

// The user memory has 20-bit addresses and a smaller count, so the limits move, while the rules
// for what the output holds after an error are those of MemoryRead.
TEST(UserMemoryReadTest, OutcomesAgainstTheDevice)
{
    using S = UserMemoryRead;
    const auto at = [](Poco::UInt32 address, Poco::UInt8 number) {
        return reading<S, UserMemoryRead_In>(address, number);
    };
    const auto readFault = [](std::function<void(Fault&)> change) {
        return faultOn<S>(kUserMemoryRead, std::move(change));
    };
    // Extension and count take one octet more than in a memory request, so APDU 15 leaves 11, and
    // the four bits of the count cap it at 15 even for 254. Eight octets at 0xFFFFC would end at
    // 0x100003, past the last address 0xFFFFF. An answer cut to 6 octets keeps 2 of service code,
    // 3 of count and address and 1 of data. The hand-made answer has 0x13 where the request has
    // 0x14: three octets for the four asked.
    runMemoryCases<S, UserMemoryRead_Out>(
        {
            {"4 octets", Modes::Both, noScript<S>(), {}, countingFrom(0x41, 4)},
            {"11 octets at APDU 15", Modes::Both, at(0x12340, 11), {}, countingFrom(0x41, 11)},
            {"12 octets at APDU 15", Modes::Both, at(0x12340, 12), invalid("input.Number"), kEarlier},
            {"15 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x12340, 15)), {}, countingFrom(0x41, 15)},
            {"16 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x12340, 16)), invalid("input.Number"),
             kEarlier},
            {"no octet", Modes::Both, at(0x12340, 0), invalid("input.Number"), kEarlier},
            {"the last octet", Modes::Both, at(0xFFFFF, 1), {}, {0x80}},
            {"8 octets past the top", Modes::Both, at(0xFFFFC, 8), invalid("input.Address"), kEarlier},
            {"address 0x100000", Modes::Both, at(0x100000, 1), invalid("input.Address"), kEarlier},
            {"a denied octet: count 0", Modes::Both, denying<S>(0x12343, true), kDenied, {}},
            {"an answer for another address", Modes::Both, readFault([](Fault& f) { f.otherObject = true; }),
             deviceError("Address mismatch"), countingFrom(0x41, 4)},
            {"an answer with another count", Modes::Connectionless,
             instead<S>({0x02, 0xC0, 0x14, 0x23, 0x40}, apdu(kUserMemoryResponse, 0, {0x13, 0x23, 0x40, 0x41, 0x42, 0x43})),
             deviceError("Number mismatch"), countingFrom(0x41, 3)},
            {"an answer with fewer octets than its count", Modes::Both,
             readFault([](Fault& f) { f.truncate = 6; }), {}, countingFrom(0x41, 1)},
            {"silent device", Modes::Connectionless, readFault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
        },
        at(0x12340, 4));
}

// The last column, where given, is what the cells hold afterwards. It can differ from the output
// data: with the check off or the read-back silent, the cells have changed to 01 02 while the
// output still holds kEarlier.
TEST(MemoryWriteTest, OutcomesAgainstTheDevice)
{
    using S = MemoryWrite;
    using In = MemoryWrite_In;
    const auto at = [](Poco::UInt32 address, Bytes data) { return writing<S, In>(address, std::move(data)); };
    // `then` carries the device's fault, so that switches and fault are both in place before the
    // run.
    const auto set = [](bool verifyMode, bool principle, bool responseData,
                        Script<S> then = noScript<S>()) {
        return switches<S, In>(verifyMode, principle, responseData, std::move(then));
    };
    // The longest data that APDU 15 and APDU 254 allow; the rows with one octet more have to be
    // rejected.
    const Bytes twelve(12, 0x5A);
    const Bytes sixtyThree(63, 0x3F);
    // The two ways of checking leave different traces. A read-back that answers for another
    // address keeps kEarlier, whereas a write answered for another address has already stored 01
    // 02. A denied cell is refused by the read-back in one case and by count 0 in the write's own
    // answer in the other, and that refusal counts even with the principle off. With the data
    // unchecked, an answer of count 1 passes and its single octet becomes the output. The address
    // limit again follows the size: 65536 - 4 = 65532.
    runMemoryCases<S, MemoryWrite_Out>(
        {
            {"read back and compared", Modes::Both, noScript<S>(), {}, {0x01, 0x02}, {0x01, 0x02}},
            {"12 octets at APDU 15", Modes::Both, at(0x2000, twelve), {}, twelve, twelve},
            {"13 octets at APDU 15", Modes::Both, at(0x2000, Bytes(13, 1)),
             invalid("MemoryWrite: input.Data (data.size=13, min=1 max=12)"), kEarlier},
            {"63 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x2000, sixtyThree)), {}, sixtyThree,
             sixtyThree},
            {"64 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x2000, Bytes(64, 1))),
             invalid("MemoryWrite: input.Data (data.size=64, min=1 max=63)"), kEarlier},
            {"no data", Modes::Both, at(0x2000, {}), invalid("MemoryWrite: input.Data (data.size=0, min=1 max=12)"),
             kEarlier},
            {"up to the top", Modes::Both, at(0xFFFE, {0x0A, 0x0B}), {}, {0x0A, 0x0B}, {0x0A, 0x0B}},
            {"past the top", Modes::Both, at(0xFFFE, {1, 2, 3, 4}),
             invalid("MemoryWrite: input.Address is too large (address=65534, max=65532)"), kEarlier},
            {"a cell that keeps its value", Modes::Both, keeping<S>(0x2001, 0x03, false),
             deviceError("Data mismatch, get: 01 03 expected: 01 02"), {0x01, 0x03}, {0x01, 0x03}},
            {"a cell that keeps its value, data unchecked", Modes::Both,
             set(false, true, false, keeping<S>(0x2001, 0x03, false)), {}, {0x01, 0x03}, {0x01, 0x03}},
            {"a denied cell: the read-back refuses", Modes::Both, denying<S>(0x2001, false), kDenied, kEarlier,
             {0x00, 0x00}},
            {"the read-back answers for another address", Modes::Both,
             faultOn<S>(kMemoryRead, [](Fault& f) { f.otherObject = true; }), deviceError("Address mismatch"),
             kEarlier},
            {"the read-back stays silent", Modes::Connectionless,
             faultOn<S>(kMemoryRead, [](Fault& f) { f.silent = true; }), kSilent, kEarlier, {0x01, 0x02}},
            {"unchecked", Modes::Both, set(false, false, true), {}, kEarlier, {0x01, 0x02}},
            {"verify mode", Modes::Both, set(true, true, true), {}, {0x01, 0x02}, {0x01, 0x02}},
            {"verify mode, a cell that keeps its value", Modes::Both,
             set(true, true, true, keeping<S>(0x2001, 0x03, false)),
             deviceError("Data mismatch, get: 01 03 expected: 01 02"), {0x01, 0x03}},
            {"verify mode, an answer with count 1", Modes::Connectionless,
             set(true, true, true, instead<S>({0x02, 0x82, 0x20, 0x00}, apdu(kMemoryResponse, 1, {0x20, 0x00, 0x01}))),
             deviceError("Number mismatch, get: 1 expected: 2"), {0x01}},
            {"verify mode, an answer with count 1, data unchecked", Modes::Connectionless,
             set(true, true, false, instead<S>({0x02, 0x82, 0x20, 0x00}, apdu(kMemoryResponse, 1, {0x20, 0x00, 0x01}))),
             {}, {0x01}},
            {"verify mode, an answer for another address", Modes::Both,
             set(true, true, true, faultOn<S>(kMemoryWrite, [](Fault& f) { f.otherObject = true; })),
             deviceError("Address mismatch"), {0x01, 0x02}},
            {"verify mode unchecked, an answer for another address", Modes::Both,
             set(true, false, true, faultOn<S>(kMemoryWrite, [](Fault& f) { f.otherObject = true; })), {},
             {0x01, 0x02}},
            {"verify mode unchecked, a denied cell: count 0 is a refusal", Modes::Both,
             set(true, false, true, denying<S>(0x2000, false)), kDenied, {}},
            {"verify mode, silent device", Modes::Connectionless,
             set(true, true, true, faultOn<S>(kMemoryWrite, [](Fault& f) { f.silent = true; })), kSilent, kEarlier},
        },
        at(0x2000, {0x01, 0x02}), storedIn<S, In>(false));
}

// Rows without `set` run with the service's own default switches, which read back and compare.
TEST(UserMemoryWriteTest, OutcomesAgainstTheDevice)
{
    using S = UserMemoryWrite;
    using In = UserMemoryWrite_In;
    const auto at = [](Poco::UInt32 address, Bytes data) { return writing<S, In>(address, std::move(data)); };
    const auto set = [](bool verifyMode, bool principle, bool responseData,
                        Script<S> then = noScript<S>()) {
        return switches<S, In>(verifyMode, principle, responseData, std::move(then));
    };
    // Uses the property name of MemoryWrite. UserMemoryWrite has its check under another name, so
    // this setting must leave the comparison on: the row still expects the mismatch 01 03 against
    // 01 02.
    const Script<S> copiedCheckOff = [](DeviceBench&, S& write) {
        write.setProperty("input.VerifyResponseData", Poco::Dynamic::Var(false));
    };
    const Bytes eleven(11, 0x5A);
    const Bytes fifteen(15, 0x3F);
    // In the request 02 C2 12 23 50 the octet 0x12 joins address extension 1 and count 2. The
    // hand-made answer has 0x11 and the single octet 01, hence the number mismatch with 01 as
    // output. Two octets still fit at 0xFFFFE, the last one at 0xFFFFF; four do not.
    runMemoryCases<S, UserMemoryWrite_Out>(
        {
            {"read back and compared", Modes::Both, noScript<S>(), {}, {0x01, 0x02}, {0x01, 0x02}},
            {"11 octets at APDU 15", Modes::Both, at(0x12350, eleven), {}, eleven, eleven},
            {"12 octets at APDU 15", Modes::Both, at(0x12350, Bytes(12, 1)), invalid("input.Data"), kEarlier},
            {"15 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x12350, fifteen)), {}, fifteen, fifteen},
            {"16 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x12350, Bytes(16, 1))),
             invalid("input.Data"), kEarlier},
            {"no data", Modes::Both, at(0x12350, {}), invalid("input.Data"), kEarlier},
            {"up to the top", Modes::Both, at(0xFFFFE, {0x0A, 0x0B}), {}, {0x0A, 0x0B}, {0x0A, 0x0B}},
            {"past the top", Modes::Both, at(0xFFFFE, {1, 2, 3, 4}), invalid("input.Address"), kEarlier},
            {"a cell that keeps its value", Modes::Both, keeping<S>(0x12351, 0x03, true),
             deviceError("Data mismatch, get: 01 03 expected: 01 02"), {0x01, 0x03}, {0x01, 0x03}},
            {"a cell that keeps its value, data unchecked", Modes::Both,
             set(false, true, false, keeping<S>(0x12351, 0x03, true)), {}, {0x01, 0x03}, {0x01, 0x03}},
            {"a copied \"input.VerifyResponseData\" is not read", Modes::Both,
             also<S>(copiedCheckOff, keeping<S>(0x12351, 0x03, true)),
             deviceError("Data mismatch, get: 01 03 expected: 01 02"), {0x01, 0x03}},
            {"a denied cell: the read-back refuses", Modes::Both, denying<S>(0x12351, true), kDenied, kEarlier},
            {"the read-back stays silent", Modes::Connectionless,
             faultOn<S>(kUserMemoryRead, [](Fault& f) { f.silent = true; }), kSilent, kEarlier, {0x01, 0x02}},
            {"unchecked", Modes::Both, set(false, false, true), {}, kEarlier, {0x01, 0x02}},
            {"verify mode", Modes::Both, set(true, true, true), {}, {0x01, 0x02}, {0x01, 0x02}},
            {"verify mode, an answer with count 1", Modes::Connectionless,
             set(true, true, true,
                 instead<S>({0x02, 0xC2, 0x12, 0x23, 0x50}, apdu(kUserMemoryResponse, 0, {0x11, 0x23, 0x50, 0x01}))),
             deviceError("Number mismatch, get: 1 expected: 2"), {0x01}},
            {"verify mode unchecked, a denied cell: count 0 is a refusal", Modes::Both,
             set(true, false, true, denying<S>(0x12350, true)), kDenied, {}},
        },
        at(0x12350, {0x01, 0x02}), storedIn<S, In>(true));
}

// The switches of the memory write, row by row: what goes to the device and where the outputs
// come from.
TEST(MemoryWriteTest, TheSwitchTable)
{
    // `sent` names services by their first two octets, which include the count for memory: 02 82
    // is a write of two octets, 02 02 a read of two.
    const struct
    {
        bool verifyMode;
        bool principle;
        std::vector<std::string> sent;
        Bytes data;
    } rows[] = {
        {false, false, {"02 82"}, kEarlier},
        {false, true, {"02 82", "02 02"}, {0x01, 0x02}},
        {true, false, {"02 82"}, {0x01, 0x02}},
        {true, true, {"02 82"}, {0x01, 0x02}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "verify mode " << row.verifyMode << ", principle " << row.principle);
        DeviceBench b;
        // The device must be in the mode that is passed to `run` below.
        b.device->withState([&](DeviceState& state) { state.memoryVerifyMode = row.verifyMode; });
        auto write = b.service<MemoryWrite>(false);
        // The principle is set as an input beforehand, because the call to `run` below does not
        // pass it.
        MemoryWrite_In(*write).setVerifyPrincipleWritting(row.principle);
        // Seeds the output, so that the row with both switches off can show that the run leaves it
        // alone.
        MemoryWrite_Out(*write).setData(kEarlier);
        expectOutcome(outcomeOf([&] { write->run(kDevice, 0x2000, {0x01, 0x02}, row.verifyMode, true); }), {},
                      *write);
        EXPECT_EQ(sentServices(b), row.sent);
        EXPECT_EQ(hexText(MemoryWrite_Out(*write).getData()), hexText(row.data));
        // The cells are written in each row: the switches decide about checking, not about
        // writing.
        EXPECT_EQ(b.device->memory.get(0x2000, 2), (Bytes{0x01, 0x02}));
        const auto sent = b.bench.sentTo(kDevice);
        // Ends the test on an empty list, since sent[0] would then be out of bounds.
        ASSERT_FALSE(sent.empty());
        // The write looks the same in each row, so the mode does not show in the request. 11 05 is
        // the destination, 05 the length counted from 82 on, 02 82 the service with its count, 20
        // 00 the address and 01 02 the data.
        EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 05 02 82 20 00 01 02");
        // The principle without verify mode is the one row with a second frame, the read-back. It
        // carries no data, so its length is 03.
        if (row.sent.size() > 1)
        {
            EXPECT_EQ(hexText(sent[1]), "11 00 B0 60 00 00 11 05 03 02 02 20 00");
        }
    }
}

TEST(MemoryServicesTest, DefaultInputs)
{
    DeviceBench b;
    // The two memories hold different values at address 0, so a read from the wrong one would
    // show.
    b.device->memory.set(0, {0x77});
    b.device->userMemory.set(0, {0x66});
    MemoryRead read(b.bench.servicePort);
    read.setIndividualAddress(kDevice);
    // With just the device address set, the run has to fall back on memory address 0 and count 1.
    read.run();
    EXPECT_EQ(hexText(MemoryRead_Out(read).getData()), "77");
    UserMemoryRead userRead(b.bench.servicePort);
    userRead.setIndividualAddress(kDevice);
    userRead.run();
    EXPECT_EQ(hexText(UserMemoryRead_Out(userRead).getData()), "66");
    MemoryWrite write(b.bench.servicePort);
    write.setIndividualAddress(kDevice);
    // The default data is a single zero octet. It replaces the 77 and 66 stored above, so the
    // reads have to come before the writes.
    write.run();
    UserMemoryWrite userWrite(b.bench.servicePort);
    userWrite.setIndividualAddress(kDevice);
    userWrite.run();
    EXPECT_EQ(b.device->memory.get(0, 1), Bytes{0x00});
    EXPECT_EQ(b.device->userMemory.get(0, 1), Bytes{0x00});
    EXPECT_EQ(hexText(UserMemoryWrite_Out(userWrite).getData()), "00");
    // Both writes are followed by a read, so the read-back is on by default. For user memory these
    // two octets do not hold the count.
    EXPECT_EQ(sentServices(b), (std::vector<std::string>{"02 01", "02 C0", "02 81", "02 01", "02 C2", "02 C0"}));

    // Callers set properties by these texts, so they are compared as literals.
    EXPECT_EQ(MemoryWrite::VerifyResponseData_In, "input.VerifyResponseData");
    EXPECT_EQ(UserMemoryWrite::VerifyResponseData_In, "input.VerifyResponseData_In");
}

TEST(MemoryServicesTest, CountLimits)
{
    // The limit is n - 3 for memory, at most 63, and n - 4 for user memory, at most 15. The rows 0
    // and 3 make sure that the unsigned result stops at 0 and does not wrap round. At 19 user
    // memory just reaches its cap (19 - 4 = 15) while memory still gives 16; at 66 memory reaches
    // its own (66 - 3 = 63).
    const struct
    {
        unsigned int n;
        unsigned int memory;
        unsigned int user;
    } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {15, 12, 11}, {19, 16, 15}, {66, 63, 15}, {254, 63, 15}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.n);
        // Reading and writing need the same octets beside the data, so both directions must give
        // the same limit.
        EXPECT_EQ(MemoryRead::getPossibileMaxNumber(c.n), c.memory);
        EXPECT_EQ(MemoryWrite::getPossibileMaxNumber(c.n), c.memory);
        EXPECT_EQ(UserMemoryRead::getPossibileMaxNumber(c.n), c.user);
        EXPECT_EQ(UserMemoryWrite::getPossibileMaxNumber(c.n), c.user);
    }
}

// The 20-bit user memory address: the extension in the octet of the count, the rest after it.
TEST(UserMemoryReadTest, TheAddressOnTheWire)
{
    DeviceBench b;
    // The address has five different digits, so a swapped or dropped part would show in the frame.
    b.device->userMemory.set(0x12345, {0x0A, 0x0B, 0x0C, 0x0D});
    UserMemoryRead read(b.bench.servicePort);
    read.run(kDevice, 0x12345, 4);
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // After the service 02 C0, the octet 14 holds address bits 16 to 19 (1) and the count (4), and
    // 23 45 the lower 16 bits. The length 04 counts from C0 on.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 04 02 C0 14 23 45");
    const UserMemoryRead_Out out(read);
    // The output gives the address whole, not split as in the frame.
    EXPECT_EQ(out.getAddress(), 0x12345u);
    EXPECT_EQ(out.getNumber(), 4);
    EXPECT_EQ(hexText(out.getData()), "0A 0B 0C 0D");
}

} // namespace memory_test
