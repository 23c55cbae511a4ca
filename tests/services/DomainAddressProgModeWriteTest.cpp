/*
 * Runs the service that gives a new domain address to a device in programming mode against two
 * simulated devices, and checks its error code, telegrams, timing and the address left in the
 * device. A run goes through an optional read that looks for devices in programming mode, the
 * write, a pause and an optional read-back; a table switches the two reads on and off. Further
 * tests show that both reads inherit the write's settings and that a cancel cuts the pause short.
 * Faults and confirmations have to be set on the bench before the run starts.
 */
#include "BroadcastTesting.h"

#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/TelegramBytes.h"

#include "services/DomainAddressProgModeRead.h"
#include "services/DomainAddressProgModeWrite.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace domain_address_prog_mode_write_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::DomainAddressRead;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::DomainAddressWrite;
constexpr unsigned int kWait = 150;

/// A device that does not take the domain address written to it.
void ignoresWrites(SimulatedApplicationDevice& device)
{
    // Being silent towards the write means the device keeps its old address. The service gets no
    // sign of this from the write itself, so just the read-back can reveal it.
    device.setFault(kWrite, faultWith([](Fault& f) { f.silent = true; }));
}

} // namespace

TEST(DomainAddressProgModeWriteTest, DefaultsAndViews)
{
    DomainAddressProgModeWrite write;
    EXPECT_EQ(write.getServiceType(), "DomainAddressProgModeWrite");
    EXPECT_TRUE(write.isSystemBroadcast());
    DomainAddressProgModeWrite_In in(write);
    EXPECT_EQ(in.getNewDomainAddress(), Bytes(6, 0));
    EXPECT_TRUE(in.getCheckOnlyOneDeviceInProgMode());
    EXPECT_TRUE(in.getValidateWriting());
    EXPECT_EQ(in.getWaitTime(), 500u);
    EXPECT_EQ(write.getProperty("input.WaitTime").type(), typeid(Poco::UInt32));

    in.setNewDomainAddress(NewDomainAddress);
    in.setCheckOnlyOneDeviceInProgMode(false);
    in.setValidateWriting(false);
    in.setWaitTime(20);
    EXPECT_EQ(in.getNewDomainAddress(), NewDomainAddress);
    EXPECT_FALSE(in.getCheckOnlyOneDeviceInProgMode());
    EXPECT_FALSE(in.getValidateWriting());
    EXPECT_EQ(in.getWaitTime(), 20u);
    write.setProperty("input.NewDomainAddress", std::string("00FA12345677"));
    EXPECT_THROW(in.getNewDomainAddress(), Poco::BadCastException);
}

