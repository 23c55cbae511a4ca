/*
 * Runs the extended memory read and write services against a simulated device and checks the
 * outcome, the data, the return code and the octets stored. A table row pairs a script, which
 * prepares the bench or the service's inputs, with what must follow; runMemoryCases takes the rows
 * together with a default script that supplies the inputs a row leaves alone. Two further tests
 * cover which of several answers a read accepts, and the exact frames sent. Inputs and outputs are
 * reached through the _In and _Out wrappers, which act on the service they are built from.
 */
#include "services/device/MemoryBench.h"

#include "services/device/ExtendedMemoryRead.h"
#include "services/device/ExtendedMemoryWrite.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

// Denies one address and sets the code the device refuses with. The inputs stay as they are, so
// the address has to lie inside the default range: 0x012342 is the third of the 8 octets read from
// 0x012340. The captures are copies because the script runs after this function has returned.
template <class S>
Script<S> refusedWith(std::uint32_t address, std::uint8_t code)
{
    return [=](DeviceBench& b, S&) {
        b.device->memory.deny(address);
        b.device->withState([code](DeviceState& state) { state.memoryRefusal = code; });
    };
}

// Out is a parameter because read and write have separate output classes that share getReturnCode.
template <class S, class Out>
Script<S> returnCode(Poco::UInt8 code)
{
    return [code](DeviceBench&, S& service) { EXPECT_EQ(Out(service).getReturnCode(), code); };
}

Outcome refusal(std::type_index type, int code)
{
    return {type, code};
}

} // namespace

