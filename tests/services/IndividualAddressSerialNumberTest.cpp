/*
 * Runs the read and the write of an individual address by serial number against simulated devices
 * on a ServiceBench, and compares outcomes, properties and bus telegrams. Both case tables build a
 * new bench per row, so a fault or changed address from one row can't reach the next. A row may
 * script faults first, then sets the input properties and calls run(), whose exception becomes an
 * Outcome to compare. The cancellation tests need a second thread, which waits until the device
 * has seen the request before it calls cancel().
 */
#include "BroadcastTesting.h"

#include "support/Eventually.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "services/IndividualAddressSerialNumberRead.h"
#include "services/IndividualAddressSerialNumberWrite.h"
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
using test::Bytes;
using test::expectOutcome;
using test::Outcome;
using test::ServiceBench;
using test::SimulatedApplicationDevice;
using test::Clock;
using test::Fault;
using std::chrono::milliseconds;

namespace individual_address_serial_number_test {

namespace {

constexpr std::uint16_t kDevice = 0x1105;
constexpr std::uint16_t kOther = 0x1106;
constexpr std::uint16_t kNewAddress = 0x1107;
constexpr std::uint16_t kReadApci = SimulatedApplicationDevice::IndividualAddressSerialNumberRead;
constexpr std::uint16_t kWriteApci = SimulatedApplicationDevice::IndividualAddressSerialNumberWrite;
// What the device model holds for its address.
const Bytes kSerial{0x00, 0x01, 0x00, 0x00, 0x11, 0x05};
// Matches the device at kOther: as in kSerial, the last two bytes equal the address, here 0x1106.
// The write tests add no device at kOther, so there it is a serial number that nobody has.
const Bytes kOtherSerial{0x00, 0x01, 0x00, 0x00, 0x11, 0x06};
// Put into the outputs before each run of the read table, so that a failed run can be seen to
// leave them as they were. No device on the bench has this serial number or the address below.
const Bytes kEarlierSerial{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
constexpr std::uint16_t kEarlierAddress = 0x0F0F;

// The telegram of a successful read: L_Data.req without additional info, source and destination 0,
// length 7, then 03 DC and the six bytes of kSerial. The length counts what follows the 03, so DC
// plus six bytes gives 7. One literal serves all success rows because they all ask for kSerial.
const std::string kReadRequest = "11 00 B0 E0 00 00 00 00 07 03 DC 00 01 00 00 11 05";

} // namespace

// Read

TEST(IndividualAddressSerialNumberReadTest, DefaultsAndViews)
{
    IndividualAddressSerialNumberRead read;
    EXPECT_EQ(read.getServiceType(), "IndividualAddressSerialNumberRead");
    EXPECT_EQ(IndividualAddressSerialNumberRead_In(read).getSerialNumber(), Bytes(6, 0));
    IndividualAddressSerialNumberRead_Out outputs(read);
    EXPECT_EQ(outputs.getIndividualAddress(), 0);
    EXPECT_EQ(outputs.getSerialNumber(), Bytes(6, 0));
    IndividualAddressSerialNumberRead_In(read).setSerialNumber(kSerial);
    EXPECT_EQ(read.getProperty("input.SerialNumber").extract<Bytes>(), kSerial);
    outputs.setIndividualAddress(0x1203);
    outputs.setSerialNumber(kOtherSerial);
    EXPECT_EQ(read.getProperty("output.IndividualAddress").extract<Poco::UInt16>(), 0x1203);
    EXPECT_EQ(outputs.getSerialNumber(), kOtherSerial);
    // The getter converts a decimal text: 4611 is 0x1203.
    read.setProperty("output.IndividualAddress", "4611");
    EXPECT_EQ(outputs.getIndividualAddress(), 0x1203);
    read.setProperty("output.SerialNumber", "00 01");
    // No such conversion exists for a byte list: setProperty takes the text, and the typed getter
    // throws when it is read.
    EXPECT_THROW(outputs.getSerialNumber(), Poco::BadCastException);
}

// An empty Outcome in a row stands for success with code 0. Both devices are on the bench in every
// row, so an answer has to be matched by serial number and not just by being the first to arrive.
TEST(IndividualAddressSerialNumberReadTest, OutcomesThroughTheKernel)
{
    const struct
    {
        const char* what;
        // Runs after the devices are added and before the read starts; nullptr leaves them without
        // faults.
        std::function<void(ServiceBench&, SimulatedApplicationDevice& device, SimulatedApplicationDevice& other)>
            script;
        // A Var, so that a row can also pass the wrong type: the text 000100001105 has the right
        // digits and is still refused.
        Poco::Dynamic::Var serialNumber;
        Outcome outcome;
        // False where the input is refused before anything goes out on the bus.
        bool sent;
    } cases[] = {
        {"the device asked answers", nullptr, kSerial, {}, true},
        {"another device's answer first is passed over",
         [](ServiceBench&, SimulatedApplicationDevice& d, SimulatedApplicationDevice& o) {
             o.setFault(kReadApci, test::faultWith([](Fault& f) { f.otherObject = true; }));
             // With 100 ms of delay the other device's answer comes first, while the right one
             // still falls within the 300 ms timeout. The read must go on waiting after the first
             // answer.
             d.setFault(kReadApci, test::faultWith([](Fault& f) { f.delay = milliseconds(100); }));
         },
         kSerial, {}, true},
        {"only another device answers",
         [](ServiceBench&, SimulatedApplicationDevice& d, SimulatedApplicationDevice& o) {
             o.setFault(kReadApci, test::faultWith([](Fault& f) { f.otherObject = true; }));
             // The foreign answer neither ends the wait nor supplies an address, so the run ends
             // in a timeout.
             d.setFault(kReadApci, test::faultWith([](Fault& f) { f.silent = true; }));
         },
         kSerial, {typeid(ResponseTimeoutException), 8196, ""}, true},
        {"nobody has the serial number", nullptr, Bytes{0x00, 0x01, 0x00, 0x00, 0x22, 0x22},
         {typeid(ResponseTimeoutException), 8196, ""}, true},
        {"negative confirmation, then the answer",
         [](ServiceBench& b, SimulatedApplicationDevice&, SimulatedApplicationDevice&) {
             // A negative confirmation does not fail the read at once; an answer that still
             // arrives makes it a success.
             b.confirmations->negative = true;
         },
         kSerial, {}, true},
        {"negative confirmation and no answer",
         [](ServiceBench& b, SimulatedApplicationDevice& d, SimulatedApplicationDevice&) {
             b.confirmations->negative = true;
             // With no answer, the negative confirmation becomes the reported error. It shares
             // code 8196 with the plain timeout, so callers have to tell the two apart by
             // exception type.
             d.setFault(kReadApci, test::faultWith([](Fault& f) { f.silent = true; }));
         },
         kSerial, {typeid(NegativeConfirmException), 8196, ""}, true},
        {"five bytes", nullptr, Bytes(kSerial.begin(), kSerial.end() - 1),
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, false},
        {"seven bytes", nullptr, test::concat({kSerial, {0x00}}),
         {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"}, false},
        {"no byte list", nullptr, "000100001105", {typeid(InvalidInputParameterException), 8197, "input.SerialNumber"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto device = bench.addDevice(kDevice);
        auto other = bench.addDevice(kOther);
        if (c.script)
            c.script(bench, *device, *other);
        IndividualAddressSerialNumberRead read(bench.servicePort);
        read.setTimeout(300);
        read.setProperty("input.SerialNumber", c.serialNumber);
        IndividualAddressSerialNumberRead_Out outputs(read);
        outputs.setIndividualAddress(kEarlierAddress);
        outputs.setSerialNumber(kEarlierSerial);

        const Outcome outcome = test::outcomeOf([&] { read.run(); });
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(read.getErrorCode(), c.outcome.code);
        // Both outputs change together or not at all: kDevice and kSerial after a success, the
        // earlier values after a failure.
        EXPECT_EQ(outputs.getIndividualAddress(), c.outcome.code == 0 ? kDevice : kEarlierAddress);
        EXPECT_EQ(outputs.getSerialNumber(), c.outcome.code == 0 ? kSerial : kEarlierSerial);
        EXPECT_EQ(bench.port->bus.sent().empty(), !c.sent);
        if (c.outcome.code == 0)
        {
            // Exactly one request: the read is not repeated, even after a negative confirmation.
            EXPECT_EQ(test::hexTexts(bench.sentRequests()), std::vector<std::string>{kReadRequest});
        }
    }
}

// The timeout is 5000 ms and the limit 2500 ms, so a run that ignored the cancel would miss the
// limit and end with a different exception.
TEST(IndividualAddressSerialNumberReadTest, CancellationEndsTheWait)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    device->setFault(kReadApci, test::faultWith([](Fault& f) { f.silent = true; }));
    IndividualAddressSerialNumberRead read(bench.servicePort);
    read.setTimeout(5000);
    std::thread canceller([&] {
        // The request at the device shows that run() has sent it; the further 30 ms give it time
        // to reach the wait for the answer.
        test::eventually([&] { return device->requests(kReadApci) == 1; });
        std::this_thread::sleep_for(milliseconds(30));
        read.cancel();
    });
    const auto started = Clock::now();
    const Outcome outcome = test::outcomeOf([&] { read.run(kSerial); });
    // Joined before the checks because the thread holds this test's locals by reference, and
    // destroying a joinable std::thread terminates the process.
    canceller.join();
    EXPECT_LT(Clock::now() - started, milliseconds(2500));
    expectOutcome(outcome, {typeid(OperationCancelledException), 8195, ""});
}

// Write

TEST(IndividualAddressSerialNumberWriteTest, DefaultsAndViews)
{
    IndividualAddressSerialNumberWrite write;
    IndividualAddressSerialNumberWrite_In inputs(write);
    EXPECT_EQ(write.getServiceType(), "IndividualAddressSerialNumberWrite");
    EXPECT_EQ(inputs.getSerialNumber(), Bytes(6, 0));
    // This default is 1.1.1, which is not 0 and so passes the address check that run() makes.
    EXPECT_EQ(inputs.getNewIndividualAddress(), 0x1101);
    EXPECT_TRUE(inputs.getValidate());
    inputs.setSerialNumber(kSerial);
    inputs.setNewIndividualAddress(0x1203);
    inputs.setValidate(false);
    EXPECT_EQ(write.getProperty("input.SerialNumber").extract<Bytes>(), kSerial);
    EXPECT_EQ(write.getProperty("input.NewIndividualAddress").extract<Poco::UInt16>(), 0x1203);
    EXPECT_FALSE(write.getProperty("input.Validate").extract<bool>());
    // The text form is area, line and device: 1 and 2 fill the two upper half-bytes and 4 the low
    // byte, giving 0x1204.
    write.setProperty("input.NewIndividualAddress", "1.2.4");
    EXPECT_EQ(inputs.getNewIndividualAddress(), 0x1204);
}

// Without the check, the service sends the write and reports success even if no device took it.
// With the check, it reads the address back by the same serial number and fails if nobody answers
// or the answer shows a different address.
TEST(IndividualAddressSerialNumberWriteTest, OutcomesThroughTheKernel)
{
    const Outcome serialNumberInvalid{typeid(InvalidInputParameterException), 8197, "input.SerialNumber"};
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&, SimulatedApplicationDevice& device)> script;
        Poco::Dynamic::Var serialNumber;
        Poco::Dynamic::Var newAddress;
        bool validate;
        Outcome outcome;
        // Separates a real change from a mere success: the unchecked write to an unknown serial
        // number succeeds, yet the device stays at 0x1105.
        std::uint16_t addressAfter;
        // Requests sent: 0 for refused input, 1 for the write alone, 2 with the read-back.
        std::size_t telegrams;
    } cases[] = {
        {"without the check", nullptr, kSerial, kNewAddress, false, {}, kNewAddress, 1},
        {"without the check, nobody has the serial number", nullptr, kOtherSerial, kNewAddress, false, {}, kDevice, 1},
        {"with the check", nullptr, kSerial, kNewAddress, true, {}, kNewAddress, 2},
        {"with the check, nobody has the serial number", nullptr, kOtherSerial, kNewAddress, true,
         {typeid(ResponseTimeoutException), 8196, ""}, kDevice, 2},
        {"with the check, the device keeps its address",
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             // The device ignores the write but still answers the read-back with 0x1105. That
             // differs from 0x1107, hence WriteIndAddrFailedException and not a timeout.
             d.setFault(kWriteApci, test::faultWith([](Fault& f) { f.silent = true; }));
         },
         kSerial, kNewAddress, true, {typeid(WriteIndAddrFailedException), 8203, ""}, kDevice, 2},
        {"an address text", nullptr, kSerial, "1.1.9", true, {}, 0x1109, 2},
        {"five bytes", nullptr, Bytes(kSerial.begin(), kSerial.end() - 1), kNewAddress, true, serialNumberInvalid,
         kDevice, 0},
        {"seven bytes", nullptr, test::concat({kSerial, {0x00}}), kNewAddress, true, serialNumberInvalid, kDevice, 0},
        {"the serial number is checked before the address", nullptr, Bytes(5, 0), 0, true, serialNumberInvalid,
         kDevice, 0},
        {"address 0", nullptr, kSerial, 0, true,
         {typeid(InvalidInputParameterException), 8197, "input.NewIndividualAddress"}, kDevice, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto device = bench.addDevice(kDevice);
        if (c.script)
            c.script(bench, *device);
        IndividualAddressSerialNumberWrite write(bench.servicePort);
        write.setTimeout(300);
        write.setProperty("input.SerialNumber", c.serialNumber);
        write.setProperty("input.NewIndividualAddress", c.newAddress);
        IndividualAddressSerialNumberWrite_In(write).setValidate(c.validate);

        const auto started = Clock::now();
        const Outcome outcome = test::outcomeOf([&] { write.run(); });
        expectOutcome(outcome, c.outcome);
        EXPECT_EQ(write.getErrorCode(), c.outcome.code);
        EXPECT_EQ(device->getAddress(), c.addressAfter);
        EXPECT_EQ(bench.sentRequests().size(), c.telegrams);
        if (c.telegrams != 0)
        {
            // The pause follows the write with or without a read-back, so it applies to the rows
            // with one telegram too. At 500 ms it is longer than the 300 ms timeout set above and
            // can't be explained by that alone.
            EXPECT_GE(Clock::now() - started, milliseconds(500)) << "the pause after the write";
        }
    }
}

// System broadcast turns the first control byte from B0, as in kReadRequest, into A0, and the
// read-back inherits the setting. In the write, length 0D is 13: DE, six bytes of serial number,
// two of the new address 0x1107 and four zero bytes.
TEST(IndividualAddressSerialNumberWriteTest, TheWriteOnTheBusThenTheReadBack)
{
    ServiceBench bench;
    bench.addDevice(kDevice);
    IndividualAddressSerialNumberWrite write(bench.servicePort);
    write.setSystemBroadcast(true);
    write.run(kSerial, kNewAddress, true);
    EXPECT_EQ(test::hexTexts(bench.sentRequests()),
              (std::vector<std::string>{
                  "11 00 A0 E0 00 00 00 00 0D 03 DE 00 01 00 00 11 05 11 07 00 00 00 00",
                  "11 00 A0 E0 00 00 00 00 07 03 DC 00 01 00 00 11 05",
              }));
}

// Once the device has counted the write, the service still has its pause of at least 500 ms ahead,
// so the cancel lands there.
TEST(IndividualAddressSerialNumberWriteTest, CancellationDuringThePause)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    IndividualAddressSerialNumberWrite write(bench.servicePort);
    std::thread canceller([&] {
        test::eventually([&] { return device->requests(kWriteApci) == 1; });
        write.cancel();
    });
    const Outcome outcome = test::outcomeOf([&] { write.run(kSerial, kNewAddress, true); });
    canceller.join();
    expectOutcome(outcome, {typeid(OperationCancelledException), 8195, ""});
    // The write has already reached the device, so cancelling can only keep the read-back from
    // being sent.
    EXPECT_EQ(device->requests(kReadApci), 0u) << "no read-back after the cancel";
}

} // namespace individual_address_serial_number_test
