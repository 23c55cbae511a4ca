/*
 * Writes a domain address to the device with a given serial number and checks that this device
 * takes it while a second one keeps its own. The run sends the write first, pauses, and with
 * validation on asks for the address by the same serial number and compares the answer. The last
 * test calls that read-back step by itself to show which settings it takes from the write.
 */
#include "BroadcastTesting.h"

#include "support/TelegramBytes.h"

#include "services/DomainAddressSerialNumberRead.h"
#include "services/DomainAddressSerialNumberWrite.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace domain_address_serial_number_write_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::DomainAddressSerialNumberRead;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::DomainAddressSerialNumberWrite;
constexpr unsigned int kTimeout = 300;

} // namespace

TEST(DomainAddressSerialNumberWriteTest, DefaultsAndViews)
{
    DomainAddressSerialNumberWrite write;
    EXPECT_EQ(write.getServiceType(), "DomainAddressSerialNumberWrite");
    EXPECT_TRUE(write.isSystemBroadcast());
    DomainAddressSerialNumberWrite_In in(write);
    EXPECT_EQ(in.getSerialNumber(), Bytes(6, 0));
    EXPECT_EQ(in.getNewDomainAddress(), Bytes(6, 0));
    EXPECT_TRUE(in.getValidate());
    in.setSerialNumber(UnknownSerialNumber);
    in.setNewDomainAddress(NewDomainAddress);
    in.setValidate(false);
    EXPECT_EQ(in.getSerialNumber(), UnknownSerialNumber);
    EXPECT_EQ(in.getNewDomainAddress(), NewDomainAddress);
    EXPECT_FALSE(in.getValidate());
}

TEST(DomainAddressSerialNumberWriteTest, OutcomesAgainstTheDevices)
{
    using Device = SimulatedApplicationDevice;
    // The validation can fail in two ways: an answer with the old address gives 8204, no answer at
    // all gives 8196. Without validation neither can be noticed, so a write to an unknown serial
    // number counts as success. Both lengths are checked before sending, the serial number ahead
    // of the domain address.
    const struct
    {
        const char* what;
        Bytes serialNumber; // empty: the device's
        Bytes newDomainAddress;
        bool validate;
        std::function<void(ServiceBench&, Device& target, Device& other)> script;
        Outcome outcome;
        std::vector<std::uint16_t> telegrams;
        Bytes domainOfTarget; // afterwards
    } cases[] = {
        {"written and read back", {}, NewDomainAddress, true, nullptr, {}, {kWrite, kRead}, NewDomainAddress},
        {"read-back passes over another device's answer", {}, NewDomainAddress, true,
         [](ServiceBench&, Device& target, Device& other) {
             // This device answers at once with an answer that must not be compared, as its
             // address is still the old one; the target's follows 60 ms later, within the 300 ms.
             other.setFault(kRead, faultWith([](Fault& f) { f.otherObject = true; }));
             target.setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(60); }));
         },
         {}, {kWrite, kRead}, NewDomainAddress},
        {"the device keeps its domain address", {}, NewDomainAddress, true,
         [](ServiceBench&, Device& target, Device&) {
             // The target ignores the write but still answers the read, so the old address comes
             // back.
             target.setFault(kWrite, faultWith([](Fault& f) { f.silent = true; }));
         },
         {typeid(WriteDomainAddrFailedException), 8204, ""}, {kWrite, kRead}, OldDomainAddress},
        {"no device answers the read-back", UnknownSerialNumber, NewDomainAddress, true, nullptr,
         {typeid(ResponseTimeoutException), 8196, ""}, {kWrite, kRead}, OldDomainAddress},
        {"without read-back, nobody listens", UnknownSerialNumber, NewDomainAddress, false, nullptr, {}, {kWrite}, OldDomainAddress},
        {"without read-back", {}, NewDomainAddress, false, nullptr, {}, {kWrite}, NewDomainAddress},
        {"both inputs of the wrong length: the serial number first", {0x01}, {0x02}, true, nullptr,
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, {}, OldDomainAddress},
        {"a domain address of two octets", {}, {0x12, 0x34}, true, nullptr,
         {typeid(InvalidInputParameterException), 8197, "input.NewDomainAddress"}, {}, OldDomainAddress},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto other = bench.addDevice(0x1101);
        auto target = bench.addDevice(0x1102);
        // Both devices start from the same known address, so a device that took the write stands
        // out from one that did not.
        for (auto& device : {other, target})
            device->withState([](State& state) { state.domainAddress = OldDomainAddress; });
        if (c.script)
            c.script(bench, *target, *other);
        // An empty entry means the serial number of the target; {0x01} is passed on as it is and
        // fails.
        const Bytes serialNumber = c.serialNumber.empty() ? serialNumberOf(*target) : c.serialNumber;
        DomainAddressSerialNumberWrite write(bench.servicePort);
        write.setTimeout(kTimeout);

        const auto started = Clock::now();
        const Outcome outcome = outcomeOf([&] { write.run(serialNumber, c.newDomainAddress, c.validate); });
        const auto elapsed = Clock::now() - started;
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(write.getErrorCode(), c.outcome.code);
        ASSERT_TRUE(bench.port->bus.waitIdle(c.telegrams.size()));
        const auto sent = bench.broadcastsSent();
        EXPECT_EQ(apcisOf(sent), c.telegrams);
        if (!sent.empty())
        {
            EXPECT_EQ(hexText(sent[0]),
                      "11 00 A0 E0 00 00 00 00 0D 03 EE " + hexText(concat({serialNumber, c.newDomainAddress})));
        }
        // The pause follows each write that was sent, even when no read-back comes after it.
        if (!c.telegrams.empty())
        {
            EXPECT_GE(elapsed, WritePause);
        }
        EXPECT_EQ(domainAddressOf(*target), c.domainOfTarget);
        // The other device hears the broadcast too, but its serial number does not match.
        EXPECT_EQ(domainAddressOf(*other), OldDomainAddress);
    }
}

TEST(DomainAddressSerialNumberWriteTest, ReadBackIsMadeFromTheWrite)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    DomainAddressSerialNumberWrite write(bench.servicePort);
    write.setSystemBroadcast(false);
    write.setTimeout(kTimeout);
    // Nothing passes the serial number through run() in this test, so it is set in the inputs for
    // both the separate read and readDomainAddress().
    DomainAddressSerialNumberWrite_In(write).setSerialNumber(serialNumberOf(*device));

    DomainAddressSerialNumberRead read(write);
    EXPECT_FALSE(read.isSystemBroadcast());
    EXPECT_EQ(read.getTimeout(), kTimeout);
    EXPECT_EQ(DomainAddressSerialNumberRead_In(read).getSerialNumber(), serialNumberOf(*device));

    // The list starts empty, so the six zero octets come from the answer of the device, which has
    // not been written. readDomainAddress() sends one read and no write.
    std::vector<std::uint8_t> address;
    write.readDomainAddress(address);
    EXPECT_EQ(address, Bytes(6, 0));
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 E0 00 00 00 00 07 03 EC " + hexText(serialNumberOf(*device)));
}

} // namespace domain_address_serial_number_write_test
