/*
 * Runs the SystemNetworkParameterRead service against simulated devices on a bench bus and
 * compares both what it reports and what it puts on the wire. A run broadcasts one request for an
 * object type and property id, then collects answers until the wait time is over, so a success
 * without answers is possible. An accepted answer adds one entry to the address list and one to
 * the result list, and the two are matched by position. Device state and faults have to be in
 * place before run is called, because run blocks until the wait ends, fails or is cancelled.
 */
#include "BroadcastTesting.h"

#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/TelegramBytes.h"

#include "services/SystemNetworkParameterRead.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace system_network_parameter_read_test {

namespace {

using Devices = std::vector<std::shared_ptr<SimulatedApplicationDevice>>;

constexpr std::uint16_t kRead = SimulatedApplicationDevice::SystemNetworkParameterRead;
constexpr std::uint16_t kObjectType = 0x0000;
constexpr std::uint16_t kPropertyId = 0x000B;
// Milliseconds a run collects answers. The table's delays are chosen around it: at most 40 ms for
// answers that must be reported, 450 ms for the one that must come too late.
constexpr unsigned int kWait = 200;
const Bytes kTestInfo = {0x00, 0x01, 0x00, 0x00, 0x11, 0x01};

/// The device holds the parameter asked for, with this test result.
void holds(SimulatedApplicationDevice& device, const Bytes& result, std::uint16_t objectType = kObjectType,
           std::uint16_t propertyId = kPropertyId)
{
    // The pair of object type and property id is the key, so a second call with the same pair
    // replaces the result and another pair adds a parameter.
    device.withState([&](State& state) { state.systemNetworkParameters[{objectType, propertyId}] = result; });
}

// Compares the two lists separately and in order, so a missing, repeated or reordered answer fails
// the test.
void expectAnswers(SystemNetworkParameterRead& read, const std::vector<Poco::UInt16>& addresses,
                   const ByteStrings& results)
{
    const SystemNetworkParameterRead_Out out(read);
    EXPECT_EQ(out.getIndividualAddresses(), addresses);
    EXPECT_EQ(out.getTestInfoAndResults(), results);
}

/// Answers of other parameters, behind the devices (which never consume a broadcast).
void answersOfOtherParameters(ServiceBench& bench)
{
    auto others = std::make_shared<SimulatedRemoteDevices>();
    bench.port->bus.addModel(others);
    // One request brings four answers. Property 0x00C, object type 1 and the request code 01 C8 in
    // place of the answer code 01 C9 must be dropped. The fourth carries 00 BF: the property id is
    // the upper twelve bits, 0x00B, so it matches whatever the low four bits hold, and 0x1204 is
    // reported.
    others->script(SimulatedRemoteDevices::request(0, {0x01, 0xC8}),
                   {{SimulatedRemoteDevices::indication(0x1201, 0, hex("01 C9 00 00 00 C0 00 01"), true)},
                    {SimulatedRemoteDevices::indication(0x1202, 0, hex("01 C9 00 01 00 B0 00 02"), true)},
                    {SimulatedRemoteDevices::indication(0x1203, 0, hex("01 C8 00 00 00 B0 00 03"), true)},
                    {SimulatedRemoteDevices::indication(0x1204, 0, hex("01 C9 00 00 00 BF 00 04"), true)}});
}

} // namespace

