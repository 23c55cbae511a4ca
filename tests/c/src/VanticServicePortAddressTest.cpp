/*
 * Runs the addressing calls of the service port's C interface against a simulated bus and checks
 * their status codes, their output parameters and the frames they send. The fixture opens an
 * access port on a mock port, creates a service port on it and attaches two simulated devices,
 * whose state and faults each test sets before it calls. Outputs are filled with a known pattern
 * beforehand, so a failed call can be shown to leave them alone. Answers and confirmations travel
 * over the bus model, so a test that looks at the device after a call that expects no answer first
 * waits for the bus to be idle.
 */
#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/SimulatedApplicationDevice.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tarvo::test;
using Device = SimulatedApplicationDevice;

namespace {

constexpr std::uint16_t kA = 0x1101;
constexpr std::uint16_t kB = 0x1102;
// An address that neither simulated device has, for the cases in which nobody answers or
// acknowledges.
constexpr std::uint16_t kNobody = 0x1150;
// How long the collecting reads listen for answers. It has to stay longer than the 30 ms by which
// some tests hold back b's answer, or b would be missing from the results.
constexpr std::uint32_t kWait = 200;
constexpr std::uint8_t kUntouchedOctet = 0xEE;
constexpr std::uint16_t kParameterObjectType = 11;
constexpr std::uint16_t kParameter = 0x17;

// The same status code comes with two different texts. The programming-mode address list, and a
// single result too long for its record, give the first one; too many domain address or system
// network parameter records give the second.
const std::string kDataTooSmall = "tarvoAccess exception: The specified buffer is too small to hold the data";
const std::string kServicesDataTooSmall =
    "tarvoServices exception: The specified buffer is too small to hold the services data";

/// The serial number the simulated device at `address` has.
Bytes serialOf(std::uint16_t address)
{
    // The last two bytes are the address, high byte first: 0x1101 gives 00 01 00 00 11 01. The
    // number belongs to the address the device was created with and stays the same when a test
    // rewrites that address.
    return {0x00, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

Bytes domainOf(std::uint8_t last)
{
    // The addresses made here differ only in their last byte, which is enough to tell which device
    // a record came from.
    return {0x00, 0xFA, 0x12, 0x34, 0x56, last};
}

template <typename Record>
std::string hexOf(const Record& record)
{
    // Copies the whole structure, padding included, so the text also shows bytes the library did
    // not write. It depends on the structure's layout, and multi-byte fields appear in the byte
    // order of the machine, low byte first in the expected texts.
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return hexText(bytes);
}

template <typename Record>
std::vector<Record> untouchedRecords(std::size_t count)
{
    std::vector<Record> records(count);
    // Filling the memory directly also sets the padding, and is allowed because the records are
    // plain C structures.
    std::memset(records.data(), kUntouchedOctet, count * sizeof(Record));
    return records;
}

/// A service port on an access port whose mock port carries a simulated bus with the
/// interface's confirmations and two devices, a and b, neither in programming mode.
class ServicePortAddressing : public testing::Test
{
protected:
    void SetUp() override
    {
        port->bus.addModel(confirmations);
        // Each device is given to the bus, where it receives and answers, and to the
        // confirmations, which thereby know that its address is taken. kNobody is in neither.
        for (const auto& device : {a, b})
        {
            port->bus.addModel(device);
            confirmations->addDevice(device);
        }
        ap = tarvo_ap_create();
        // The mock is put in through the holder behind the handle, so everything after this goes
        // through the ordinary C calls. The service port is created on the opened access port.
        ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
        sp = tarvo_sp_create(ap);
        ASSERT_GE(sp, 1);
        // Shortens the wait in the tests where a device stays silent; each of them runs into this
        // timeout.
        ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 300), TARVO_OK);
    }
    void TearDown() override
    {
        // The service port was made on the access port, so it is released first.
        tarvo_sp_release(sp);
        tarvo_ap_release(ap);
    }

    // Device state is reached through withState here and in the tests, for reading as well as for
    // changing.
    static void change(Device& device, const std::function<void(Device::State&)>& f) { device.withState(f); }
    static void inProgrammingMode(Device& device, const Bytes& domain = domainOf(0))
    {
        change(device, [&](Device::State& s) {
            s.programmingMode = true;
            s.domainAddress = domain;
        });
    }

    // Compared before and after a call, this tells whether a refusal happened before anything went
    // out on the bus.
    std::size_t sentCount() const { return port->bus.sent().size(); }

    // The test keeps its own share of the port, so it can read the sent frames and look at the bus
    // while the access port uses it.
    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedConfirmations> confirmations = std::make_shared<SimulatedConfirmations>();
    std::shared_ptr<Device> a = std::make_shared<Device>(kA);
    std::shared_ptr<Device> b = std::make_shared<Device>(kB);
    int32_t ap = 0;
    int32_t sp = 0;
};

} // namespace

