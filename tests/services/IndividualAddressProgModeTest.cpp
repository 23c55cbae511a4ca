/*
 * Covers reading and writing the individual address of devices in programming mode, with the
 * services run against a simulated bus. The read sends one broadcast, collects answers until its
 * wait time is over and then stores the list. The write can test that the new address is free,
 * check by such a read that one device is in programming mode, send the address, pause, and read
 * again to validate. Table scripts set up devices, faults and confirmations before the run.
 * Cancellation tests stop a run from a second thread at a point told by the request counters.
 */
#include "BroadcastTesting.h"

#include "support/Eventually.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressProgModeWrite.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

using namespace tarvo;
using namespace tarvo::services;
using test::expectOutcome;
using test::Outcome;
using test::ServiceBench;
using test::SimulatedApplicationDevice;
using Device = std::shared_ptr<SimulatedApplicationDevice>;
using test::Fault;
using Addresses = std::vector<std::uint16_t>;
using test::Clock;
using std::chrono::milliseconds;

namespace individual_address_prog_mode_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::IndividualAddressRead;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::IndividualAddressWrite;
constexpr std::uint16_t kFactoryNew = 0xFFFF; // 15.15.255
constexpr std::uint16_t kNewAddress = 0x1107;
constexpr unsigned int kWaitTime = 200;
const Addresses kEarlier{0x0101};

// Adds a device and puts it into programming mode. The fault applies to one request type, the read
// unless apci names another; without a fault the device behaves normally. The bench lists the
// device among its own, so a caller may drop the returned pointer.
Device addInProgrammingMode(ServiceBench& bench, std::uint16_t address, std::function<void(Fault&)> fault = nullptr,
                            std::uint16_t apci = kRead)
{
    auto device = bench.addDevice(address);
    device->withState([](SimulatedApplicationDevice::State& s) { s.programmingMode = true; });
    if (fault)
        device->setFault(apci, test::faultWith(fault));
    return device;
}
/// Cancels the service once `reached` holds (bounded), a little later; `cancelled` is the time
/// of the cancel (read it after joining).
std::thread cancelWhen(Service& service, std::function<bool()> reached, Clock::time_point& cancelled)
{
    // The thread keeps references to service and cancelled and owns reached, whose own captures
    // may be references too. All of them have to outlive the thread, so callers join it in the
    // same scope.
    return std::thread([&service, &cancelled, reached = std::move(reached)] {
        // The result is not looked at: if the condition does not come true within 5 seconds the
        // cancel goes out all the same, so a run that is still waiting is ended.
        test::eventually(reached, 5000);
        // The device has counted the request at this point, but the service may not have entered
        // its wait yet.
        std::this_thread::sleep_for(milliseconds(30));
        cancelled = Clock::now();
        service.cancel();
    });
}

const std::string kReadRequest = "11 00 B0 E0 00 00 00 00 01 01 00";

} // namespace

// Read

TEST(IndividualAddressProgModeReadTest, DefaultsAndViews)
{
    IndividualAddressProgModeRead read;
    EXPECT_EQ(read.getServiceType(), "IndividualAddressProgModeRead");
    EXPECT_FALSE(read.isSystemBroadcast());
    EXPECT_EQ(read.getProperty("input.WaitTime").extract<Poco::UInt32>(), 500u);
    EXPECT_TRUE(IndividualAddressProgModeRead_Out(read).getIndividualAddresses().empty());
    IndividualAddressProgModeRead_In(read).setWaitTime(120);
    EXPECT_EQ(IndividualAddressProgModeRead_In(read).getWaitTime(), 120u);
    read.setProperty("input.WaitTime", "250");
    EXPECT_EQ(IndividualAddressProgModeRead_In(read).getWaitTime(), 250u);
    IndividualAddressProgModeRead_Out(read).setIndividualAddresses({0x1101, 0x1102});
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), (Addresses{0x1101, 0x1102}));
    read.setProperty("output.IndividualAddresses", "0x1101");
    EXPECT_THROW(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), Poco::BadCastException);
}

