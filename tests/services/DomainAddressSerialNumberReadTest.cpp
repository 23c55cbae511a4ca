/*
 * Asks by broadcast which device has a given serial number and checks the individual address,
 * domain address and serial number taken from the answer. Three devices with different domain
 * addresses listen; faults make them answer late, in another's place or with too short an answer.
 * Outputs are filled beforehand, so a row shows either what a success overwrites or that a failure
 * leaves them alone. Scripts have to run before the request, since they set the faults and
 * confirmations it meets.
 */
#include "BroadcastTesting.h"

#include "support/TelegramBytes.h"

#include "services/DomainAddressSerialNumberRead.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace domain_address_serial_number_read_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::DomainAddressSerialNumberRead;
constexpr unsigned int kTimeout = 300;
const Bytes kEarlier = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

void setDomainAddress(SimulatedApplicationDevice& device, const Bytes& domain)
{
    device.withState([&](State& state) { state.domainAddress = domain; });
}

} // namespace

TEST(DomainAddressSerialNumberReadTest, DefaultsAndViews)
{
    DomainAddressSerialNumberRead read;
    EXPECT_EQ(read.getServiceType(), "DomainAddressSerialNumberRead");
    EXPECT_TRUE(read.isSystemBroadcast());
    EXPECT_EQ(DomainAddressSerialNumberRead_In(read).getSerialNumber(), Bytes(6, 0));
    DomainAddressSerialNumberRead_Out out(read);
    EXPECT_EQ(out.getIndividualAddress(), 0);
    EXPECT_EQ(out.getDomainAddress(), Bytes(6, 0));
    EXPECT_EQ(out.getSerialNumber(), Bytes(6, 0));
    EXPECT_EQ(read.getProperty("output.IndividualAddress").type(), typeid(Poco::UInt16));

    out.setIndividualAddress(0x1234);
    out.setDomainAddress(kEarlier);
    out.setSerialNumber(UnknownSerialNumber);
    EXPECT_EQ(out.getIndividualAddress(), 0x1234);
    EXPECT_EQ(out.getDomainAddress(), kEarlier);
    EXPECT_EQ(out.getSerialNumber(), UnknownSerialNumber);
    // 4660 is 0x1234 in decimal: the view converts a decimal text to an address.
    read.setProperty("output.IndividualAddress", "4660");
    EXPECT_EQ(out.getIndividualAddress(), 0x1234);
}