TEST_F(ServicePortAddressing, TheMaskVersionAndAFailedReadThatLeavesIt)
{
    ErrorCallbackRecorder errors;
    std::uint16_t mask = 0xEEEE;
    EXPECT_EQ(tarvo_sp_device_descriptor_type0_read(sp, kA, &mask), TARVO_OK);
    EXPECT_EQ(mask, 0x0705);

    // Fault is filled by position. As the rows show, the first field makes the device silent, the
    // second makes it answer with the negative descriptor type 63, and the third makes it answer
    // with a different type.
    const struct
    {
        const char* what;
        Device::Fault fault;
        int32_t code;
    } failures[] = {
        {"descriptor type 63", Device::Fault{false, true}, 8206},
        {"another descriptor type", Device::Fault{false, false, true}, 8198},
        {"silence", Device::Fault{true}, 8196},
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(failure.what);
        a->setFault(Device::DeviceDescriptorRead, failure.fault);
        // Set again for each row, so every failure is checked on its own for leaving the output as
        // it was.
        mask = 0xEEEE;
        EXPECT_EQ(tarvo_sp_device_descriptor_type0_read(sp, kA, &mask), failure.code);
        EXPECT_EQ(mask, 0xEEEE);
    }
    // Two other failures came after this one, so the text is looked up by code and is not simply
    // that of the last error.
    EXPECT_EQ(errorText(8206), "Negative Response: Get DeviceDescriptorType::Error");
    EXPECT_EQ(tarvo_sp_device_descriptor_type0_read(sp, 0, &mask), 8197);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8206, 8198, 8196, 8197}));
}

TEST_F(ServicePortAddressing, TheType2RecordFieldByFieldAroundItsPadding)
{
    change(*a, [](Device::State& s) {
        // The descriptor as it goes over the bus, high byte first: two 16-bit values, two single
        // bytes, then four 16-bit channel entries.
        s.descriptors[2] = {0x00, 0xC5, 0x12, 0x34, 0x56, 0x70, 0x20, 0x05, 0xE1, 0xFF, 0x00, 0x00, 0x1F, 0xFF};
    });
    device_descriptor_type2_t descriptor;
    std::memset(&descriptor, kUntouchedOctet, sizeof descriptor);
    EXPECT_EQ(tarvo_sp_device_descriptor_type2_read(sp, kA, &descriptor), TARVO_OK);
    // EE marks padding. 00 C5 and 12 34 become C5 00 and 34 12, and 70 becomes 07. A channel entry
    // has a count in its top 3 bits and a code in the other 13: 0x2005 gives count 1 + 1 = 2 and
    // code 0x0005, 0xE1FF gives 7 + 1 = 8 and 0x01FF, 0x1FFF gives 0 + 1 = 1 and 0x1FFF. An entry
    // of 0x0000 gives count 0.
    EXPECT_EQ(hexOf(descriptor), "C5 00 34 12 56 07 02 EE 05 00 08 EE FF 01 00 EE 00 00 01 EE FF 1F");

    ErrorCallbackRecorder errors;
    std::memset(&descriptor, kUntouchedOctet, sizeof descriptor);
    a->setFault(Device::DeviceDescriptorRead, Device::Fault{false, true});
    EXPECT_EQ(tarvo_sp_device_descriptor_type2_read(sp, kA, &descriptor), 8206);
    // The 6 in the fourth field spoils the descriptor's content, not its type. The code is the
    // same 8198 as for a wrong descriptor type.
    a->setFault(Device::DeviceDescriptorRead, Device::Fault{false, false, false, 6});
    EXPECT_EQ(tarvo_sp_device_descriptor_type2_read(sp, kA, &descriptor), 8198);
    EXPECT_EQ(errorText(8198), "Device error: DeviceDescriptor is invalid");
    // Checked once after both failures: the record is 22 bytes long and neither read wrote any of
    // them.
    EXPECT_EQ(hexOf(descriptor), hexText(Bytes(22, kUntouchedOctet)));
    EXPECT_EQ(tarvo_sp_device_descriptor_type2_read(sp, kA, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8206, 8198, TARVO_ERROR_NULL_POINTER}));
}