TEST(IndividualAddressProgModeReadTest, AnswersCollectedThroughTheKernel)
{
    // The list holds one entry per answer in order of arrival and keeps duplicates: a device
    // answering twice gives {0x1103, 0x1103}. An empty list is a success for the read; it is the
    // write that turns it into an error.
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&)> script;
        Outcome outcome;
        Addresses addresses; // of a success
    } cases[] = {
        {"no device in programming mode", [](ServiceBench& b) { b.addDevice(0x1101); }, {}, {}},
        {"one", [](ServiceBench& b) { addInProgrammingMode(b, 0x1103); }, {}, {0x1103}},
        {"two, in order of arrival",
         [](ServiceBench& b) {
             // The device added first answers 60 ms later, so the result follows arrival and
             // neither the order of adding nor the address.
             addInProgrammingMode(b, 0x1103, [](Fault& f) { f.delay = milliseconds(60); });
             addInProgrammingMode(b, 0x1104);
         },
         {}, {0x1104, 0x1103}},
        {"one answering twice",
         [](ServiceBench& b) { addInProgrammingMode(b, 0x1103, [](Fault& f) { f.copies = 2; }); },
         {}, {0x1103, 0x1103}},
        {"two factory-new devices share their address",
         [](ServiceBench& b) {
             addInProgrammingMode(b, kFactoryNew);
             addInProgrammingMode(b, kFactoryNew);
         },
         {}, {kFactoryNew, kFactoryNew}},
        {"an answer after the wait is not taken",
         [](ServiceBench& b) {
             // 200 + 150 = 350 ms puts the answer well past the end of the wait, so the run
             // succeeds with an empty list.
             addInProgrammingMode(b, 0x1103, [](Fault& f) { f.delay = milliseconds(kWaitTime + 150); });
         },
         {}, {}},
        {"negatively confirmed request",
         [](ServiceBench& b) {
             b.confirmations->negative = true;
             addInProgrammingMode(b, 0x1103);
         },
         {typeid(NegativeConfirmException), 8196, ""}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        bench.addDevice(0x1201); // never in programming mode
        c.script(bench);
        IndividualAddressProgModeRead read(bench.servicePort);
        IndividualAddressProgModeRead_Out(read).setIndividualAddresses(kEarlier);

        const auto started = Clock::now();
        const Outcome outcome = test::outcomeOf([&] { read.run(kWaitTime); });
        const auto elapsed = Clock::now() - started;
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(read.getErrorCode(), c.outcome.code);
        EXPECT_FALSE(read.isRunning());
        if (c.outcome.code == 0)
        {
            EXPECT_GE(elapsed, milliseconds(kWaitTime)) << "the wait is not ended by answers";
            EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), c.addresses);
        }
        else
        {
            // Unlike a run without answers, which takes the full 200 ms and succeeds, a negatively
            // confirmed request fails straight away, even with a device in programming mode.
            EXPECT_LT(elapsed, milliseconds(kWaitTime)) << "no wait after a failed request";
            EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), kEarlier);
        }
        EXPECT_EQ(test::hexTexts(bench.sentRequests()), std::vector<std::string>{kReadRequest});
        bench.port->bus.waitIdle(1);
    }
}

TEST(IndividualAddressProgModeReadTest, SystemBroadcastAndAFreshListOnEachRun)
{
    ServiceBench bench;
    auto device = addInProgrammingMode(bench, 0x1103);
    IndividualAddressProgModeRead read(bench.servicePort);
    read.setSystemBroadcast(true);
    read.setHopCount(7);
    read.run(100u);
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), Addresses{0x1103});
    // Against kReadRequest, B0 turns into A0 for the system broadcast and E0 into F0 for the hop
    // count of 7.
    EXPECT_EQ(test::hexTexts(bench.sentRequests()), std::vector<std::string>{"11 00 A0 F0 00 00 00 00 01 01 00"});

    // Nothing reaches the service between runs; the next run lists only its own answers.
    device->setAddress(0x1104);
    read.run(100u);
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), Addresses{0x1104});
}