TEST(ExtendedMemoryReadTest, OutcomesAgainstTheDevice)
{
    using S = ExtendedMemoryRead;
    // `then` runs after the inputs are set, so it sees them and may still change them.
    const auto at = [](Poco::UInt32 address, Poco::UInt8 number, Script<S> then = noScript<S>()) {
        return Script<S>([=](DeviceBench& b, S& read) {
            ExtendedMemoryRead_In in(read);
            in.setAddress(address);
            in.setNumber(number);
            then(b, read);
        });
    };
    const auto readFault = [](std::function<void(Fault&)> change) { return faultOn<S>(kExtendedRead, std::move(change)); };
    const auto code = [](Poco::UInt8 value) { return returnCode<S, ExtendedMemoryRead_Out>(value); };
    // A request has two APCI octets, the count and three address octets; the APDU length leaves
    // out the first, so 15 - 5 = 10 and 254 - 5 = 249 octets fit. A range may end at 0xFFFFFF at
    // the latest: 0xFFFFFC + 8 goes past it and is reported against the address, not the number.
    // Input errors and timeouts keep kEarlier. Refusals start at 0x60. An answer cut to 9 octets
    // keeps its 6 leading ones and 3 of data; cut to 5, it loses the last address octet.
    runMemoryCases<S, ExtendedMemoryRead_Out>(
        {
            {"8 octets", Modes::Both, noScript<S>(), {}, countingFrom(0x80, 8), {}, code(0)},
            {"10 octets at APDU 15", Modes::Both, at(0x012340, 10), {}, countingFrom(0x80, 10)},
            {"11 octets at APDU 15", Modes::Both, at(0x012340, 11), invalid("input.Number"), kEarlier},
            {"249 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x1000, 249)), {}, countingFrom(1, 249)},
            {"250 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x1000, 250)), invalid("input.Number"),
             kEarlier},
            {"no octet", Modes::Both, at(0x012340, 0), invalid("input.Number"), kEarlier},
            {"the last octet", Modes::Both, at(0xFFFFFF, 1), {}, {0xAF}},
            {"8 octets past the top", Modes::Both, at(0xFFFFFC, 8), invalid("input.Address"), kEarlier},
            {"address 0x1000000", Modes::Both, at(0x1000000, 1), invalid("input.Address"), kEarlier},
            {"refused: access denied", Modes::Both, refusedWith<S>(0x012342, 0xFC),
             refusal(typeid(NegativeResponseAccessDeniedException), 8364), {}, {}, code(0xFC)},
            {"refused: memory error", Modes::Both, refusedWith<S>(0x012342, 0xF1),
             refusal(typeid(NegativeResponseMemoryErrorException), 8353), {}, {}, code(0xF1)},
            {"refused: 0x60", Modes::Connectionless, refusedWith<S>(0x012342, 0x60),
             refusal(typeid(NegativeResponseException), 8206), {}, {}, code(0x60)},
            {"refused: 0xFF", Modes::Connectionless, refusedWith<S>(0x012342, 0xFF),
             refusal(typeid(NegativeResponseException), 8206), {}, {}, code(0xFF)},
            {"return code 0x5F is no refusal", Modes::Connectionless, refusedWith<S>(0x012342, 0x5F), {}, {}, {},
             code(0x5F)},
            {"an answer with fewer octets than its count", Modes::Both, readFault([](Fault& f) { f.truncate = 9; }),
             {}, countingFrom(0x80, 3)},
            {"an answer for another address only", Modes::Connectionless,
             readFault([](Fault& f) { f.otherObject = true; }), kSilent, kEarlier},
            {"an answer too short for its address only", Modes::Connectionless,
             readFault([](Fault& f) { f.truncate = 5; }), kSilent, kEarlier},
            {"an answer from another address only", Modes::Connectionless,
             readFault([](Fault& f) { f.sender = kBystander; }), kSilent, kEarlier},
            {"silent device", Modes::Connectionless, readFault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
        },
        at(0x012340, 8));
}

TEST(ExtendedMemoryWriteTest, OutcomesAgainstTheDevice)
{
    using S = ExtendedMemoryWrite;
    const auto at = [](Poco::UInt32 address, Bytes data, Script<S> then = noScript<S>()) {
        return Script<S>([=](DeviceBench& b, S& write) {
            ExtendedMemoryWrite_In in(write);
            in.setAddress(address);
            in.setData(data);
            then(b, write);
        });
    };
    // Takes the address from the service, so a row that writes elsewhere is checked at the place
    // it wrote to.
    const auto stored = [](DeviceBench& b, S& write, std::size_t count) {
        return b.device->memory.get(ExtendedMemoryWrite_In(write).getAddress(), count);
    };
    const auto code = [](Poco::UInt8 value) { return returnCode<S, ExtendedMemoryWrite_Out>(value); };
    const Bytes four{0x01, 0x02, 0x03, 0x04};
    // Five counted octets again precede the data, hence the same limits of 10 and 249. The row
    // with 11 octets expects the fill pattern from 0x90 on, so a rejected write must leave memory
    // alone. A timeout proves no such thing: when the answer names another address, the run fails
    // although the device has stored the four octets.
    runMemoryCases<S, ExtendedMemoryWrite_Out>(
        {
            {"4 octets", Modes::Both, noScript<S>(), {}, {}, four, code(0)},
            {"10 octets at APDU 15", Modes::Both, at(0x012350, Bytes(10, 0x5A)), {}, {}, Bytes(10, 0x5A)},
            {"11 octets at APDU 15", Modes::Both, at(0x012350, Bytes(11, 0x5A)), invalid("input.Data"), {},
             countingFrom(0x90, 11)},
            {"249 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x2000, Bytes(249, 0x3F))), {}, {},
             Bytes(249, 0x3F)},
            {"250 octets at APDU 254", Modes::Both, apduLength<S>(254, at(0x2000, Bytes(250, 0x3F))),
             invalid("input.Data"), {}},
            {"no data", Modes::Both, at(0x012350, {}), invalid("input.Data"), {}},
            {"up to the top", Modes::Both, at(0xFFFFFE, {0x0A, 0x0B}), {}, {}, {0x0A, 0x0B}},
            {"past the top", Modes::Both, at(0xFFFFFE, four), invalid("input.Address"), {}},
            {"refused: access denied", Modes::Both, refusedWith<S>(0x012351, 0xFC),
             refusal(typeid(NegativeResponseAccessDeniedException), 8364), {}, countingFrom(0x90, 4), code(0xFC)},
            {"an answer for another address only", Modes::Connectionless,
             faultOn<S>(kExtendedWrite, [](Fault& f) { f.otherObject = true; }), kSilent, {}, four, code(0)},
        },
        at(0x012350, four), stored);
}

// Extended answers come only from the device asked; answers for other addresses, from other
// devices and too short ones are passed over.
TEST(ExtendedMemoryReadTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    fillMemory(*b.device);
    const auto answer = [](std::uint16_t source, std::uint8_t a, std::uint8_t data) {
        return answerFrom(source, SimulatedApplicationDevice::apdu(kExtendedReadResponse, 0, {0, 0x01, 0x23, a, data}));
    };
    // Each stray is wrong in one respect: the sender, the address 0x012341, or an address cut to
    // two of its three octets. 0xA1 and 0xA2 differ from the device's own 0x80, so the data read
    // shows which answer was taken.
    b.strays(kExtendedRead, {answer(kBystander, 0x40, 0xA1), answer(kDevice, 0x41, 0xA2),
                             answerFrom(kDevice, {0x01, 0xFE, 0x00, 0x01, 0x23})});
    auto read = b.service<ExtendedMemoryRead>(false);
    expectOutcome(outcomeOf([&] { read->run(kDevice, 0x012340, 1); }), {}, *read);
    EXPECT_EQ(hexText(ExtendedMemoryRead_Out(*read).getData()), "80");
}

// The 24-bit address after the count.
TEST(ExtendedMemoryTest, TheAddressOnTheWireAndTheDefaults)
{
    DeviceBench b;
    fillMemory(*b.device);
    ExtendedMemoryRead read(b.bench.servicePort);
    // A new service holds zeros and no data, so the checks fail one after the other: the
    // individual address first, then the number or the data.
    EXPECT_EQ(outcomeOf([&] { read.run(); }).message, "input.IndividualAddress");
    read.setIndividualAddress(kDevice);
    EXPECT_EQ(outcomeOf([&] { read.run(); }).message, "input.Number");
    read.run(kDevice, 0x012345, 8);
    ExtendedMemoryWrite write(b.bench.servicePort);
    EXPECT_EQ(write.getIndividualAddress(), 0);
    write.setIndividualAddress(kDevice);
    EXPECT_EQ(outcomeOf([&] { write.run(); }).message, "input.Data");
    write.run(kDevice, 0xABCDEF, {0x01});
    const auto sent = b.bench.sentTo(kDevice);
    // Two frames for five runs: the three rejected ones must have sent nothing.
    ASSERT_EQ(sent.size(), 2u);
    // The octet after the destination 11 05 is the APDU length without its first octet: 05 for the
    // 6 octets of the read, 06 for the 7 of the write.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 05 01 FD 08 01 23 45");
    EXPECT_EQ(hexText(sent[1]), "11 00 B0 60 00 00 11 05 06 01 FB 01 AB CD EF 01");
    EXPECT_EQ(hexText(ExtendedMemoryRead_Out(read).getData()), "85 86 87 88 89 8A 8B 8C");
    EXPECT_EQ(b.device->memory.get(0xABCDEF, 1), Bytes{0x01});
    EXPECT_EQ(ExtendedMemoryWrite_Out(write).getCrc(), 0);
    EXPECT_EQ(ExtendedMemoryRead::getPossibileMaxNumber(15), 10u);
    EXPECT_EQ(ExtendedMemoryWrite::getPossibileMaxNumber(15), 10u);
    // 260 - 5 = 255 is also the most a one-octet count can hold; the write stops earlier, at 250.
    EXPECT_EQ(ExtendedMemoryRead::getPossibileMaxNumber(260), 255u);
    EXPECT_EQ(ExtendedMemoryWrite::getPossibileMaxNumber(260), 250u);
}