TEST_F(ServicePortAddressing, AMasterResetHandsTheDevicesErrorCodeOver)
{
    std::uint8_t error = kUntouchedOctet;
    std::uint16_t time = 0xEEEE;
    // Channel 5 of a device with four: sent, and answered with error code 3.
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 2, 5, &error, &time), TARVO_OK);
    // The call returned TARVO_OK although the device refused the reset. A caller has to look at
    // the error code as well as the status.
    EXPECT_EQ(error, 3);
    EXPECT_EQ(time, 0) << "the device reports no process time with an error";
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 2, 3, &error, &time), TARVO_OK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(time, 10);
    // Both resets reached the device, in this order, as pairs of erase code and channel; the one
    // answered with an error is listed too.
    EXPECT_EQ(a->withState([](Device::State& s) { return s.masterResets; }),
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{2, 5}, {2, 3}}));

    // Erase code 1 takes channel 0 only: refused before anything is sent.
    error = kUntouchedOctet;
    time = 0xEEEE;
    const std::size_t before = sentCount();
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 1, 5, &error, &time), 8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.ChannelNumber");
    // Erase code 9 is refused as such, with the channel at 0 so that only one input is wrong.
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 9, 0, &error, &time), 8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.EraseCode");
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 1, 0, nullptr, &time), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 1, 0, &error, nullptr), TARVO_ERROR_NULL_POINTER);
    // Has to come before the silent case below, which does send its request.
    EXPECT_EQ(sentCount(), before);
    // With a silent device the request is valid and goes out, but no answer arrives. The outputs
    // still hold the pattern set before the refused calls, so the checks below cover those calls
    // too.
    a->setFault(Device::RestartMaster, Device::Fault{true});
    EXPECT_EQ(tarvo_sp_restart_device_type1(sp, kA, 1, 0, &error, &time), 8196);
    EXPECT_EQ(error, kUntouchedOctet);
    EXPECT_EQ(time, 0xEEEE);
}

TEST_F(ServicePortAddressing, ABasicRestartWaitsForNoAnswerAndClosesItsConnection)
{
    ASSERT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
    EXPECT_EQ(tarvo_sp_restart_device_type0(sp, kA), TARVO_OK);
    // The restart returns without waiting for an answer, so the device may not have handled it
    // yet. Its counters are read only once the bus is idle.
    ASSERT_TRUE(port->bus.waitIdle(0));
    EXPECT_EQ(a->withState([](Device::State& s) { return s.restarts; }), 1u);
    EXPECT_EQ(a->connectRequests(), 1u);
    // One connection was opened for the restart and is closed again, so the device is not left
    // connected.
    EXPECT_FALSE(a->isConnected());

    // A device that never answers, nor acknowledges: still done.
    ASSERT_EQ(tarvo_sp_set_co(sp, false), TARVO_OK);
    // Without confirmations and with nobody at the address, there is nothing that could show the
    // restart arrived. TARVO_OK means only that it was sent; the address 0 below is still refused
    // as an input.
    confirmations->confirm = false;
    EXPECT_EQ(tarvo_sp_restart_device_type0(sp, kNobody), TARVO_OK);
    EXPECT_EQ(tarvo_sp_restart_device_type0(sp, 0), 8197);
}

