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

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::DomainAddressSerialNumberRead;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::DomainAddressSerialNumberWrite;
constexpr unsigned int kTimeout = 300;
constexpr auto kPause = Milliseconds(500);
const Bytes kNew = domainAddress(0x77);
const Bytes kOld = domainAddress(0x11);
const Bytes kUnknown = {0x00, 0x01, 0x00, 0x00, 0x99, 0x99};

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
    in.setSerialNumber(kUnknown);
    in.setNewDomainAddress(kNew);
    in.setValidate(false);
    EXPECT_EQ(in.getSerialNumber(), kUnknown);
    EXPECT_EQ(in.getNewDomainAddress(), kNew);
    EXPECT_FALSE(in.getValidate());
}

TEST(DomainAddressSerialNumberWriteTest, OutcomesAgainstTheDevices)
{
    using Device = SimulatedApplicationDevice;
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
        {"written and read back", {}, kNew, true, nullptr, {}, {kWrite, kRead}, kNew},
        {"read-back passes over another device's answer", {}, kNew, true,
         [](ServiceBench&, Device& target, Device& other) {
             other.setFault(kRead, faultWith([](Fault& f) { f.otherObject = true; }));
             target.setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(60); }));
         },
         {}, {kWrite, kRead}, kNew},
        {"the device keeps its domain address", {}, kNew, true,
         [](ServiceBench&, Device& target, Device&) {
             target.setFault(kWrite, faultWith([](Fault& f) { f.silent = true; }));
         },
         {typeid(WriteDomainAddrFailedException), 8204, ""}, {kWrite, kRead}, kOld},
        {"no device answers the read-back", kUnknown, kNew, true, nullptr,
         {typeid(ResponseTimeoutException), 8196, ""}, {kWrite, kRead}, kOld},
        {"without read-back, nobody listens", kUnknown, kNew, false, nullptr, {}, {kWrite}, kOld},
        {"without read-back", {}, kNew, false, nullptr, {}, {kWrite}, kNew},
        {"both inputs of the wrong length: the serial number first", {0x01}, {0x02}, true, nullptr,
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, {}, kOld},
        {"a domain address of two octets", {}, {0x12, 0x34}, true, nullptr,
         {typeid(InvalidInputParameterException), 8197, "input.NewDomainAddress"}, {}, kOld},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto other = bench.addDevice(0x1101);
        auto target = bench.addDevice(0x1102);
        for (auto& device : {other, target})
            device->withState([](Device::State& state) { state.domainAddress = kOld; });
        if (c.script)
            c.script(bench, *target, *other);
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
        if (!c.telegrams.empty())
        {
            EXPECT_GE(elapsed, kPause);
        }
        EXPECT_EQ(domainAddressOf(*target), c.domainOfTarget);
        EXPECT_EQ(domainAddressOf(*other), kOld);
    }
}

TEST(DomainAddressSerialNumberWriteTest, ReadBackIsMadeFromTheWrite)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    DomainAddressSerialNumberWrite write(bench.servicePort);
    write.setSystemBroadcast(false);
    write.setTimeout(kTimeout);
    DomainAddressSerialNumberWrite_In(write).setSerialNumber(serialNumberOf(*device));

    DomainAddressSerialNumberRead read(write);
    EXPECT_FALSE(read.isSystemBroadcast());
    EXPECT_EQ(read.getTimeout(), kTimeout);
    EXPECT_EQ(DomainAddressSerialNumberRead_In(read).getSerialNumber(), serialNumberOf(*device));

    std::vector<std::uint8_t> address;
    write.readDomainAddress(address);
    EXPECT_EQ(address, Bytes(6, 0));
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 E0 00 00 00 00 07 03 EC " + hexText(serialNumberOf(*device)));
}