TEST(IndividualAddressProgModeReadTest, CancellationEndsTheWaitWithoutOutput)
{
    ServiceBench bench;
    auto device = addInProgrammingMode(bench, 0x1103);
    IndividualAddressProgModeRead read(bench.servicePort);
    IndividualAddressProgModeRead_Out(read).setIndividualAddresses(kEarlier);
    Clock::time_point cancelled;
    std::thread canceller = cancelWhen(read, [&] { return device->requests(kRead) == 1; }, cancelled);
    // The wait of 5 seconds is far longer than the 1 second allowed after the cancel, so the run
    // cannot pass by simply running out.
    const Outcome outcome = test::outcomeOf([&] { read.run(5000u); });
    const auto ended = Clock::now();
    canceller.join();
    EXPECT_LT(ended - cancelled, milliseconds(1000));
    expectOutcome(outcome, {typeid(OperationCancelledException), 8195, ""});
    EXPECT_EQ(read.getErrorCode(), 8195);
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), kEarlier);
}

// Write

TEST(IndividualAddressProgModeWriteTest, DefaultsAndViews)
{
    IndividualAddressProgModeWrite write;
    IndividualAddressProgModeWrite_In inputs(write);
    EXPECT_EQ(write.getServiceType(), "IndividualAddressProgModeWrite");
    EXPECT_EQ(inputs.getNewIndividualAddress(), 0x1101);
    EXPECT_TRUE(inputs.getCheckIsAddressFree());
    EXPECT_TRUE(inputs.getCheckOnlyOneDeviceInProgMode());
    EXPECT_TRUE(inputs.getValidateWriting());
    EXPECT_EQ(inputs.getWaitTime(), 500u);
    inputs.setNewIndividualAddress(0x1203);
    inputs.setCheckIsAddressFree(false);
    inputs.setCheckOnlyOneDeviceInProgMode(false);
    inputs.setValidateWriting(false);
    inputs.setWaitTime(50);
    EXPECT_EQ(write.getProperty("input.NewIndividualAddress").extract<Poco::UInt16>(), 0x1203);
    EXPECT_FALSE(write.getProperty("input.CheckIsAddressFree").extract<bool>());
    EXPECT_FALSE(write.getProperty("input.CheckOnlyOneDeviceInProgMode").extract<bool>());
    EXPECT_FALSE(write.getProperty("input.ValidateWriting").extract<bool>());
    EXPECT_EQ(write.getProperty("input.WaitTime").extract<Poco::UInt32>(), 50u);
    // Each part fills its own bits: 1 in the top four, 2 in the next four and 4 in the low octet
    // give 0x1204.
    write.setProperty("input.NewIndividualAddress", "1.2.4");
    EXPECT_EQ(inputs.getNewIndividualAddress(), 0x1204);
}