TEST_F(ServicePortAddressing, TheAddressFreeTestAnsweredRefusedAndUnconfirmed)
{
    // The interface now confirms frames to unoccupied addresses negatively, which is how the test
    // learns that nobody is there.
    confirmations->negativeToFreeAddresses = true;
    // A refused connection still proves that a device has the address, so b counts as not free.
    b->acceptConnect = false;
    const struct
    {
        const char* what;
        std::uint16_t address;
        bool free;
    } cases[] = {
        {"a device answers", kA, false},
        {"the device refuses the connection", kB, false},
        {"nobody acknowledges the connection", kNobody, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected result, so a call that returned TARVO_OK without
        // writing it would fail.
        bool free = !c.free;
        EXPECT_EQ(tarvo_is_ind_addr_free(sp, c.address, &free), TARVO_OK);
        EXPECT_EQ(free, c.free);
    }
    bool free = true;
    EXPECT_EQ(tarvo_is_ind_addr_free(sp, 0, &free), 8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.IndividualAddress");
    // The refused call left the value alone; true here says nothing about address 0.
    EXPECT_TRUE(free);
}

TEST_F(ServicePortAddressing, TheProgrammingModeListIsNeverCut)
{
    ErrorCallbackRecorder errors;
    std::vector<std::uint16_t> addresses(4, 0xEEEE);
    std::uint32_t count = 4;
    // Nobody in programming mode: count 0, the array untouched.
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, addresses.data(), &count), TARVO_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(addresses, std::vector<std::uint16_t>(4, 0xEEEE));
    count = 0;
    // A null array is accepted when count is 0, as there is nothing to write. With a count above 0
    // it is a null pointer error.
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, nullptr, &count), TARVO_OK) << "no room, no answer";

    inProgrammingMode(*a);
    inProgrammingMode(*b);
    // b answers 30 ms late, which fixes the order of arrival as a, then b.
    b->setFault(Device::IndividualAddressRead, Device::Fault{false, false, false, -1, std::chrono::milliseconds(30)});
    // Two devices answer but there is room for one. The list is not cut to the first: the call
    // fails and neither the count nor the array is changed, so the caller does not learn how much
    // room was needed.
    count = 1;
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, addresses.data(), &count), TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(addresses, std::vector<std::uint16_t>(4, 0xEEEE));
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL), kDataTooSmall);
    count = 0;
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, nullptr, &count), TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 0u);

    // b answers twice, after a: listed as often, in order of arrival.
    b->setFault(Device::IndividualAddressRead,
                Device::Fault{false, false, false, -1, std::chrono::milliseconds(30), 0, 2});
    count = 4;
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, addresses.data(), &count), TARVO_OK);
    // Answers are counted, not devices: a once and b twice make 3. Duplicates are not removed, so
    // more than one entry does not prove more than one device.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(addresses, (std::vector<std::uint16_t>{kA, kB, kB, 0xEEEE}));
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{TARVO_ERROR_BUFFER_TOO_SMALL, TARVO_ERROR_BUFFER_TOO_SMALL}));

    // A broadcast the interface confirms negatively reached nobody: no answer, not "none".
    confirmations->negative = true;
    count = 4;
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_read(sp, kWait, addresses.data(), &count), 8196);
    // The count stays at 4 here, whereas a read that went out and found nobody sets it to 0 and
    // returns TARVO_OK.
    EXPECT_EQ(count, 4u);
}

TEST_F(ServicePortAddressing, DomainAddressRecordsWithAndWithoutRfInformation)
{
    inProgrammingMode(*a, domainOf(0xA1));
    inProgrammingMode(*b, domainOf(0xB2));
    // Only a adds RF information to its answer, and that is where the record's serial number comes
    // from.
    change(*a, [](Device::State& s) { s.rf = true; });
    b->setFault(Device::DomainAddressRead, Device::Fault{false, false, false, -1, std::chrono::milliseconds(30)});

    auto records = untouchedRecords<domain_addr_prog_mode_read_t>(3);
    std::uint32_t count = 1;
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_read(sp, kWait, records.data(), &count), TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL), kServicesDataTooSmall);
    // Too little room is noticed before the first record is filled. A record has 14 bytes: 2 for
    // the address and 6 each for the serial number and the domain address.
    EXPECT_EQ(hexOf(records[0]), hexText(Bytes(14, kUntouchedOctet)));

    count = 3;
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_read(sp, kWait, records.data(), &count), TARVO_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].individual_address, kA);
    EXPECT_EQ(hexText(Bytes(records[0].serial_number, records[0].serial_number + 6)), hexText(serialOf(kA)));
    EXPECT_EQ(hexText(Bytes(records[0].domain_address, records[0].domain_address + 6)), hexText(domainOf(0xA1)));
    EXPECT_EQ(records[1].individual_address, kB);
    // Nothing in the record says whether the serial number was filled. A caller that needs to know
    // must preset those bytes.
    EXPECT_EQ(hexText(Bytes(records[1].serial_number, records[1].serial_number + 6)),
              hexText(Bytes(6, kUntouchedOctet)))
        << "no RF information: the caller's bytes";
    EXPECT_EQ(hexText(Bytes(records[1].domain_address, records[1].domain_address + 6)), hexText(domainOf(0xB2)));
    EXPECT_EQ(hexOf(records[2]), hexText(Bytes(14, kUntouchedOctet)));

    confirmations->negative = true;
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_read(sp, kWait, records.data(), &count), 8196);
    // Still the 2 of the successful read before it, not a result of this call.
    EXPECT_EQ(count, 2u);
}