TEST(SystemNetworkParameterReadTest, DefaultsAndViews)
{
    SystemNetworkParameterRead read;
    EXPECT_EQ(read.getServiceType(), "SystemNetworkParameterRead");
    EXPECT_TRUE(read.isSystemBroadcast());
    SystemNetworkParameterRead_In in(read);
    EXPECT_EQ(in.getObjectType(), 0);
    EXPECT_EQ(in.getPropertyId(), 1);
    EXPECT_EQ(in.getTestInfo(), Bytes{0x00});
    EXPECT_EQ(in.getWaitTime(), 2500u);
    EXPECT_EQ(read.getProperty("input.PropertyId").type(), typeid(Poco::UInt16));
    SystemNetworkParameterRead_Out out(read);
    expectAnswers(read, {}, {});

    out.appendIndividualAddress(0x1101);
    out.appendTestInfoAndResults({0x01, 0x02});
    out.appendIndividualAddress(0x1102);
    // An empty result still takes its place in the list, otherwise later addresses would pair with
    // the wrong results.
    out.appendTestInfoAndResults({});
    expectAnswers(read, {0x1101, 0x1102}, {{0x01, 0x02}, {}});
    // 70000 does not fit into 16 bits. Setting it by name succeeds, and the range error appears
    // when the typed getter converts the value.
    read.setProperty("input.ObjectType", 70000);
    EXPECT_THROW(in.getObjectType(), Poco::RangeException);
}