TEST(DomainAddressSerialNumberReadTest, OutcomesAgainstTheDevices)
{
    using Devices = std::vector<std::shared_ptr<SimulatedApplicationDevice>>;
    // Makes a device answer a request for a serial number that is not its own.
    const auto answersAnything = faultWith([](Fault& f) { f.otherObject = true; });
    // A time-out and a negative confirmation share code 8196, so the exception type is what tells
    // them apart.
    const Outcome timeout{typeid(ResponseTimeoutException), 8196, ""};
    const struct
    {
        const char* what;
        Bytes serialNumber;
        std::function<void(ServiceBench&, Devices&)> script;
        std::uint16_t responder; // of a success
        Outcome outcome;
        bool sent;
    } cases[] = {
        {"the device of the serial number answers", {}, nullptr, 0x1102, {}, true},
        {"a late answer within the time-out", {},
         [](ServiceBench&, Devices& d) {
             d[1]->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(150); }));
         },
         0x1102, {}, true},
        {"an answer of another serial number is passed over", {},
         [&](ServiceBench&, Devices& d) {
             // The wrong answer comes at once and the right one 60 ms later, so the service must
             // go on listening after discarding the first.
             d[0]->setFault(kRead, answersAnything);
             d[1]->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(60); }));
         },
         0x1102, {}, true},
        {"only another serial number answers", UnknownSerialNumber,
         [&](ServiceBench&, Devices& d) { d[0]->setFault(kRead, answersAnything); }, 0, timeout, true},
        {"no device has the serial number", UnknownSerialNumber, nullptr, 0, timeout, true},
        {"the 2-octet domain address of powerline is not taken", {},
         [](ServiceBench&, Devices& d) {
             // The shortened answer is ignored and not reported as an error, so the row ends in a
             // time-out after the full 300 ms.
             d[1]->setFault(kRead, faultWith([](Fault& f) { f.truncate = 10; }));
         },
         0, timeout, true},
        {"negative confirmation, then the answer", {},
         [](ServiceBench& bench, Devices&) { bench.confirmations->negative = true; }, 0x1102, {}, true},
        {"negative confirmation and no answer", UnknownSerialNumber,
         [](ServiceBench& bench, Devices&) { bench.confirmations->negative = true; }, 0,
         {typeid(NegativeConfirmException), 8196, ""}, true},
        {"five octets", {0x00, 0x01, 0x00, 0x00, 0x11}, nullptr, 0,
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, false},
        {"seven octets", {0x00, 0x01, 0x00, 0x00, 0x11, 0x02, 0x00}, nullptr, 0,
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        Devices devices{bench.addDevice(0x1101), bench.addDevice(0x1102), bench.addDevice(0x1103)};
        // The addresses are built from 0xA1, 0xA2 and 0xA3, so an output made from 0xA2 can come
        // from devices[1] alone.
        for (std::size_t i = 0; i < devices.size(); ++i)
            setDomainAddress(*devices[i], domainAddress(static_cast<std::uint8_t>(0xA1 + i)));
        if (c.script)
            c.script(bench, devices);
        // An empty serial number in a row means that of devices[1], so the table cannot pass an
        // empty input to the service.
        const Bytes asked = c.serialNumber.empty() ? serialNumberOf(*devices[1]) : c.serialNumber;
        DomainAddressSerialNumberRead read(bench.servicePort);
        read.setTimeout(kTimeout);
        DomainAddressSerialNumberRead_Out out(read);
        out.setIndividualAddress(0x0F0F);
        out.setDomainAddress(kEarlier);
        out.setSerialNumber(kEarlier);

        const auto started = Clock::now();
        const Outcome outcome = outcomeOf([&] { read.run(asked); });
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(read.getErrorCode(), c.outcome.code);
        // A negative confirmation does not end the wait here: the answer may still come and then
        // counts as success. NegativeConfirmException is raised only once the 300 ms are over
        // without one, which is why both failures with 8196 have the same lower bound.
        if (c.outcome.code == 8196)
        {
            EXPECT_GE(Clock::now() - started, Milliseconds(kTimeout));
        }
        if (c.outcome.code == 0)
        {
            EXPECT_EQ(out.getIndividualAddress(), c.responder);
            EXPECT_EQ(out.getDomainAddress(), domainAddress(0xA2));
            EXPECT_EQ(out.getSerialNumber(), asked);
        }
        else
        {
            EXPECT_EQ(out.getIndividualAddress(), 0x0F0F);
            EXPECT_EQ(out.getDomainAddress(), kEarlier);
            EXPECT_EQ(out.getSerialNumber(), kEarlier);
        }
        const auto sent = bench.broadcastsSent();
        // A serial number of five or seven octets is refused before anything is sent. The
        // assertion also guards the access to sent[0].
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (c.sent)
        {
            EXPECT_EQ(hexText(sent[0]), "11 00 A0 E0 00 00 00 00 07 03 EC " + hexText(asked));
        }
        EXPECT_EQ(devices[2]->requests(kRead), c.sent ? 1u : 0u);
    }
}

TEST(DomainAddressSerialNumberReadTest, DefaultsAskForSixZeroOctets)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    device->withState([](State& state) {
        state.serialNumber = Bytes(6, 0);
        state.domainAddress = domainAddress(0x42);
    });
    // No argument is given to run(), so it uses the stored inputs. The device answers because its
    // serial number was set to the same six zero octets.
    DomainAddressSerialNumberRead read(bench.servicePort);
    read.setSystemBroadcast(false);
    ASSERT_EQ(outcomeOf([&] { read.run(); }).code, 0);
    EXPECT_EQ(DomainAddressSerialNumberRead_Out(read).getDomainAddress(), domainAddress(0x42));
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 E0 00 00 00 00 07 03 EC 00 00 00 00 00 00");
}

} // namespace domain_address_serial_number_read_test