TEST_F(ServicePortAddressing, SystemNetworkParameterRecordsArePaddedAndNeverRunOver)
{
    // The device repeats the test info in front of its result, so one byte of it adds 1 to each
    // result length.
    const Bytes testInfo{0x5A};
    change(*a, [](Device::State& s) { s.systemNetworkParameters[{kParameterObjectType, kParameter}] = {0x01, 0x02}; });
    change(*b, [](Device::State& s) {
        s.systemNetworkParameters[{kParameterObjectType, kParameter}] = Bytes(11, 0x33);
    });
    b->setFault(Device::SystemNetworkParameterRead,
                Device::Fault{false, false, false, -1, std::chrono::milliseconds(30)});
    // count is passed by reference because the call both reads it as room and writes it as the
    // number of records.
    const auto read = [&](std::vector<system_network_param_read_t>& records, std::uint32_t& count) {
        return tarvo_sp_system_network_param_read(sp, kParameterObjectType, kParameter, testInfo.data(), 1, kWait,
                                                  records.data(), &count);
    };

    auto records = untouchedRecords<system_network_param_read_t>(3);
    std::uint32_t count = 1;
    EXPECT_EQ(read(records, count), TARVO_ERROR_BUFFER_TOO_SMALL);
    // Two answers with room for one fail before any record is written. The next case has room
    // enough and fails later, while the records are being filled, which is why its text differs.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL), kServicesDataTooSmall);
    EXPECT_EQ(hexOf(records[0]), hexText(Bytes(16, kUntouchedOctet)));

    // b's 12 bytes do not fit its record: a's record complete, b's its address, length and
    // zeros, the count unchanged.
    count = 3;
    EXPECT_EQ(read(records, count), TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL), kDataTooSmall);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].individual_address, kA);
    // One byte of test info and two of result; the other 7 of the 10 data bytes are set to zero.
    EXPECT_EQ(records[0].result_length, 3u);
    EXPECT_EQ(hexText(Bytes(records[0].test_info_and_results, records[0].test_info_and_results + 10)),
              "5A 01 02 00 00 00 00 00 00 00");
    EXPECT_EQ(records[1].individual_address, kB);
    // The length is that of the full answer, 1 + 11 = 12, although the data field takes only 10
    // and holds none of it. After such a failure result_length must not be used to read the field.
    EXPECT_EQ(records[1].result_length, 12u);
    EXPECT_EQ(hexText(Bytes(records[1].test_info_and_results, records[1].test_info_and_results + 10)),
              hexText(Bytes(10, 0)));
    EXPECT_EQ(hexOf(records[2]), hexText(Bytes(16, kUntouchedOctet)));

    // Without the parameter b does not answer at all, so only a's record is left.
    change(*b, [](Device::State& s) { s.systemNetworkParameters.clear(); });
    records = untouchedRecords<system_network_param_read_t>(3);
    count = 3;
    EXPECT_EQ(read(records, count), TARVO_OK);
    EXPECT_EQ(count, 1u);
    // hexText writes three characters for each byte, so this compares the first 12 of 16: the
    // address 0x1101 with its low byte first, then the 10 data bytes. The length is compared by
    // its field below.
    EXPECT_EQ(hexOf(records[0]).substr(0, 3 * 12), "01 11 5A 01 02 00 00 00 00 00 00 00 ");
    EXPECT_EQ(records[0].result_length, 3u);

    // Refused inputs send nothing; a negatively confirmed request is no answer.
    const std::size_t before = sentCount();
    EXPECT_EQ(tarvo_sp_system_network_param_read(sp, kParameterObjectType, kParameter, testInfo.data(), 0, kWait,
                                                 records.data(), &count),
              8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.TestInfo");
    EXPECT_EQ(sentCount(), before);
    confirmations->negative = true;
    EXPECT_EQ(read(records, count), 8196);
    EXPECT_EQ(count, 1u);
}