TEST(SystemNetworkParameterReadTest, OutcomesAgainstTheDevices)
{
    // The two refusals share class and code, so the message is what tells which input was refused.
    const Outcome propertyId{typeid(InvalidInputParameterException), 8197, "input.PropertyId"};
    const Outcome testInfo{typeid(InvalidInputParameterException), 8197, "input.TestInfo"};
    // A device's answer repeats the test info and puts its own result behind it; the service
    // reports both as one entry.
    const auto result = [](std::uint8_t last) { return concat({kTestInfo, {last}}); };
    // Accepted are property ids 1 to 4095 and test info of 1 to 10 octets, and rows stand on both
    // sides of these limits. The row with property id 0 also has 11 octets of test info, so its
    // message shows which check runs first.
    const struct
    {
        const char* what;
        std::uint16_t propertyId;
        Bytes testInfo;
        std::function<void(ServiceBench&, Devices&)> script;
        std::vector<Poco::UInt16> addresses; // of a success
        ByteStrings results;
        Outcome outcome;
        // The property id goes out as twelve bits followed by four zero bits: 0xABC becomes AB C0.
        // Packed the same way into two octets, 0x1001 would lose its top digit and become 00 10,
        // which is property 1, hence the range check before sending. The length octet counts the
        // APDU without its first octet: 5 plus the test info, so 0B for six octets.
        const char* request; // on the wire, or nothing sent
    } cases[] = {
        {"no device holds the parameter", kPropertyId, kTestInfo, nullptr, {}, {}, {},
         "11 00 A0 E0 00 00 00 00 0B 01 C8 00 00 00 B0 00 01 00 00 11 01"},
        {"three devices, in order of arrival", kPropertyId, kTestInfo,
         [](ServiceBench&, Devices& d) {
             for (std::size_t i = 0; i < d.size(); ++i)
             {
                 holds(*d[i], {static_cast<std::uint8_t>(0xA0 + i)});
                 // Delays of 40, 20 and 0 ms reverse the order of arrival, so the expected lists
                 // begin with 0x1103 and 0xA2.
                 d[i]->setFault(kRead, faultWith([i](Fault& f) { f.delay = Milliseconds(20 * (2 - i)); }));
             }
         },
         {0x1103, 0x1102, 0x1101}, {result(0xA2), result(0xA1), result(0xA0)},
         {}, "11 00 A0 E0 00 00 00 00 0B 01 C8 00 00 00 B0 00 01 00 00 11 01"},
        {"one device answers twice", kPropertyId, kTestInfo,
         [](ServiceBench&, Devices& d) {
             holds(*d[1], {0x01});
             // Answers are not merged by address: both copies are reported.
             d[1]->setFault(kRead, faultWith([](Fault& f) { f.copies = 2; }));
         },
         {0x1102, 0x1102}, {result(0x01), result(0x01)}, {},
         "11 00 A0 E0 00 00 00 00 0B 01 C8 00 00 00 B0 00 01 00 00 11 01"},
        {"an answer for another object type is ignored", kPropertyId, {0x00},
         [&](ServiceBench&, Devices& d) {
             holds(*d[0], {0x01});
             holds(*d[1], {0x02});
             d[0]->setFault(kRead, faultWith([](Fault& f) { f.otherObject = true; }));
         },
         {0x1102}, {{0x00, 0x02}}, {}, "11 00 A0 E0 00 00 00 00 06 01 C8 00 00 00 B0 00"},
        {"answers of other parameters and services are ignored", kPropertyId, {0x00},
         [](ServiceBench& bench, Devices& d) {
             holds(*d[2], {0x03});
             answersOfOtherParameters(bench);
         },
         {0x1103, 0x1204}, {{0x00, 0x03}, {0x00, 0x04}}, {}, "11 00 A0 E0 00 00 00 00 06 01 C8 00 00 00 B0 00"},
        {"an answer after the wait is not reported", kPropertyId, {0x00},
         [](ServiceBench&, Devices& d) {
             holds(*d[0], {0x01});
             d[0]->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(kWait + 250); }));
         },
         {}, {}, {}, "11 00 A0 E0 00 00 00 00 06 01 C8 00 00 00 B0 00"},
        {"property id 0xABC", 0x0ABC, {0x00},
         [](ServiceBench&, Devices& d) { holds(*d[0], {0x01}, kObjectType, 0x0ABC); },
         {0x1101}, {{0x00, 0x01}}, {}, "11 00 A0 E0 00 00 00 00 06 01 C8 00 00 AB C0 00"},
        {"property id 4095, test info of 10 octets", 0x0FFF, Bytes(10, 0x5A),
         [](ServiceBench&, Devices& d) { holds(*d[0], {}, kObjectType, 0x0FFF); },
         {0x1101}, {Bytes(10, 0x5A)}, {},
         "11 00 A0 E0 00 00 00 00 0F 01 C8 00 00 FF F0 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A"},
        {"negative confirmation", kPropertyId, {0x00},
         [](ServiceBench& bench, Devices& d) {
             // The device could answer, so the failure comes from the confirmation alone.
             holds(*d[0], {0x01});
             bench.confirmations->negative = true;
         },
         {}, {}, {typeid(NegativeConfirmException), 8196, ""}, "11 00 A0 E0 00 00 00 00 06 01 C8 00 00 00 B0 00"},
        {"property id 0, checked first", 0, Bytes(11, 0), nullptr, {}, {}, propertyId, nullptr},
        {"property id 4096", 0x1000, {0x00}, nullptr, {}, {}, propertyId, nullptr},
        {"property id 0x1001 would reach property 1", 0x1001, {0x00},
         [](ServiceBench&, Devices& d) { holds(*d[0], {0x01}, kObjectType, 1); }, {}, {}, propertyId, nullptr},
        {"no test info", kPropertyId, {}, nullptr, {}, {}, testInfo, nullptr},
        {"test info of 11 octets", kPropertyId, Bytes(11, 0), nullptr, {}, {}, testInfo, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        Devices devices{bench.addDevice(0x1101), bench.addDevice(0x1102), bench.addDevice(0x1103)};
        if (c.script)
            c.script(bench, devices);
        SystemNetworkParameterRead read(bench.servicePort);
        // A stale address from before the run. Rows that expect no answers would fail if run did
        // not clear it.
        SystemNetworkParameterRead_Out(read).setIndividualAddresses({0x0F0F});

        const auto started = Clock::now();
        const Outcome outcome = outcomeOf([&] { read.run(kObjectType, c.propertyId, c.testInfo, kWait); });
        const auto elapsed = Clock::now() - started;
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(read.getErrorCode(), c.outcome.code);
        EXPECT_FALSE(read.isRunning());
        if (c.outcome.code == 0)
        {
            // The service cannot know how many devices will answer, so even a run with all its
            // answers in lasts the full wait.
            EXPECT_GE(elapsed, Milliseconds(kWait));
            expectAnswers(read, c.addresses, c.results);
        }
        const auto sent = bench.broadcastsSent();
        // A fatal check, because sent[0] below needs an element. It ends the whole test, so later
        // rows do not run.
        ASSERT_EQ(sent.size(), c.request ? 1u : 0u);
        if (c.request)
        {
            EXPECT_EQ(hexText(sent[0]), c.request);
        }
    }
}

