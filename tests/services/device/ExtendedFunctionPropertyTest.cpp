/*
 * Runs the extended function property command and state read against a simulated device whose
 * object has a few scripted functions. Both services go through one table runner: it seeds the
 * outputs, runs the service, then compares the outcome, the outputs and the number of requests
 * that reached the device. Rows common to both services are built once with the service's label,
 * and each test appends its own rows for data and size limits. Two further tests look at the
 * octets sent and at which answers are passed over.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/ExtendedFunctionPropertyCommand.h"
#include "services/device/ExtendedFunctionPropertyStateRead.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace extended_function_property_test {

namespace {

constexpr std::uint16_t kCommand = SimulatedApplicationDevice::FunctionPropertyExtCommand;
constexpr std::uint16_t kStateRead = SimulatedApplicationDevice::FunctionPropertyExtStateRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::FunctionPropertyExtStateResponse;
constexpr std::uint16_t kType = 0x0011;
constexpr std::uint16_t kInstance = 2;         // the second object of kType
// Above 0xFF, so that the high nibble of the property id is in use too and an encoding that
// dropped it would miss the function.
constexpr std::uint16_t kEcho = 0x135;         // echoing()
constexpr std::uint16_t kScripted = 0x136;     // the data as they come: return code first
constexpr std::uint16_t kNoReturnCode = 0x137; // an answer that ends before the return code
// Written to both outputs before a run. An output that still shows 0xEE afterwards was not touched
// by the service.
const Bytes kEarlier{0xEE};

void addFunctions(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        // Objects 1 and 2 share kType, which makes index 2 the second instance. The functions
        // exist on that one alone, so a request that reached the first instance would not find
        // them.
        state.objects.resize(3);
        state.objects[1].type = kType;
        state.objects[2].type = kType;
        auto& functions = state.objects[2].functions;
        functions[kEcho] = echoing();
        // Returning the input as it came lets a row choose the answer: sending 60 A5 gives return
        // code 0x60 and data A5.
        functions[kScripted] = [](bool, const Bytes& data) { return data; };
        functions[kNoReturnCode] = [](bool, const Bytes&) { return Bytes{}; };
    });
}

/// An answer for the object and property, with the return code and data `rest`.
Bytes stateResponse(std::uint16_t type, std::uint16_t instance, std::uint16_t id, const Bytes& rest,
                    std::uint16_t apci = kResponse)
{
    // Instance and property id are 12 bits each and share the fourth octet. For type 0x0011,
    // instance 2 and id 0x135 the result is 00 11 00 21 35. An id above 0xFFF would spill into the
    // instance's nibble, so callers must stay within 4095.
    const Bytes at{static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type & 0xFF),
                   static_cast<std::uint8_t>(instance >> 4),
                   static_cast<std::uint8_t>(((instance & 0x0F) << 4) | (id >> 8)),
                   static_cast<std::uint8_t>(id & 0xFF)};
    return concat({apciOctets(apci), at, rest});
}

/// One row of both tables: the inputs and what comes of them.
struct Case
{
    std::string what;
    Modes modes;
    std::uint16_t instance;
    std::uint16_t propertyId;
    Bytes data;
    // Limits the input data to this length less 6: 9 octets at 15, 248 at 254.
    unsigned short maxApduLength;
    Fault fault;
    Outcome outcome;
    Poco::UInt8 returnCode; // afterwards
    Bytes result;           // "output.Data" afterwards
};

// S is the service and Out its output view; apci is the request code on which the fault is set and
// the requests are counted.
template <class S, class Out>
void runCases(std::uint16_t apci, const std::vector<Case>& cases)
{
    forEachCase(cases, [&](const auto& c, bool connected) {
        // A new bench for each run keeps the fault and the request counters of one row away from
        // the next.
        DeviceBench b;
        addFunctions(*b.device);
        b.device->setFault(apci, c.fault);
        auto service = b.template service<S>(connected);
        service->setMaxApduLength(c.maxApduLength);
        // The outputs are seeded before the run, so that a row can tell "nothing written" (0xEE)
        // from "written as 0 or empty".
        Out(*service).setReturnCode(kEarlier.front());
        Out(*service).setData(kEarlier);

        expectOutcome(outcomeOf([&] { service->run(kDevice, kType, c.instance, c.propertyId, c.data); }), c.outcome,
                      *service);
        const Out out(*service);
        EXPECT_EQ(out.getReturnCode(), c.returnCode);
        EXPECT_EQ(hexText(out.getData()), hexText(c.result));
        // Code 8197 means that an input was refused before anything was sent, so the device must
        // have seen no request. In all other rows exactly one is expected, also when the device
        // stays silent: the service doesn't repeat it.
        EXPECT_EQ(b.device->requests(apci), c.outcome.code == 8197 ? 0u : 1u);
        EXPECT_EQ(b.bystander->requests(apci), 0u);
    });
}

/// The rows of both services whose outcome comes from the device or from the object and
/// property inputs, with the service's label in the texts.
std::vector<Case> commonCases(const std::string& label)
{
    const Fault none;
    // Three groups: inputs refused before sending, which leave 0xEE; answers with a refusal, which
    // overwrite the outputs (0xFD or 0xFF and no data); and runs without a matching answer, which
    // end in kSilent and leave 0xEE. The row with both values at 4096 fixes the order of the
    // checks, and 4095 is the highest value that still goes out.
    std::vector<Case> cases{
        {"property id 0", Modes::Connectionless, kInstance, 0, {0x01}, 15, none,
         invalid(label + ": input.PropertyId 0 is not valid"), 0xEE, kEarlier},
        {"instance 4096", Modes::Connectionless, 4096, kEcho, {0x01}, 15, none,
         invalid(label + ": input.ObjectInstance (max=4095)"), 0xEE, kEarlier},
        {"property id 4096", Modes::Connectionless, kInstance, 4096, {0x01}, 15, none,
         invalid(label + ": input.PropertyId (max=4095)"), 0xEE, kEarlier},
        {"instance and property id 4096: the instance first", Modes::Connectionless, 4096, 4096, {0x01}, 15, none,
         invalid(label + ": input.ObjectInstance (max=4095)"), 0xEE, kEarlier},
        {"instance and property id 4095 pass, the device has no such object", Modes::Both, 4095, 4095, {0x01}, 15,
         none, kVoid, 0xFD, {}},
        {"no such function", Modes::Both, kInstance, 0x200, {0x01}, 15, none, kVoid, 0xFD, {}},
        {"the device's refusal", Modes::Both, kInstance, kEcho, {0x01}, 15,
         faultWith([](Fault& f) { f.negative = true; }), kNegative, 0xFF, {}},
        {"an answer without return code only", Modes::Connectionless, kInstance, kNoReturnCode, {0x01}, 15, none,
         kSilent, 0xEE, kEarlier},
        {"silent device", Modes::Connectionless, kInstance, kEcho, {0x01}, 15,
         faultWith([](Fault& f) { f.silent = true; }), kSilent, 0xEE, kEarlier},
        {"answer for another instance only", Modes::Connectionless, kInstance, kEcho, {0x01}, 15,
         faultWith([](Fault& f) { f.otherObject = true; }), kSilent, 0xEE, kEarlier},
        {"answer from another address only", Modes::Connectionless, kInstance, kEcho, {0x01}, 15,
         faultWith([](Fault& f) { f.sender = kBystander; }), kSilent, 0xEE, kEarlier},
    };
    // Codes of 0x60 and above are refusals, reported after both outputs are written.
    const struct
    {
        std::uint8_t code;
        Outcome outcome;
    } codes[] = {{0x00, {}},
                 {0x5F, {}},
                 {0x60, kNegative},
                 {0xF1, {typeid(NegativeResponseMemoryErrorException), 8353}},
                 {0xFC, {typeid(NegativeResponseAccessDeniedException), 8364}},
                 {0xFF, kNegative}};
    for (const auto& c : codes)
    {
        // The request data doubles as the answer. For 0x60 the device returns 60 A5, so the run
        // fails with kNegative, yet the return code output must be 0x60 and the data output A5.
        cases.push_back({"return code " + hexText({c.code}), Modes::Connectionless, kInstance, kScripted,
                         {c.code, 0xA5}, 15, none, c.outcome, c.code, {0xA5}});
    }
    // An answer with a return code and nothing after it is complete, unlike that of kNoReturnCode:
    // the run succeeds and the seeded data is replaced by an empty result.
    cases.push_back({"return code 0x00 without data", Modes::Both, kInstance, kScripted, {0x00}, 15, none, {}, 0x00,
                     {}});
    return cases;
}

std::vector<Case> withCases(std::vector<Case> cases, const std::vector<Case>& more)
{
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

} // namespace

TEST(ExtendedFunctionPropertyTest, CommandOutcomesAgainstTheDevice)
{
    // The command's text names the limit and the APDU length it came from, such as max=9 with
    // max_apdu=15.
    const auto tooMuch = [](unsigned int max, unsigned int apdu) {
        return invalid("input.Data (size max=" + std::to_string(max) + " max_apdu=" + std::to_string(apdu) + ")");
    };
    const Fault none;
    // On a command the echo function answers 0x01 as 0xC1, so the results can't be mistaken for
    // the data sent. The size rows come in pairs, the last length that fits and the first that
    // doesn't: 9 and 10 octets, then 248 and 249.
    runCases<ExtendedFunctionPropertyCommand, ExtendedFunctionPropertyCommand_Out>(
        kCommand, withCases(commonCases("ExtendedFunctionPropertyCommand"),
                            {
                                {"data", Modes::Both, kInstance, kEcho, {0x01, 0x02}, 15, none, {}, 0, {0xC1, 0xC2}},
                                {"no data", Modes::Both, kInstance, kEcho, {}, 15, none, {}, 0, {}},
                                {"9 octets at APDU 15", Modes::Both, kInstance, kEcho, Bytes(9, 1), 15, none, {}, 0,
                                 Bytes(9, 0xC1)},
                                {"10 octets at APDU 15", Modes::Connectionless, kInstance, kEcho, Bytes(10, 1), 15,
                                 none, tooMuch(9, 15), 0xEE, kEarlier},
                                {"248 octets at APDU 254", Modes::Both, kInstance, kEcho, Bytes(248, 1), 254, none, {},
                                 0, Bytes(248, 0xC1)},
                                {"249 octets at APDU 254", Modes::Connectionless, kInstance, kEcho, Bytes(249, 1), 254,
                                 none, tooMuch(248, 254), 0xEE, kEarlier},
                            }));
}

TEST(ExtendedFunctionPropertyTest, StateReadOutcomesAgainstTheDevice)
{
    const Fault none;
    // The size limits are those of the command, but the refusal names just "input.Data" without
    // the numbers. The echo function returns the data of a state read unchanged.
    runCases<ExtendedFunctionPropertyStateRead, ExtendedFunctionPropertyStateRead_Out>(
        kStateRead, withCases(commonCases("ExtendedFunctionPropertyStateRead"),
                              {
                                  {"data", Modes::Both, kInstance, kEcho, {0x01, 0x02}, 15, none, {}, 0, {0x01, 0x02}},
                                  {"no data", Modes::Both, kInstance, kEcho, {}, 15, none, {}, 0, {}},
                                  {"10 octets at APDU 15", Modes::Connectionless, kInstance, kEcho, Bytes(10, 1), 15,
                                   none, invalid("input.Data"), 0xEE, kEarlier},
                                  {"248 octets at APDU 254", Modes::Both, kInstance, kEcho, Bytes(248, 1), 254, none,
                                   {}, 0, Bytes(248, 1)},
                                  {"249 octets at APDU 254", Modes::Connectionless, kInstance, kEcho, Bytes(249, 1),
                                   254, none, invalid("input.Data"), 0xEE, kEarlier},
                              }));
}

// Octet 5 holds the instance's low nibble and the property id's high nibble; object type and
// instance 0 go out as they are.
TEST(ExtendedFunctionPropertyTest, RequestsCarryObjectPropertyAndData)
{
    DeviceBench b;
    addFunctions(*b.device);
    ExtendedFunctionPropertyCommand command(b.bench.servicePort);
    // The object lookup fails with 8365, but the request has gone out by then, and its octets are
    // what counts here. The id 0xDEF has three different nibbles, so swapped ones would show as
    // something other than 0D EF.
    EXPECT_EQ(outcomeOf([&] { command.run(kDevice, 0, 0, 0xDEF, Bytes{}); }).code, 8365);
    ExtendedFunctionPropertyStateRead read(b.bench.servicePort);
    read.run(kDevice, kType, kInstance, kEcho, Bytes{0x07});
    EXPECT_EQ(hexText(ExtendedFunctionPropertyStateRead_Out(read).getData()), "07");
    // In the second telegram, 21 joins instance 2 with the 1 of 0x135, and 35 is the rest of the
    // id. Its length octet is 07 against 06 because of the one data octet.
    EXPECT_EQ(sentToDevice(b), (std::vector<std::string>{
                                   "11 00 B0 60 00 00 11 05 06 01 D4 00 00 00 0D EF",
                                   "11 00 B0 60 00 00 11 05 07 01 D5 00 11 00 21 35 07",
                               }));
}

TEST(ExtendedFunctionPropertyTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    addFunctions(*b.device);
    // Each stray is wrong in one respect: sender, object type, instance, property id, service
    // code, or a missing return code. Those with data carry A1 to A5, so a wrongly accepted one
    // can be recognised by its value.
    b.strays(kCommand, {
                           answerFrom(kBystander, stateResponse(kType, kInstance, kEcho, {0x00, 0xA1})),
                           answerFrom(kDevice, stateResponse(kType + 1, kInstance, kEcho, {0x00, 0xA2})),
                           answerFrom(kDevice, stateResponse(kType, kInstance + 1, kEcho, {0x00, 0xA3})),
                           answerFrom(kDevice, stateResponse(kType, kInstance, kEcho + 1, {0x00, 0xA4})),
                           answerFrom(kDevice, stateResponse(kType, kInstance, kEcho, {0x00, 0xA5}, kCommand)),
                           answerFrom(kDevice, stateResponse(kType, kInstance, kEcho, {})),
                       });
    auto command = b.service<ExtendedFunctionPropertyCommand>(false);
    expectOutcome(outcomeOf([&] { command->run(kDevice, kType, kInstance, kEcho, Bytes{0x01}); }), {}, *command);
    // C1 is the echo of the 0x01 sent, which none of the strays contains, so the result must come
    // from the device's own answer.
    EXPECT_EQ(hexText(ExtendedFunctionPropertyCommand_Out(*command).getData()), "C1");
}

} // namespace extended_function_property_test