TEST_F(ServicePortAddressing, BroadcastAndSystemBroadcastWritesDifferOnlyInTheirMarking)
{
    const Bytes value{0x12, 0x34};
    std::size_t before = sentCount();
    EXPECT_EQ(tarvo_sp_network_param_write_broadcast(sp, kParameterObjectType, kParameter, value.data(), 2), TARVO_OK);
    EXPECT_EQ(tarvo_sp_network_param_write_systembroadcast(sp, kParameterObjectType, kParameter, value.data(), 2),
              TARVO_OK);
    ASSERT_TRUE(port->bus.waitIdle(0));
    const auto sent = port->bus.sent();
    ASSERT_EQ(sent.size(), before + 2);
    Bytes broadcast = sent[before];
    const Bytes systemBroadcast = sent[before + 1];
    // The frame starts with a message code and the length of the additional information, which
    // comes next. The control field follows it: index 2 without additional information, 2 + n with
    // n bytes of it.
    const std::size_t control = 2u + broadcast[1];
    EXPECT_EQ(broadcast[control] & 0x10, 0x10) << "broadcast";
    EXPECT_EQ(systemBroadcast[control] & 0x10, 0x00) << "system broadcast";
    // Clears the one bit that marks a broadcast. After that the two frames must be equal byte for
    // byte.
    broadcast[control] &= 0xEF;
    EXPECT_EQ(hexText(broadcast), hexText(systemBroadcast));

    // A property number above 0xFF shows that this service carries more than 8 bits of it; the
    // device must get 0x123 back whole.
    EXPECT_EQ(tarvo_sp_system_network_param_write(sp, kParameterObjectType, 0x123, value.data(), 2), TARVO_OK);
    ASSERT_TRUE(port->bus.waitIdle(0));
    const auto writes = a->withState([](Device::State& s) { return s.networkParameterWrites; });
    // Each of the three calls reached a exactly once, in the order in which they were made.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_FALSE(writes[0].systemBroadcast);
    EXPECT_TRUE(writes[1].systemBroadcast);
    EXPECT_EQ(writes[2].apci, Device::SystemNetworkParameterWrite);
    EXPECT_EQ(writes[2].propertyId, 0x123);
    EXPECT_TRUE(writes[2].systemBroadcast);
    EXPECT_EQ(hexText(writes[2].value), "12 34");

    // An empty value is refused before anything is sent, also without a pointer.
    ErrorCallbackRecorder errors;
    before = sentCount();
    EXPECT_EQ(tarvo_sp_network_param_write_broadcast(sp, kParameterObjectType, kParameter, value.data(), 0), 8197);
    // With length 0 the missing pointer does not matter: the empty value is reported as an invalid
    // input, not as a null pointer. With length 1 the same pointer is a null pointer error.
    EXPECT_EQ(tarvo_sp_network_param_write_systembroadcast(sp, kParameterObjectType, kParameter, nullptr, 0), 8197);
    EXPECT_EQ(tarvo_sp_system_network_param_write(sp, kParameterObjectType, kParameter, nullptr, 0), 8197);
    // A value of 12 bytes is also refused. The temporary buffer lives until the end of the full
    // expression, so the pointer is valid during the call.
    EXPECT_EQ(tarvo_sp_network_param_write_broadcast(sp, kParameterObjectType, kParameter, Bytes(12, 1).data(), 12),
              8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.Value");
    EXPECT_EQ(tarvo_sp_network_param_write_broadcast(sp, kParameterObjectType, 0, value.data(), 2), 8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.PropertyId");
    EXPECT_EQ(sentCount(), before);
    EXPECT_EQ(errors.take(), std::vector<int32_t>(5, 8197));
}

TEST_F(ServicePortAddressing, ProgrammingModeWritesCheckForOneDevice)
{
    // Nobody in programming mode: 8201 before any write.
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_write(sp, 0x1120), 8201);
    EXPECT_EQ(errorText(8201), "No device in programming mode");
    EXPECT_EQ(a->requests(Device::IndividualAddressWrite), 0u);
    const Bytes domain = domainOf(0x77);
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_write(sp, domain.data()), 8201);
    EXPECT_EQ(a->requests(Device::DomainAddressWrite), 0u);
    // Nobody is in programming mode here either, yet the code is 8197: the input is checked before
    // the bus is asked.
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_write(sp, 0), 8197);
    EXPECT_EQ(errorText(8197), "Invalid input parameter: input.NewIndividualAddress");

    inProgrammingMode(*a);
    inProgrammingMode(*b);
    // With two devices in programming mode a write would give both the same address, so it is
    // refused with 8202. The request counters below show that no write went out.
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_write(sp, 0x1121), 8202);
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_write(sp, domain.data()), 8202);
    EXPECT_EQ(a->requests(Device::IndividualAddressWrite), 0u);
    EXPECT_EQ(a->requests(Device::DomainAddressWrite), 0u);
}