TEST(DomainAddressProgModeWriteTest, OutcomesAgainstTheDevices)
{
    using Script = std::function<void(ServiceBench&, SimulatedApplicationDevice&, SimulatedApplicationDevice&)>;
    const Script one = [](ServiceBench&, SimulatedApplicationDevice& a, SimulatedApplicationDevice&) {
        inProgrammingMode(a, OldDomainAddress);
    };
    const Script two = [](ServiceBench&, SimulatedApplicationDevice& a, SimulatedApplicationDevice& b) {
        inProgrammingMode(a, OldDomainAddress);
        inProgrammingMode(b, OldDomainAddress);
    };
    const Outcome invalid{typeid(InvalidInputParameterException), 8197, "input.NewDomainAddress"};
    // The expected telegrams follow from the two flags: check puts a kRead ahead of kWrite and
    // validate puts one after it, so both on give {kRead, kWrite, kRead} and both off give
    // {kWrite}. A failure cuts the list where the run stopped, and a domain address of the wrong
    // length leaves it empty.
    const struct
    {
        const char* what;
        Bytes newDomainAddress;
        bool check;
        bool validate;
        Script script;
        Outcome outcome;
        std::vector<std::uint16_t> telegrams;
        Bytes domainOfA; // afterwards
    } cases[] = {
        {"two octets", {0x12, 0x34}, true, true, one, invalid, {}, OldDomainAddress},
        {"seven octets", concat({NewDomainAddress, {0x00}}), false, false, one, invalid, {}, OldDomainAddress},
        {"an empty domain address", {}, false, false, one, invalid, {}, OldDomainAddress},
        {"checks and read-back", NewDomainAddress, true, true, one, {}, {kRead, kWrite, kRead}, NewDomainAddress},
        {"six zero octets, the default", Bytes(6, 0), true, true, one, {}, {kRead, kWrite, kRead}, Bytes(6, 0)},
        {"no device in programming mode", NewDomainAddress, true, true, nullptr,
         {typeid(NoDeviceInProgModeException), 8201, ""}, {kRead}, Bytes(6, 0)},
        {"two devices in programming mode", NewDomainAddress, true, true, two,
         {typeid(MoreDevicesInProgModeException), 8202, ""}, {kRead}, OldDomainAddress},
        {"both checks off", NewDomainAddress, false, false, one, {}, {kWrite}, NewDomainAddress},
        {"both checks off and nobody listens", NewDomainAddress, false, false, nullptr, {}, {kWrite}, Bytes(6, 0)},
        {"the device keeps its address", NewDomainAddress, true, true,
         [&](ServiceBench& bench, SimulatedApplicationDevice& a, SimulatedApplicationDevice& b) {
             one(bench, a, b);
             ignoresWrites(a);
         },
         {typeid(WriteDomainAddrFailedException), 8204, ""}, {kRead, kWrite, kRead}, OldDomainAddress},
        {"read-back: two devices, one reports the new address", NewDomainAddress, false, true,
         [&](ServiceBench& bench, SimulatedApplicationDevice& a, SimulatedApplicationDevice& b) {
             two(bench, a, b);
             // Device a now reports the new address and b the old one. Since this row expects
             // success, the read-back needs one matching answer, not agreement among all that
             // answer.
             ignoresWrites(b);
         },
         {}, {kWrite, kRead}, NewDomainAddress},
        {"read-back: nobody answers", NewDomainAddress, false, true, nullptr,
         {typeid(WriteDomainAddrFailedException), 8204, ""}, {kWrite, kRead}, Bytes(6, 0)},
        {"negative confirmation of the first read", NewDomainAddress, true, true,
         [&](ServiceBench& bench, SimulatedApplicationDevice& a, SimulatedApplicationDevice& b) {
             one(bench, a, b);
             // With the check on, the first telegram is its read, so the run ends with 8196 there
             // and the write is not sent.
             bench.confirmations->negative = true;
         },
         {typeid(NegativeConfirmException), 8196, ""}, {kRead}, OldDomainAddress},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto a = bench.addDevice(0x1101);
        auto b = bench.addDevice(0x1102);
        // Rows with a null script leave both devices outside programming mode and with six zero
        // octets as domain address, which is why those rows expect Bytes(6, 0) in a.
        if (c.script)
            c.script(bench, *a, *b);
        DomainAddressProgModeWrite write(bench.servicePort);

        const auto started = Clock::now();
        const Outcome outcome = outcomeOf([&] { write.run(c.newDomainAddress, c.check, c.validate, kWait); });
        const auto elapsed = Clock::now() - started;
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(write.getErrorCode(), c.outcome.code);
        EXPECT_FALSE(write.isRunning());
        // Comparing the recording and the state of a before the bus is idle could read either too
        // early.
        ASSERT_TRUE(bench.port->bus.waitIdle(c.telegrams.size()));
        const auto sent = bench.broadcastsSent();
        EXPECT_EQ(apcisOf(sent), c.telegrams);
        EXPECT_EQ(domainAddressOf(*a), c.domainOfA);
        // A full run has a known least duration: with both flags on it is WritePause plus 2 * 150
        // ms. Failed runs may stop before the write and its pause.
        if (c.outcome.code == 0)
        {
            const auto reads = static_cast<int>(c.check) + static_cast<int>(c.validate);
            EXPECT_GE(elapsed, WritePause + reads * Milliseconds(kWait));
        }
        for (const auto& cemi : sent)
        {
            if (apcisOf({cemi}) == std::vector<std::uint16_t>{kWrite})
            {
                EXPECT_EQ(hexText(cemi), "11 00 A0 E0 00 00 00 00 07 03 E0 " + hexText(c.newDomainAddress));
            }
        }
    }
}

TEST(DomainAddressProgModeWriteTest, ReadsAreMadeFromTheWrite)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    inProgrammingMode(*device, OldDomainAddress);
    DomainAddressProgModeWrite write(bench.servicePort);
    // Both settings differ from the defaults, so they can be recognised in the bytes below: A0
    // becomes B0 without system broadcast, and E0 becomes B0 with a hop count of 3.
    write.setSystemBroadcast(false);
    write.setHopCount(3);

    // The reads take the write's inputs: ordinary broadcasts with its hop count.
    ASSERT_EQ(outcomeOf([&] { write.run(NewDomainAddress, true, true, kWait); }).code, 0);
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 B0 00 00 00 00 01 03 E1");
    EXPECT_EQ(hexText(sent[1]), "11 00 B0 B0 00 00 00 00 07 03 E0 " + hexText(NewDomainAddress));
    EXPECT_EQ(hexText(sent[2]), hexText(sent[0]));

    // A read built from the write also takes over its wait time. The 150 was given to run() and
    // not set through the view, so run() must have stored its arguments in the write's inputs.
    DomainAddressProgModeRead read(write);
    EXPECT_FALSE(read.isSystemBroadcast());
    EXPECT_EQ(DomainAddressProgModeRead_In(read).getWaitTime(), kWait);
}

TEST(DomainAddressProgModeWriteTest, CancellationEndsThePauseAfterTheWrite)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    inProgrammingMode(*device, OldDomainAddress);
    DomainAddressProgModeWrite write(bench.servicePort);

    std::thread canceller([&] {
        eventually([&] { return device->requests(kWrite) == 1; });
        std::this_thread::sleep_for(Milliseconds(50));
        write.cancel();
    });
    const auto started = Clock::now();
    // With the check off the write is the first telegram, and with validation on a read-back would
    // follow the pause. A run that ignored the cancel would therefore be noticed by the kRead
    // count.
    const Outcome outcome = outcomeOf([&] { write.run(NewDomainAddress, false, true, kWait); });
    canceller.join();
    EXPECT_LT(Clock::now() - started, Milliseconds(2500));
    EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
    EXPECT_EQ(write.getErrorCode(), 8195);
    EXPECT_EQ(device->requests(kRead), 0u) << "no read-back";
}

} // namespace domain_address_prog_mode_write_test
