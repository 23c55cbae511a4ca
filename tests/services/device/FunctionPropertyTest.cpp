/*
 * Runs the function property command and state read services against a simulated device and
 * compares the error, the outputs and the number of requests with tables of expected results. For
 * each row runCases builds a new bench, installs the functions from addFunctions, puts marker
 * values into the outputs and then runs the service, so a row also shows whether a failed run left
 * the outputs alone. Two further tests cover what the tables leave out: the exact octets sent, and
 * the choice among several answers.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/FunctionPropertyCommand.h"
#include "services/device/FunctionPropertyStateRead.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace function_property_test {

namespace {

constexpr std::uint16_t kCommand = SimulatedApplicationDevice::FunctionPropertyCommand;
constexpr std::uint16_t kStateRead = SimulatedApplicationDevice::FunctionPropertyStateRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::FunctionPropertyStateResponse;
constexpr std::uint8_t kObject = 1;
constexpr std::uint8_t kEcho = 0x40;     // return code 0, then the data (commands: with 0xC0 added)
constexpr std::uint8_t kScripted = 0x41; // the result that the data's first octet picks
constexpr std::uint8_t kRefusing = 0x42; // no result: the answer without return code
// Marker put into "output.Data" before a run; a row that expects it back states that the run ended
// without writing the output.
const Bytes kEarlier{0xEE};

/// The results of function property kScripted by the first data octet.
Bytes scripted(std::uint8_t choice)
{
    switch (choice)
    {
    case 1:
        return {0xFF, 0x0A, 0x0B}; // return code 0xFF and data
    case 2:
        return {0x05}; // a return code alone
    // Choice 0 lands here, and addFunctions passes 0 for a request without data.
    default:
        return {0x00};
    }
}

void addFunctions(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        // Makes index kObject (1) valid for the access below; object 0 gets no functions here.
        state.objects.resize(2);
        auto& functions = state.objects[kObject].functions;
        functions[kEcho] = echoing();
        functions[kScripted] = [](bool, const Bytes& data) { return scripted(data.empty() ? 0 : data[0]); };
        // An empty result lacks even the return code, and the rows expect a negative response for
        // it. {0x05} from scripted() is different: a valid result that has no data.
        functions[kRefusing] = [](bool, const Bytes&) { return Bytes{}; };
    });
}

// `rest` starts with the return code, so {0x00, 0xA1} means code 0 followed by one data octet.
Bytes stateResponse(std::uint8_t object, std::uint8_t id, Bytes rest)
{
    return concat({apciOctets(kResponse), Bytes{object, id}, rest});
}

/// One row of both tables: the inputs and what comes of them.
struct Case
{
    const char* what;
    Modes modes;
    std::uint8_t propertyId;
    Bytes data;
    // The second APCI octet, the object index and the property id take 3 of these octets, so 15
    // leaves room for 12 data octets and 254 for 251.
    unsigned short maxApduLength;
    Fault fault;
    Outcome outcome;
    Poco::UInt8 returnCode; // afterwards
    Bytes result;           // "output.Data" afterwards
};

template <class S, class In, class Out>
void runCases(std::uint16_t apci, const std::vector<Case>& cases)
{
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addFunctions(*b.device);
        b.device->setFault(apci, c.fault);
        auto service = b.template service<S>(connected);
        service->setMaxApduLength(c.maxApduLength);
        // None of the functions above returns 0xEE, so finding it after the run means that the
        // return code was not written.
        Out(*service).setReturnCode(0xEE);
        Out(*service).setData(kEarlier);

        expectOutcome(outcomeOf([&] { service->run(kDevice, kObject, c.propertyId, c.data); }), c.outcome,
                      *service);
        const Out out(*service);
        EXPECT_EQ(out.getReturnCode(), c.returnCode);
        EXPECT_EQ(hexText(out.getData()), hexText(c.result));
        // The outputs name the function after a success and after a negative response (8206); for
        // other failures they are not compared.
        if (c.outcome.code == 0 || c.outcome.code == 8206)
        {
            EXPECT_EQ(out.getObjectIndex(), kObject);
            EXPECT_EQ(out.getPropertyId(), c.propertyId);
        }
        // Invalid input (8197) has to be caught before anything is sent. Every other row allows
        // exactly one request, so a silent device must not lead to a repetition.
        EXPECT_EQ(b.device->requests(apci), c.outcome.code == 8197 ? 0u : 1u);
    });
}

const Outcome kBadData{typeid(InvalidInputParameterException), 8197, "input.Data"};
const Outcome kBadId{typeid(InvalidInputParameterException), 8197, "input.PropertyId"};

} // namespace

TEST(FunctionPropertyTest, DefaultInputs)
{
    FunctionPropertyCommand command;
    const FunctionPropertyCommand_In in(command);
    EXPECT_EQ(in.getObjectIndex(), 0);
    EXPECT_EQ(in.getPropertyId(), 1);
    EXPECT_EQ(in.getData(), Bytes{0x00});
    FunctionPropertyStateRead read;
    EXPECT_EQ(read.getServiceType(), "FunctionPropertyStateRead");
    EXPECT_EQ(FunctionPropertyStateRead_In(read).getData(), Bytes{0x00});
}

// The row with property id 0 and 13 data octets has two bad inputs and expects the id to be
// reported, which fixes the order of the two checks.
TEST(FunctionPropertyTest, CommandOutcomesAgainstTheDevice)
{
    // The echoing function adds 0xC0 to a command's data, so 0x01 comes back as 0xC1. A negative
    // response resets the outputs to code 0 and no data, while invalid input and silence keep the
    // markers. An answer for another object or from another address counts as silence.
    runCases<FunctionPropertyCommand, FunctionPropertyCommand_In, FunctionPropertyCommand_Out>(
        kCommand,
        {
            {"data", Modes::Both, kEcho, {0x01, 0x02}, 15, {}, {}, 0, {0xC1, 0xC2}},
            {"no data", Modes::Both, kEcho, {}, 15, {}, {}, 0, {}},
            {"12 octets at APDU 15", Modes::Both, kEcho, Bytes(12, 0x01), 15, {}, {}, 0, Bytes(12, 0xC1)},
            {"13 octets at APDU 15", Modes::Both, kEcho, Bytes(13, 0x01), 15, {}, kBadData, 0xEE, kEarlier},
            {"251 octets at APDU 254", Modes::Both, kEcho, Bytes(251, 0x01), 254, {}, {}, 0, Bytes(251, 0xC1)},
            {"property id 0 before too much data", Modes::Both, 0, Bytes(13, 0x01), 15, {}, kBadId, 0xEE, kEarlier},
            {"return code 0xFF is reported", Modes::Both, kScripted, {0x01}, 15, {}, {}, 0xFF, {0x0A, 0x0B}},
            {"a return code alone", Modes::Both, kScripted, {0x02}, 15, {}, {}, 0x05, {}},
            {"no return code", Modes::Both, kRefusing, {0x01}, 15, {}, kNegative, 0, {}},
            {"no such function", Modes::Both, 0x50, {0x01}, 15, {}, kNegative, 0, {}},
            {"the device's refusal", Modes::Both, kEcho, {0x01}, 15, faultWith([](Fault& f) { f.negative = true; }),
             kNegative, 0, {}},
            {"silent device", Modes::Connectionless, kEcho, {0x01}, 15, faultWith([](Fault& f) { f.silent = true; }),
             kSilent, 0xEE, kEarlier},
            {"answer for another object only", Modes::Connectionless, kEcho, {0x01}, 15,
             faultWith([](Fault& f) { f.otherObject = true; }), kSilent, 0xEE, kEarlier},
            {"answer from another address only", Modes::Connectionless, kEcho, {0x01}, 15,
             faultWith([](Fault& f) { f.sender = kBystander; }), kSilent, 0xEE, kEarlier},
        });
}

// A state read needs at least one data octet, whereas the command also accepts none. Its echo is
// unchanged, 0x01 for 0x01.
TEST(FunctionPropertyTest, StateReadOutcomesAgainstTheDevice)
{
    runCases<FunctionPropertyStateRead, FunctionPropertyStateRead_In, FunctionPropertyStateRead_Out>(
        kStateRead,
        {
            {"data", Modes::Both, kEcho, {0x01, 0x02}, 15, {}, {}, 0, {0x01, 0x02}},
            {"no data", Modes::Both, kEcho, {}, 15, {}, kBadData, 0xEE, kEarlier},
            {"12 octets at APDU 15", Modes::Both, kEcho, Bytes(12, 0x01), 15, {}, {}, 0, Bytes(12, 0x01)},
            {"13 octets at APDU 15", Modes::Both, kEcho, Bytes(13, 0x01), 15, {}, kBadData, 0xEE, kEarlier},
            {"property id 0", Modes::Both, 0, {0x01}, 15, {}, kBadId, 0xEE, kEarlier},
            {"return code 0xFF is reported", Modes::Both, kScripted, {0x01}, 15, {}, {}, 0xFF, {0x0A, 0x0B}},
            {"no return code", Modes::Both, kRefusing, {0x01}, 15, {}, kNegative, 0, {}},
            {"silent device", Modes::Connectionless, kEcho, {0x01}, 15, faultWith([](Fault& f) { f.silent = true; }),
             kSilent, 0xEE, kEarlier},
        });
}

// Fixes the frames octet by octet. In the first, 11 05 is the destination, 03 the length (C7 01
// 40, without the octet 02 before them), 02 C7 the service, 01 the object and 40 the property.
TEST(FunctionPropertyTest, RequestsCarryObjectPropertyAndData)
{
    DeviceBench b;
    addFunctions(*b.device);
    FunctionPropertyCommand command(b.bench.servicePort);
    command.run(kDevice, kObject, kEcho, Bytes{});
    FunctionPropertyStateRead read(b.bench.servicePort);
    // A single octet is accepted as data too; it follows the property id and raises the length
    // octet from 03 to 04.
    read.run(kDevice, kObject, kEcho, Poco::UInt8{0x07});
    const auto sent = b.bench.sentTo(kDevice);
    // Has to stop the test on a mismatch, because sent[0] and sent[1] are accessed next.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 03 02 C7 01 40");
    EXPECT_EQ(hexText(sent[1]), "11 00 B0 60 00 00 11 05 04 02 C8 01 40 07");
}

TEST(FunctionPropertyTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    addFunctions(*b.device);
    // Each stray misses in one respect: the sender, the object index, the property id, or an
    // answer that ends after the object index. The first three carry A1, A2 and A3, so a wrongly
    // accepted one can be recognised by its data.
    b.strays(kCommand, {
                           answerFrom(kBystander, stateResponse(kObject, kEcho, {0x00, 0xA1})),
                           answerFrom(kDevice, stateResponse(kObject + 1, kEcho, {0x00, 0xA2})),
                           answerFrom(kDevice, stateResponse(kObject, kEcho + 1, {0x00, 0xA3})),
                           answerFrom(kDevice, Bytes{0x02, 0xC9, kObject}),
                       });
    auto command = b.service<FunctionPropertyCommand>(false);
    expectOutcome(outcomeOf([&] { command->run(kDevice, kObject, kEcho, Poco::UInt8{0x01}); }), {}, *command);
    // 0x01 plus 0xC0, which none of the strays contains, so the data came from the device's own
    // answer.
    EXPECT_EQ(hexText(FunctionPropertyCommand_Out(*command).getData()), "C1");
}

} // namespace function_property_test