namespace {

/// The successful programming-mode writes: each takes its check, the write's pause and its
/// read-back, 1.5 s.
class ServicePortAddressingSlow : public ServicePortAddressing
{
};

} // namespace

TEST_F(ServicePortAddressingSlow, ProgrammingModeWritesGiveTheOneDeviceItsAddresses)
{
    // Only a is in programming mode, which is what lets the check before the write pass.
    inProgrammingMode(*a, domainOf(0x11));
    EXPECT_EQ(tarvo_sp_ind_addr_prog_mode_write(sp, 0x1120), TARVO_OK);
    EXPECT_EQ(a->getAddress(), 0x1120);
    const Bytes domain = domainOf(0x77);
    // a already has its new address 0x1120 by now. The write still reaches it, because the device
    // is chosen by its programming mode and not by its address.
    EXPECT_EQ(tarvo_sp_domain_addr_prog_mode_write(sp, domain.data()), TARVO_OK);
    EXPECT_EQ(hexText(a->withState([](Device::State& s) { return s.domainAddress; })), hexText(domain));
    EXPECT_EQ(b->getAddress(), kB);
}

TEST_F(ServicePortAddressing, ByTheSerialNumber)
{
    ErrorCallbackRecorder errors;
    const Bytes serial = serialOf(kB);
    std::uint16_t address = 0xEEEE;
    EXPECT_EQ(tarvo_sp_ind_addr_sn_read(sp, serial.data(), &address), TARVO_OK);
    EXPECT_EQ(address, kB);

    Bytes domain(6, kUntouchedOctet);
    address = 0xEEEE;
    change(*b, [](Device::State& s) { s.domainAddress = domainOf(0xB2); });
    // This read returns two things, the device's individual address and its domain address.
    EXPECT_EQ(tarvo_sp_domain_addr_sn_read(sp, serial.data(), &address, domain.data()), TARVO_OK);
    EXPECT_EQ(address, kB);
    EXPECT_EQ(hexText(domain), hexText(domainOf(0xB2)));

    EXPECT_EQ(tarvo_sp_ind_addr_sn_write(sp, serial.data(), 0x1130), TARVO_OK);
    EXPECT_EQ(b->getAddress(), 0x1130);
    const Bytes newDomain = domainOf(0x99);
    // b has moved to 0x1130 in the meantime; the serial number still finds it.
    EXPECT_EQ(tarvo_sp_domain_addr_sn_write(sp, serial.data(), newDomain.data()), TARVO_OK);
    EXPECT_EQ(hexText(b->withState([](Device::State& s) { return s.domainAddress; })), hexText(newDomain));
    // Nothing has failed so far. The recorder is empty from here on, so the list at the end
    // belongs to the unknown serial number and the refused address.
    EXPECT_EQ(errors.take(), std::vector<int32_t>{});

    // A serial number nobody has: no answer, the outputs as they were.
    const Bytes unknown{0x00, 0x01, 0x00, 0x00, 0x99, 0x99};
    address = 0xEEEE;
    domain.assign(6, kUntouchedOctet);
    EXPECT_EQ(tarvo_sp_ind_addr_sn_read(sp, unknown.data(), &address), 8196);
    EXPECT_EQ(tarvo_sp_domain_addr_sn_read(sp, unknown.data(), &address, domain.data()), 8196);
    EXPECT_EQ(address, 0xEEEE);
    EXPECT_EQ(hexText(domain), hexText(Bytes(6, kUntouchedOctet)));
    // The write itself gets no answer. Its failure shows only when the address is read back by the
    // same serial number.
    EXPECT_EQ(tarvo_sp_ind_addr_sn_write(sp, unknown.data(), 0x1131), 8196) << "the read-back finds nobody";
    EXPECT_EQ(tarvo_sp_ind_addr_sn_write(sp, serial.data(), 0), 8197);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8196, 8196, 8196, 8197}));
}