TEST(IndividualAddressProgModeWriteTest, OutcomesThroughTheKernel)
{
    struct Checks
    {
        bool free = true;
        bool onlyOne = true;
        bool validate = true;
    };
    const Checks all;
    const Checks none{false, false, false};
    const Checks noOnlyOne{true, false, true};
    // When a check ahead of the write fails, writes stays 0 and the device keeps its address. A
    // failed validation comes too late for that: one write has gone out by then.
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&)> script;
        Checks checks;
        // Holds a number or a text, so that rows can also store what the typed setter would not
        // accept, such as "eleven".
        Poco::Dynamic::Var newAddress;
        Outcome outcome;
        unsigned int writes; // A_IndividualAddress_Write seen on the bus
        Addresses heldAfter; // the devices' addresses afterwards, in the order added
    } cases[] = {
        {"one device", [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew); }, all, kNewAddress, {}, 1,
         {0x1201, kNewAddress}},
        {"no device in programming mode", [](ServiceBench&) {}, all, kNewAddress,
         {typeid(NoDeviceInProgModeException), 8201, ""}, 0, {0x1201}},
        {"two devices",
         [](ServiceBench& b) {
             addInProgrammingMode(b, kFactoryNew);
             addInProgrammingMode(b, 0x1103);
         },
         all, kNewAddress, {typeid(MoreDevicesInProgModeException), 8202, ""}, 0, {0x1201, kFactoryNew, 0x1103}},
        {"one device answering twice",
         [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew, [](Fault& f) { f.copies = 2; }); }, all,
         kNewAddress, {typeid(MoreDevicesInProgModeException), 8202, ""}, 0, {0x1201, kFactoryNew}},
        {"the new address is in use",
         [](ServiceBench& b) {
             addInProgrammingMode(b, kFactoryNew);
             b.addDevice(kNewAddress);
         },
         all, kNewAddress, {typeid(IndividualAddressAlreadyUsedException), 8209, ""}, 0,
         {0x1201, kFactoryNew, kNewAddress}},
        {"validation among several devices in programming mode",
         [](ServiceBench& b) {
             addInProgrammingMode(b, kFactoryNew);
             // This device ignores the write and keeps 0x1103, so the read-back gets 0x1107 and
             // 0x1103. One matching answer is enough.
             addInProgrammingMode(b, 0x1103, [](Fault& f) { f.silent = true; }, kWrite);
         },
         noOnlyOne, kNewAddress, {}, 1, {0x1201, kNewAddress, 0x1103}},
        {"the device does not take the address",
         [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew, [](Fault& f) { f.silent = true; }, kWrite); }, all,
         kNewAddress, {typeid(WriteIndAddrFailedException), 8203, ""}, 1, {0x1201, kFactoryNew}},
        {"all checks off, no device at all", [](ServiceBench&) {}, none, kNewAddress, {}, 1, {0x1201}},
        {"an address text", [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew); }, all, "1.1.7", {}, 1,
         {0x1201, 0x1107}},
        {"address 0", [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew); }, all, 0,
         {typeid(InvalidInputParameterException), 8197, "input.NewIndividualAddress"}, 0, {0x1201, kFactoryNew}},
        {"no readable address", [](ServiceBench& b) { addInProgrammingMode(b, kFactoryNew); }, all, "eleven",
         {typeid(ServicesException), 8192, "Could not extract address: Syntax error: Not a valid integer: eleven"}, 0,
         {0x1201, kFactoryNew}},
        {"negatively confirmed write",
         [](ServiceBench& b) {
             addInProgrammingMode(b, kFactoryNew);
             // With all checks off the write is the first telegram. It is confirmed negatively but
             // still reaches the device, so the run fails although the address has changed.
             b.confirmations->negative = true;
         },
         none, kNewAddress, {typeid(NegativeConfirmException), 8196, ""}, 1, {0x1201, kNewAddress}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        // The address-free test opens a connection to the new address. A negative confirmation of
        // it tells that no device is there, so the run goes on to the next step.
        bench.confirmations->negativeToFreeAddresses = true;
        // Added first, so its 0x1201 heads each list of addresses held afterwards. It is outside
        // programming mode, so no write may change it.
        auto bystander = bench.addDevice(0x1201);
        c.script(bench);
        IndividualAddressProgModeWrite write(bench.servicePort);
        IndividualAddressProgModeWrite_In inputs(write);
        inputs.setCheckIsAddressFree(c.checks.free);
        inputs.setCheckOnlyOneDeviceInProgMode(c.checks.onlyOne);
        inputs.setValidateWriting(c.checks.validate);
        inputs.setWaitTime(kWaitTime);
        write.setProperty("input.NewIndividualAddress", c.newAddress);

        const Outcome outcome = test::outcomeOf([&] { write.run(); });
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(write.getErrorCode(), c.outcome.code);
        EXPECT_FALSE(write.isRunning());
        // The bystander sees every broadcast.
        EXPECT_EQ(bystander->requests(kWrite), c.writes);
        Addresses held;
        for (const auto& device : bench.devices())
            held.push_back(device->getAddress());
        EXPECT_EQ(held, c.heldAfter);
        // Both codes come from a new address that is unusable: 0 is refused with 8197, and a text
        // that cannot be converted gives 8192. Either way nothing is sent, not even the connection
        // of the address-free test.
        if (c.outcome.code == 8197 || c.outcome.code == 8192)
        {
            EXPECT_TRUE(bench.port->bus.sent().empty());
        }
    }
}

TEST(IndividualAddressProgModeWriteTest, FullWriteInBusOrder)
{
    ServiceBench bench;
    bench.confirmations->negativeToFreeAddresses = true;
    auto device = addInProgrammingMode(bench, kFactoryNew);
    IndividualAddressProgModeWrite write(bench.servicePort);
    const auto started = Clock::now();
    write.run(kNewAddress, true, true, true, kWaitTime);
    // Two reads of 200 ms and the pause of 500 ms after the write make at least 900 ms.
    EXPECT_GE(Clock::now() - started, milliseconds(2 * kWaitTime + 500));
    EXPECT_EQ(device->getAddress(), kNewAddress);
    // The order matters: the address-free test and the first read come before the write, since a
    // used address or a second device has to stop it, and the last read validates what was
    // written.
    EXPECT_EQ(test::hexTexts(bench.sentRequests()),
              (std::vector<std::string>{
                  "11 00 BC 60 00 00 11 07 00 80", // T_Connect: nobody acknowledges it
                  kReadRequest,
                  "11 00 B0 E0 00 00 00 00 03 00 C0 11 07",
                  kReadRequest,
              }));
}