TEST(SystemNetworkParameterReadTest, OrdinaryBroadcastAndAnotherObjectType)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    holds(*device, {0x07}, 0x0013, 0x0034);
    SystemNetworkParameterRead read(bench.servicePort);
    // The kind of broadcast shows in the first control octet: B0 below, against A0 for the system
    // broadcasts in the table.
    read.setSystemBroadcast(false);
    ASSERT_EQ(outcomeOf([&] { read.run(0x0013, 0x0034, {0x00}, kWait); }).code, 0);
    expectAnswers(read, {0x1101}, {{0x00, 0x07}});
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 E0 00 00 00 00 06 01 C8 00 13 03 40 00");
}

TEST(SystemNetworkParameterReadTest, SecondRunReportsOnlyItsOwnAnswers)
{
    ServiceBench bench;
    Devices devices{bench.addDevice(0x1101), bench.addDevice(0x1102)};
    holds(*devices[0], {0x01});
    holds(*devices[1], {0x02});
    SystemNetworkParameterRead read(bench.servicePort);
    ASSERT_EQ(outcomeOf([&] { read.run(kObjectType, kPropertyId, {0x00}, kWait); }).code, 0);
    expectAnswers(read, {0x1101, 0x1102}, {{0x00, 0x01}, {0x00, 0x02}});

    // Without the parameter the first device has nothing to report, so an entry for 0x1101 after
    // the second run could only be left over from the first.
    devices[0]->withState([](State& state) { state.systemNetworkParameters.clear(); });
    ASSERT_EQ(outcomeOf([&] { read.run(kObjectType, kPropertyId, {0x00}, kWait); }).code, 0);
    expectAnswers(read, {0x1102}, {{0x00, 0x02}});
}

TEST(SystemNetworkParameterReadTest, SubclassTakesTheAnswersInstead)
{
    class Collecting : public SystemNetworkParameterRead
    {
    public:
        using SystemNetworkParameterRead::SystemNetworkParameterRead;
        // Called with the sender's address and the test info with result of an accepted answer.
        // The lock allows the call to come from a thread other than the test's.
        void onRxResponse(unsigned address, const std::vector<std::uint8_t>& result) override
        {
            const std::lock_guard<std::mutex> lock(mutex);
            taken.emplace_back(address, result);
        }
        std::mutex mutex;
        std::vector<std::pair<unsigned, Bytes>> taken;
    };
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    holds(*device, {0x09});
    Collecting read(bench.servicePort);
    ASSERT_EQ(outcomeOf([&] { read.run(kObjectType, kPropertyId, {0x00}, kWait); }).code, 0);
    // The override does not call the base method, and the outputs stay empty: filling them is the
    // work of the base hook.
    expectAnswers(read, {}, {});
    const std::lock_guard<std::mutex> lock(read.mutex);
    EXPECT_EQ(read.taken, (std::vector<std::pair<unsigned, Bytes>>{{0x1101, {0x00, 0x09}}}));
}

TEST(SystemNetworkParameterReadTest, CancellationEndsTheWait)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    holds(*device, {0x01});
    SystemNetworkParameterRead read(bench.servicePort);
    std::thread canceller([&] {
        // Cancelling before the request is out would test a different path, so the thread first
        // waits for the device to see it, then gives run 50 ms to settle into its wait.
        eventually([&] { return device->requests(kRead) == 1; });
        std::this_thread::sleep_for(Milliseconds(50));
        read.cancel();
    });
    const auto started = Clock::now();
    const Outcome outcome = outcomeOf([&] { read.run(kObjectType, kPropertyId, {0x00}, 5000); });
    // Joined before the checks, since the thread uses locals of this test and destroying a
    // joinable std::thread terminates the program.
    canceller.join();
    // Far below the 5000 ms asked for, yet with ample room for a slow machine.
    EXPECT_LT(Clock::now() - started, Milliseconds(2500));
    EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
    EXPECT_EQ(read.getErrorCode(), 8195);
}

} // namespace system_network_parameter_read_test