TEST_F(ServicePortAddressing, NullPointersAreRefusedBeforeAnythingIsSent)
{
    // Stands in for a serial number, a domain address or test info wherever the argument must be
    // valid, so that each call has exactly one null pointer.
    const Bytes six(6, 0x01);
    std::uint16_t address = 0;
    std::uint16_t addresses[2];
    // Must be above 0: the programming-mode list accepts a null array when the count is 0, and
    // that call would then go out on the bus.
    std::uint32_t count = 2;
    domain_addr_prog_mode_read_t domains[2];
    system_network_param_read_t parameters[2];
    bool free = false;
    // The first part of each pair serves twice: as the trace text and as the parameter name that
    // the error message must end in.
    const std::vector<std::pair<std::string, std::function<int32_t()>>> calls = {
        {"mask version", [&] { return tarvo_sp_device_descriptor_type0_read(sp, kA, nullptr); }},
        {"is free", [&] { return tarvo_is_ind_addr_free(sp, kA, nullptr); }},
        {"count", [&] { return tarvo_sp_ind_addr_prog_mode_read(sp, kWait, addresses, nullptr); }},
        {"addresses", [&] { return tarvo_sp_ind_addr_prog_mode_read(sp, kWait, nullptr, &count); }},
        {"serial number", [&] { return tarvo_sp_ind_addr_sn_read(sp, nullptr, &address); }},
        {"individual address", [&] { return tarvo_sp_ind_addr_sn_read(sp, six.data(), nullptr); }},
        {"serial number", [&] { return tarvo_sp_ind_addr_sn_write(sp, nullptr, kA); }},
        {"value", [&] { return tarvo_sp_network_param_write_broadcast(sp, kParameterObjectType, 1, nullptr, 1); }},
        {"value", [&] { return tarvo_sp_system_network_param_write(sp, kParameterObjectType, 1, nullptr, 1); }},
        {"test info",
         [&] {
             return tarvo_sp_system_network_param_read(sp, kParameterObjectType, 1, nullptr, 1, kWait, parameters,
                                                       &count);
         }},
        {"records",
         [&] {
             return tarvo_sp_system_network_param_read(sp, kParameterObjectType, 1, six.data(), 1, kWait, nullptr,
                                                       &count);
         }},
        {"count", [&] { return tarvo_sp_domain_addr_prog_mode_read(sp, kWait, domains, nullptr); }},
        {"records", [&] { return tarvo_sp_domain_addr_prog_mode_read(sp, kWait, nullptr, &count); }},
        {"domain address", [&] { return tarvo_sp_domain_addr_prog_mode_write(sp, nullptr); }},
        {"domain address", [&] { return tarvo_sp_domain_addr_sn_read(sp, six.data(), &address, nullptr); }},
        {"serial number", [&] { return tarvo_sp_domain_addr_sn_write(sp, nullptr, six.data()); }},
        {"domain address", [&] { return tarvo_sp_domain_addr_sn_write(sp, six.data(), nullptr); }},
    };
    const std::size_t before = sentCount();
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), TARVO_ERROR_NULL_POINTER);
        // For the first call the whole text is "tarvoAccess exception: Null Pointer: mask
        // version".
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    // One comparison covers the whole list: none of these calls put a frame on the bus, and the
    // shared count and flag were not written.
    EXPECT_EQ(sentCount(), before);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(free);
}