TEST(IndividualAddressProgModeWriteTest, AllChecksOffSendsTheWriteAndPauses)
{
    ServiceBench bench;
    auto device = addInProgrammingMode(bench, kFactoryNew);
    IndividualAddressProgModeWrite write(bench.servicePort);
    write.setSystemBroadcast(true);
    const auto started = Clock::now();
    write.run(kNewAddress, false, false, false, kWaitTime);
    // The wait time has no part here, as no read is sent. What remains is the pause after the
    // write, which is kept even though no validation follows.
    EXPECT_GE(Clock::now() - started, milliseconds(500));
    EXPECT_EQ(device->getAddress(), kNewAddress);
    EXPECT_EQ(test::hexTexts(bench.sentRequests()),
              std::vector<std::string>{"11 00 A0 E0 00 00 00 00 03 00 C0 11 07"});
}

TEST(IndividualAddressProgModeWriteTest, CancellationInEachWait)
{
    // Each row cancels in one wait and then expects the read and write counts reached there: 0 and
    // 0 in the address-free test, 1 and 0 in the check, 1 and 1 in the pause, 2 and 1 in the
    // validation. Where the wait time itself is cut short it is 1500 ms, well above the 400 ms
    // allowed.
    const struct
    {
        const char* what;
        /// Where the run waits, told from what the device at 15.15.255 has seen.
        std::function<bool(SimulatedApplicationDevice& device, SimulatedApplicationDevice& holder)> waiting;
        unsigned int waitTime;
        unsigned int reads; // A_IndividualAddress_Read seen
        unsigned int writes;
    } cases[] = {
        {"the address-free test's descriptor read",
         [](SimulatedApplicationDevice&, SimulatedApplicationDevice& h) {
             return h.requests(SimulatedApplicationDevice::DeviceDescriptorRead) == 1;
         },
         kWaitTime, 0, 0},
        {"the only-one check's wait",
         [](SimulatedApplicationDevice& d, SimulatedApplicationDevice&) { return d.requests(kRead) == 1; }, 1500, 1,
         0},
        {"the pause after the write",
         [](SimulatedApplicationDevice& d, SimulatedApplicationDevice&) { return d.requests(kWrite) == 1; }, kWaitTime,
         1, 1},
        {"the validation's wait",
         [](SimulatedApplicationDevice& d, SimulatedApplicationDevice&) { return d.requests(kRead) == 2; }, 1500, 2,
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto device = addInProgrammingMode(bench, kFactoryNew);
        // Behind the new address only in the first case: a device that never answers the descriptor read.
        auto holder = bench.addDevice(c.reads == 0 ? kNewAddress : 0x1201);
        Fault silent;
        silent.silent = true;
        // Silence towards the descriptor read keeps the address-free test waiting, which gives the
        // first row something to cancel.
        holder->setFault(SimulatedApplicationDevice::DeviceDescriptorRead, silent);
        bench.confirmations->negativeToFreeAddresses = true;
        IndividualAddressProgModeWrite write(bench.servicePort);
        Clock::time_point cancelled;
        std::thread canceller = cancelWhen(write, [&] { return c.waiting(*device, *holder); }, cancelled);
        const Outcome outcome = test::outcomeOf([&] { write.run(kNewAddress, true, true, true, c.waitTime); });
        const auto ended = Clock::now();
        canceller.join();
        // The margin is small for the pause row: cancelled after about 30 ms, the 500 ms pause
        // would run on for some 470 ms, beyond this limit.
        EXPECT_LT(ended - cancelled, milliseconds(400)) << "the wait goes on";
        expectOutcome(outcome, {typeid(OperationCancelledException), 8195, ""});
        EXPECT_EQ(write.getErrorCode(), 8195);
        EXPECT_EQ(device->requests(kRead), c.reads);
        EXPECT_EQ(device->requests(kWrite), c.writes);
    }
}

} // namespace individual_address_prog_mode_test
