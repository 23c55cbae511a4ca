/*
 * Calls the tarvo_sp_ C functions against a simulated bus and one simulated device, and checks the
 * code returned, the out-parameters, the errors recorded and the requests the device counted. A
 * fixture puts both models on a mock port, opens an access port on it and creates a service port
 * above it. Out-parameters start with a sentinel, so a failing call shows whether it wrote
 * anything. A table of property operations is shared by the tests of success, of release, of an
 * ended access port and of a port without a bus. Handles come from one counter for the whole
 * process, so tests that predict a key depend on no other handle being created in between. The
 * later tests cover memory, keys, load states and programming mode in the same way.
 */
#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"

#include "access/core/AccessPortException.h"
#include "connector/Packet.h"
#include "services/DeviceService.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "services/device/PropertyValueRead.h"
#include "support/CapturingChannel.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/EveryLogger.h"
#include "support/SimulatedApplicationDevice.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo::test;
using Device = SimulatedApplicationDevice;

namespace {

constexpr std::uint16_t kDevice = 0x1105;
constexpr std::uint8_t kObject = 1;
constexpr std::uint16_t kObjectType = 11;
constexpr std::uint8_t kTable = 0x35;    // 20 one-octet elements 01 .. 14, room for 30
constexpr std::uint8_t kMasked = 0x37;   // one 2-octet element of which the device keeps the bits FF FE
constexpr std::uint8_t kWritable = 0x38; // four one-octet elements
// Being one property for both requests, it tells them apart by the data: 01 02 comes back as C1 C2
// from a command and as 01 02 from a state read.
constexpr std::uint8_t kFunction = 0x40; // return code 0 and the data (a command's plus 0xC0)
constexpr std::uint8_t kRefusing = 0x41; // return code 0xF4
// Sentinel put into out-parameters before a call. A byte still 0xEE afterwards was not written, so
// data and return codes a test expects from the device have to differ from it.
constexpr std::uint8_t kUntouched = 0xEE;

// Builds a function property's answer, the return code first and the data after it. With a
// command, 01 02 gives 00 C1 C2; the cast keeps the low eight bits, so a data byte from 0x40 up
// wraps round. Empty data gives the return code alone.
Bytes echoed(bool command, const Bytes& data)
{
    Bytes result{0x00};
    for (const std::uint8_t b : data)
        result.push_back(static_cast<std::uint8_t>(command ? b + 0xC0 : b));
    return result;
}

/// What an operation handed back: its buffer (capacity 32 unless a case says otherwise, all
/// kUntouched), its length and its return-code variable.
struct Results
{
    Bytes buffer = Bytes(32, kUntouched);
    // Capacity before the call and octets written after it, as the C functions use one variable
    // for both. Wrappers of calls that return no data set it to 0 themselves.
    std::uint32_t length = 32;
    std::uint8_t returnCode = kUntouched;

    /// The bytes written, as the length tells.
    std::string data() const { return hexText(Bytes(buffer.begin(), buffer.begin() + std::min<std::size_t>(length, buffer.size()))); }
};

// Turns a C record into hex text from its memory, so an expected text fixes the order, the width
// and the byte order of the fields. The type has to be trivially copyable for the memcpy, and
// padding would show up as well.
template <typename Record>
std::string bytesOf(const Record& record)
{
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return hexText(bytes);
}

/// A service port on an access port whose mock port carries a simulated bus with the
/// interface's confirmations and one device with properties and function properties.
class ServicePortFacade : public testing::Test
{
protected:
    // Fills the bus and the device before the port is opened, then stacks the service port on the
    // access port. A failing ASSERT here skips the test body, but TearDown still runs, with
    // handles that may still be 0.
    void SetUp() override
    {
        port->bus.addModel(confirmations);
        port->bus.addModel(device);
        confirmations->addDevice(device);
        device->withState([](Device::State& state) {
            // kObject is index 1, so two objects are the least that will do; object 0 serves the
            // programming-mode tests.
            state.objects.resize(2);
            auto& object = state.objects[kObject];
            object.type = kObjectType;
            auto& table = object.properties[kTable];
            table.type = 0x11;
            // The limit and not the 20 elements present is what a description reports: 30 is 0x1E
            // and appears as 1E 00.
            table.maxElements = 30;
            for (std::uint8_t b = 1; b <= 20; ++b)
                table.elements.push_back(b);
            auto& masked = object.properties[kMasked];
            masked.type = 0x12;
            masked.elementSize = 2;
            masked.elements = {0x00, 0x00};
            // The mask clears the lowest bit of the second octet, so a written 12 35 is kept as 12
            // 34. The tests of verified and unverified writes rest on this one-bit difference.
            masked.writeMask = {0xFF, 0xFE};
            auto& writable = object.properties[kWritable];
            writable.maxElements = 4;
            writable.elements = {0, 0, 0, 0};
            // These two show up in the extended description as 05 00 01 00, and the limit of 4 as
            // 04 00.
            writable.mainDpt = 5;
            writable.subDpt = 1;
            // The same function answers commands and state reads; its first argument says which of
            // them came in.
            object.functions[kFunction] = echoed;
            object.functions[kRefusing] = [](bool, const Bytes&) { return Bytes{0xF4}; };
        });
        ap = tarvo_ap_create();
        ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
        sp = tarvo_sp_create(ap);
        ASSERT_EQ(sp, ap + 1) << "keys run on across both kinds of handle";
        // Well below the services' own 1000, so a case with a silent device reaches its time-out
        // soon. Tests that need a read to stay pending raise it again.
        ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 300), TARVO_OK);
    }
    void TearDown() override
    {
        // The service port goes first because it stands on the access port. The results are not
        // checked: several tests release a handle themselves, and a second release of a service
        // port just returns 0.
        tarvo_sp_release(sp);
        tarvo_ap_release(ap);
    }

    // Returns a copy of the property's elements, taken inside withState. The subscript creates a
    // property the device lacks, so an unknown id gives an empty vector and leaves a new property
    // behind.
    std::vector<std::uint8_t> elements(std::uint8_t id)
    {
        return device->withState([id](Device::State& state) { return state.objects[kObject].properties[id].elements; });
    }

    // Held by its base type so that a derived fixture can put another port here in its
    // constructor, which runs before SetUp opens it.
    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedConfirmations> confirmations = std::make_shared<SimulatedConfirmations>();
    std::shared_ptr<Device> device = std::make_shared<Device>(kDevice);
    int32_t ap = 0;
    int32_t sp = 0;
};

/// One operation of the table: its call with the service-port handle into the results, and what
/// it hands back on success.
struct Operation
{
    const char* name;
    std::function<int32_t(int32_t sp, Results& results)> call;
    // Expected output as hex text, compared with the octets that the length covers. Empty for the
    // plain writes, which return no data.
    std::string data;
    // Stays at the sentinel for operations whose C function has no return-code argument, so the
    // same comparison fits all rows.
    std::uint8_t returnCode = kUntouched;
    // The request the device has to count once for the operation. Two rows may share it, as the
    // two property value writes do, so a test compares the rise and not the total.
    std::uint16_t apci = 0;
};

// Built on the first call and kept for the whole run, so callers may hold references to its rows.
// The order of the rows matters: the three writes to kWritable overlap, and the final content
// depends on which comes last.
const std::vector<Operation>& operations()
{
    static const Bytes two{0x01, 0x02};
    static const std::vector<Operation> table = {
        {"property description",
         [](int32_t sp, Results& r) {
             property_description_t d;
             // The sentinel goes in first, so a field the call leaves out appears as EE in the
             // text.
             std::memset(&d, kUntouched, sizeof d);
             const int32_t code = tarvo_sp_property_description_read(sp, kDevice, kObject, kTable, 0, &d);
             // The C function reports no length, so the wrapper sets the record's size itself.
             // Record and length go into the results whatever code the call returned.
             r.length = sizeof d;
             std::memcpy(r.buffer.data(), &d, sizeof d);
             return code;
         },
         "35 00 01 11 1E 00 03 03", kUntouched, Device::PropertyDescriptionRead},
        {"property value read",
         [](int32_t sp, Results& r) {
             return tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 4, 1, r.buffer.data(), &r.length);
         },
         "01 02 03 04", kUntouched, Device::PropertyValueRead},
        {"property value write",
         [](int32_t sp, Results& r) {
             // A write has no output. With length 0 the expected text is empty, and the test's
             // look at the octet behind the data falls on the first one, which has to be
             // untouched.
             r.length = 0;
             // Two elements from element 1: 0, 0, 0, 0 becomes 1, 2, 0, 0.
             return tarvo_sp_prop_value_write(sp, kDevice, kObject, kWritable, 2, 1, two.data(), 2);
         },
         "", kUntouched, Device::PropertyValueWrite},
        {"property value write without verify",
         [](int32_t sp, Results& r) {
             // The device keeps 12 34 of these octets. This form accepts the difference and hands
             // back what the device kept, while the verifying write fails on it.
             static const Bytes odd{0x12, 0x35};
             return tarvo_sp_prop_value_write_without_verify(sp, kDevice, kObject, kMasked, 1, 1, odd.data(), 2,
                                                             r.buffer.data(), &r.length);
         },
         "12 34", kUntouched, Device::PropertyValueWrite},
        {"function property command",
         [](int32_t sp, Results& r) {
             return tarvo_sp_function_property_command(sp, kDevice, kObject, kFunction, two.data(), 2, &r.returnCode,
                                                       r.buffer.data(), &r.length);
         },
         "C1 C2", 0x00, Device::FunctionPropertyCommand},
        {"function property state read",
         [](int32_t sp, Results& r) {
             return tarvo_sp_function_property_state_read(sp, kDevice, kObject, kFunction, two.data(), 2,
                                                          &r.returnCode, r.buffer.data(), &r.length);
         },
         "01 02", 0x00, Device::FunctionPropertyStateRead},
        {"extended property description",
         [](int32_t sp, Results& r) {
             ext_property_description_t d;
             std::memset(&d, kUntouched, sizeof d);
             const int32_t code = tarvo_sp_ext_prop_description_read(sp, kDevice, kObjectType, 1, kWritable, 0, &d);
             // Fourteen octets here against eight for the plain description; both fit the 32-octet
             // buffer, which the memcpy relies on.
             r.length = sizeof d;
             std::memcpy(r.buffer.data(), &d, sizeof d);
             return code;
         },
         "38 00 02 00 05 00 01 00 01 00 04 00 03 03", kUntouched, Device::PropertyExtDescriptionRead},
        {"extended property value read",
         [](int32_t sp, Results& r) {
             return tarvo_sp_ext_prop_value_read(sp, kDevice, kObjectType, 1, kTable, 4, 1, r.buffer.data(),
                                                 &r.length);
         },
         "01 02 03 04", kUntouched, Device::PropertyExtValueRead},
        {"extended property value write",
         [](int32_t sp, Results& r) {
             r.length = 0;
             // Two elements from element 3, so 1, 2, 0, 0 becomes 1, 2, 1, 2. The device's return
             // code 0 reaches the variable.
             return tarvo_sp_ext_prop_value_write(sp, kDevice, kObjectType, 1, kWritable, 2, 3, two.data(), 2,
                                                  &r.returnCode);
         },
         "", 0x00, Device::PropertyExtValueWriteCon},
        {"extended property value write unconfirmed",
         [](int32_t sp, Results& r) {
             r.length = 0;
             // One element at element 2, written after the plain write put 02 there: 1, 2, 1, 2
             // becomes 1, 9, 1, 2. Placed earlier in the table, the row would be overwritten.
             static const Bytes nine{0x09};
             return tarvo_sp_ext_prop_value_write_uncon(sp, kDevice, kObjectType, 1, kWritable, 1, 2, nine.data(), 1);
         },
         "", kUntouched, Device::PropertyExtValueWriteUnCon},
        {"extended function property command",
         [](int32_t sp, Results& r) {
             return tarvo_sp_ext_function_property_command(sp, kDevice, kObjectType, 1, kFunction, two.data(), 2,
                                                           &r.returnCode, r.buffer.data(), &r.length);
         },
         "C1 C2", 0x00, Device::FunctionPropertyExtCommand},
        {"extended function property state read",
         [](int32_t sp, Results& r) {
             return tarvo_sp_ext_function_property_state_read(sp, kDevice, kObjectType, 1, kFunction, two.data(), 2,
                                                              &r.returnCode, r.buffer.data(), &r.length);
         },
         "01 02", 0x00, Device::FunctionPropertyExtStateRead},
    };
    return table;
}

// The parameter is the connection-oriented setting, applied before the first operation.
class ServicePortOperations : public ServicePortFacade, public testing::WithParamInterface<bool>
{
};

} // namespace

// Runs the whole table on one service port, so the rows also show that an operation leaves the
// port usable for the next. SCOPED_TRACE names the row in a failure, as the checks are the same
// for all of them.
TEST_P(ServicePortOperations, EachOperationHandsBackWhatTheDeviceAnswered)
{
    const bool connected = GetParam();
    ASSERT_EQ(tarvo_sp_set_co(sp, connected), TARVO_OK);
    ErrorCallbackRecorder errors;
    for (const Operation& operation : operations())
    {
        SCOPED_TRACE(operation.name);
        Results results;
        // Read before the call because the device's counters run on through the table.
        const unsigned int before = device->requests(operation.apci);
        EXPECT_EQ(operation.call(sp, results), TARVO_OK);
        EXPECT_EQ(results.data(), operation.data);
        EXPECT_EQ(results.returnCode, operation.returnCode);
        EXPECT_EQ(device->requests(operation.apci), before + 1);
        // Results that fill the whole buffer have no octet behind them, and the index would run
        // past the end.
        if (results.length < results.buffer.size())
        {
            EXPECT_EQ(results.buffer[results.length], kUntouched) << "the rest of the buffer stays";
        }
    }
    // take() returns the codes recorded since the last take, so an empty list means that no
    // operation called the error callback.
    EXPECT_EQ(errors.take(), std::vector<int32_t>{});
    EXPECT_EQ(hexText(elements(kWritable)), "01 09 01 02") << "the three writes, one unconfirmed";
    // The connection stays open between operations. One connection per operation would count 12
    // here.
    EXPECT_EQ(device->connectRequests(), connected ? 1u : 0u) << "one transport connection for every operation";
}

// The generator returns plain letters because GoogleTest accepts only letters, digits and
// underscores in a parameter's name.
INSTANTIATE_TEST_SUITE_P(Modes, ServicePortOperations, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ConnectionOriented" : "Connectionless";
                         });

// Covers the rule for byte results: the length gives the capacity, a result that does not fit is
// not cut short, and neither buffer nor length changes. The caller therefore does not learn the
// size needed from the length.
TEST_F(ServicePortFacade, AByteResultLongerThanTheBufferChangesNothing)
{
    ErrorCallbackRecorder errors;
    Results results;
    results.length = 3;
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 4, 1, results.buffer.data(), &results.length),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(results.length, 3u);
    EXPECT_EQ(results.buffer, Bytes(32, kUntouched));
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_BUFFER_TOO_SMALL});
    EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL),
              "tarvoAccess exception: The specified buffer is too small to hold the data");

    // A capacity equal to the result is enough; 3 failed above for the same four octets.
    results.length = 4;
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 4, 1, results.buffer.data(), &results.length),
              TARVO_OK);
    EXPECT_EQ(results.data(), "01 02 03 04");

    // A function property writes its return code before its data fail to fit.
    static const Bytes four{1, 2, 3, 4};
    // The function property echoes the four octets sent, one more than the capacity of 3. The
    // return code has a variable of its own and so does not depend on the room for the data.
    Results function;
    function.length = 3;
    EXPECT_EQ(tarvo_sp_function_property_state_read(sp, kDevice, kObject, kFunction, four.data(), 4,
                                                    &function.returnCode, function.buffer.data(), &function.length),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(function.returnCode, 0x00);
    EXPECT_EQ(function.length, 3u);
    EXPECT_EQ(function.buffer, Bytes(32, kUntouched));

    // An empty result: length 0, the buffer untouched; no data is valid data.
    Results empty;
    // A null data pointer is accepted along with length 0. The device answers with its return code
    // alone, so the length drops from 32 to 0.
    EXPECT_EQ(tarvo_sp_function_property_command(sp, kDevice, kObject, kFunction, nullptr, 0, &empty.returnCode,
                                                 empty.buffer.data(), &empty.length),
              TARVO_OK);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.returnCode, 0x00);
    EXPECT_EQ(empty.buffer, Bytes(32, kUntouched));
}

// One run through the ways a call can fail short of a null pointer or a bad handle. The list
// checked at the end holds the codes in call order, which also shows that the successful
// unconfirmed write recorded none.
TEST_F(ServicePortFacade, RefusalsMismatchesAndSilenceComeBackAsCodes)
{
    ErrorCallbackRecorder errors;
    Results results;
    // A negative extended return code: its own code, the variable untouched.
    EXPECT_EQ(tarvo_sp_ext_function_property_command(sp, kDevice, kObjectType, 1, kRefusing, nullptr, 0,
                                                     &results.returnCode, results.buffer.data(), &results.length),
              8356);
    EXPECT_EQ(results.returnCode, kUntouched);
    EXPECT_EQ(results.length, 32u);

    // The device keeps other bits than written: the verified write sees the mismatch.
    static const Bytes odd{0x12, 0x35};
    // The device answers with 12 34 and the call compares that with 12 35. The read count of 0
    // further down shows that the comparison uses the answer to the write and sends no read of its
    // own.
    EXPECT_EQ(tarvo_sp_prop_value_write(sp, kDevice, kObject, kMasked, 1, 1, odd.data(), 2), 8198);
    EXPECT_NE(errorText(8198).find("Data mismatch, get: 12 34 expected: 12 35"), std::string::npos) << errorText(8198);

    // An unconfirmed write to a device that never answers.
    device->setFault(Device::PropertyExtValueWriteUnCon, Device::Fault{true});
    // Succeeds although the device is set to stay silent, because this form does not wait for an
    // answer.
    EXPECT_EQ(tarvo_sp_ext_prop_value_write_uncon(sp, kDevice, kObjectType, 1, kWritable, 1, 1, odd.data(), 1),
              TARVO_OK);

    // Inputs refused before anything is sent.
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, 0, 1, 1, results.buffer.data(), &results.length), 8197);
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 0, 1, results.buffer.data(), &results.length),
              8197);
    EXPECT_EQ(device->requests(Device::PropertyValueRead), 0u);
    EXPECT_EQ(results.length, 32u);

    // A silent device: 8196 after the response time-out.
    device->setFault(Device::PropertyValueRead, Device::Fault{true});
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, results.buffer.data(), &results.length),
              8196);
    // Seven calls, five codes: the unconfirmed write records nothing, and the failing ones record
    // one code each. That makes six calls with a result checked plus none hidden behind a second
    // record.
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8356, 8198, 8197, 8197, 8196}));
    EXPECT_EQ(results.buffer, Bytes(32, kUntouched));
}

// Property id 0 makes the description read go by index. Index 1 is property 0x37, the second one
// set up, and the answer carries both the id and the index.
TEST_F(ServicePortFacade, ADescriptionReadByIndexAndAFailedOneLeavesTheRecord)
{
    property_description_t description;
    std::memset(&description, kUntouched, sizeof description);
    EXPECT_EQ(tarvo_sp_property_description_read(sp, kDevice, kObject, 0, 1, &description), TARVO_OK);
    // In order: id 37, index 01, object 01, type 12, then 01 00 for a limit of one element, which
    // SetUp left at its default.
    EXPECT_EQ(bytesOf(description), "37 01 01 12 01 00 03 03");

    // Filled again, since the read before has overwritten the sentinel and the next check has to
    // see that nothing is written.
    std::memset(&description, kUntouched, sizeof description);
    // The object has no property 0x70. The failing read leaves all eight octets of the record as
    // they were.
    EXPECT_EQ(tarvo_sp_property_description_read(sp, kDevice, kObject, 0x70, 0, &description), 8206);
    EXPECT_EQ(bytesOf(description), "EE EE EE EE EE EE EE EE");
}

// Passes one null pointer per call and otherwise usable arguments, so the error can be put down to
// that pointer.
TEST_F(ServicePortFacade, NullPointersAreRefusedBeforeAnythingIsSent)
{
    Results r;
    static const Bytes one{0x01};
    // The first of a pair is the argument name with which the error text has to end; the second is
    // the call that passes null for it. The null data of the write comes with length 1, as null
    // with length 0 can be valid.
    const std::vector<std::pair<std::string, std::function<int32_t()>>> calls = {
        {"data", [&] { return tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, nullptr, &r.length); }},
        {"length", [&] { return tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, r.buffer.data(), nullptr); }},
        {"data", [&] { return tarvo_sp_prop_value_write(sp, kDevice, kObject, kTable, 1, 1, nullptr, 1); }},
        {"description", [&] { return tarvo_sp_property_description_read(sp, kDevice, kObject, kTable, 0, nullptr); }},
        {"return code",
         [&] {
             return tarvo_sp_ext_function_property_command(sp, kDevice, kObjectType, 1, kFunction, one.data(), 1,
                                                           nullptr, r.buffer.data(), &r.length);
         }},
        {"response",
         [&] {
             return tarvo_sp_function_property_command(sp, kDevice, kObject, kFunction, one.data(), 1, &r.returnCode,
                                                       nullptr, &r.length);
         }},
        {"return code",
         [&] { return tarvo_sp_ext_prop_value_write(sp, kDevice, kObjectType, 1, kWritable, 1, 1, one.data(), 1, nullptr); }},
    };
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    // Counts telegrams on the bus and not requests at the device, so a connection set-up or a
    // telegram to nobody would show too.
    EXPECT_EQ(port->bus.sent().size(), 0u);
    EXPECT_EQ(r.length, 32u);
    EXPECT_EQ(r.returnCode, kUntouched);
}

// The facade stores settings and hands them to a service through setDeviceProperties when an
// operation runs. The test calls that method on a service of its own to read back what arrives
// there.
TEST_F(ServicePortFacade, SettingsReachTheServicesWhenTheyRun)
{
    const auto facade = VanticServicePortHolder::lookup(sp);
    // SetUp has set 300; 0 restores the state in which the facade leaves the service's time-out
    // alone.
    ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 0), TARVO_OK);
    tarvo::services::PropertyValueRead service;
    facade->setDeviceProperties(service);
    EXPECT_EQ(service.getTimeout(), 1000u) << "a time-out of 0 leaves the service's own";
    EXPECT_EQ(service.getMaxApduLength(), 15u);
    EXPECT_FALSE(service.isConnectionOriented());

    ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 250), TARVO_OK);
    // 65551 is 65536 + 15. The facade keeps the full number and its getter returns it, but the
    // service receives 16 bits, which leaves 15.
    ASSERT_EQ(tarvo_sp_set_max_apdu_length(sp, 65551), TARVO_OK);
    ASSERT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
    // The same service object is used again, so the new settings have to replace those from the
    // first call.
    facade->setDeviceProperties(service);
    EXPECT_EQ(service.getTimeout(), 250u);
    EXPECT_EQ(service.getMaxApduLength(), 15u) << "the low 16 bits of 65551";
    EXPECT_TRUE(service.isConnectionOriented());
    unsigned int length = 0;
    EXPECT_EQ(tarvo_sp_get_max_apdu_length(sp, &length), TARVO_OK);
    EXPECT_EQ(length, 65551u);

    // A length the services refuse fails every point-to-point operation when it runs.
    ASSERT_EQ(tarvo_sp_set_max_apdu_length(sp, 14), TARVO_OK);
    Results r;
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, r.buffer.data(), &r.length), 8197);
    EXPECT_EQ(port->bus.sent().size(), 0u);
}

// Releasing in the wrong order has to stay harmless: the service port outlives the access port's
// handle, and its own handle can still be released once.
TEST_F(ServicePortFacade, AnAccessPortReleasedFirstLeavesTheServicePortReleasable)
{
    // The result 1 says that the handle was known and has been dropped. TearDown releases both
    // handles a second time.
    ASSERT_EQ(tarvo_ap_release(ap), 1);
    EXPECT_FALSE(port->isOpen());
    // The service port keeps the closed port object, and sends nothing through it.
    Results r;
    // The code comes from the closed port. A service port without any port below it would give
    // 8194 instead.
    EXPECT_EQ(tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, r.buffer.data(), &r.length), 0x1002);
    EXPECT_EQ(tarvo_sp_release(sp), 1);
    EXPECT_EQ(tarvo_sp_release(sp), 0);
}

// Checks that a release ends a pending read by cancelling it, and that it returns after the read's
// operation has finished. Ownership is watched through a weak pointer, which adds no owner of its
// own.
TEST_F(ServicePortFacade, AReleaseDuringAReadCancelsItAndWaitsForItsEnd)
{
    // A silent device keeps the read waiting until something else ends it.
    device->setFault(Device::PropertyValueRead, Device::Fault{true});
    // Long enough that the read cannot time out while the test runs, so its end can only come from
    // the release.
    ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 60000), TARVO_OK);
    // The facade and the shared pointer used to get here are temporaries and gone after this
    // statement. Keeping either would raise the use count checked below.
    const std::weak_ptr<tarvo::services::ServicePort> servicePort =
        VanticServicePortHolder::lookup(sp)->getServicePort();
    // No call returns -1 here, so the value means that the read has not returned yet.
    std::atomic<int32_t> code{-1};
    Results r;
    std::thread reader(
        [&] { code = tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, r.buffer.data(), &r.length); });
    // Waits for the request to reach the device, at most 400 × 5 ms = 2 s. Released sooner, the
    // read might not have started, and the test would cover a different case.
    for (int wait = 0; wait < 400 && device->requests(Device::PropertyValueRead) == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A non-fatal check on purpose of the thread: returning from the test here would destroy a
    // std::thread still joinable, which ends the program.
    EXPECT_EQ(device->requests(Device::PropertyValueRead), 1u);
    // The facade, the read's operation and its service each hold the service port.
    EXPECT_GE(servicePort.use_count(), 3);
    EXPECT_EQ(tarvo_sp_release(sp), 1);
    // The release returns once the read's operation has ended: the facade's handle is dropped and
    // the service is gone; the operation drops its own handle as its very last step, after it
    // has counted itself out, so that one may still be there.
    EXPECT_LE(servicePort.use_count(), 1);
    // The read's code is made from its exception after that, in the reader's thread.
    EXPECT_TRUE(eventually([&] { return code.load() != -1; })) << "the read goes on after the release";
    // The reader writes to code and r, which live on this stack, so it has to end before they go.
    reader.join();
    EXPECT_EQ(code.load(), 8195) << "cancelled, not timed out";
    EXPECT_EQ(tarvo_sp_release(sp), 0);
    // The cancelled read leaves the length at its capacity, like other failures.
    EXPECT_EQ(r.length, 32u);
}

// A thread that holds an operation of the facade (an mc_ call, whose error callback releases the
// service port) while another thread's release waits for that operation: its own release returns
// instead of waiting for the other one, which can end only after the operation.
TEST_F(ServicePortFacade, AReleaseFromAThreadHoldingAnOperationDoesNotWaitForTheReleaseThatWaitsForIt)
{
    // The facade is kept by this pointer, so it stays valid for the operation and for the checks
    // after its handle has gone.
    const auto facade = VanticServicePortHolder::lookup(sp);
    // While this object lives the facade counts an operation as running. The unique_ptr lets the
    // test end it at a chosen moment.
    auto operation = std::make_unique<VanticServicePort::Operation>(*facade);
    std::atomic<int32_t> first{-1};
    // Starts the release that has to wait, since the operation above has not ended.
    std::thread releaser([&] { first = tarvo_sp_release(sp); });
    // Tells whether the first release has begun: from then on getServicePort throws
    // OperationCancelledException. A normal return or another Poco exception counts as no, so the
    // polling goes on.
    const auto releasing = [&] {
        try
        {
            facade->getServicePort();
        }
        catch (const tarvo::services::OperationCancelledException&)
        {
            return true;
        }
        catch (const Poco::Exception&)
        {
        }
        return false;
    };
    EXPECT_TRUE(eventually(releasing)) << "the first release did not begin";
    // Called by the thread that holds the operation. If it waited for the first release, which
    // itself waits for the operation, neither could go on.
    const int32_t second = tarvo_sp_release(sp);
    EXPECT_EQ(first.load(), -1) << "the first release ended while the operation ran";
    // Ends the operation and with it the first release's wait. The join has to come after it.
    operation.reset();
    releaser.join();
    // One of the two releases dropped the handle.
    EXPECT_EQ(first.load() + second, 1);
    EXPECT_EQ(tarvo_sp_release(sp), 0);
}

namespace {

/// A simulated bus port that, once armed, holds the next telegram it is handed until `gate` is
/// set (10 s at the most); `entered` is set once it holds it. The kernel's pass that hands the
/// telegram over cannot end meanwhile, so a release of a service port on this port stays in its
/// stop of the kernel until the test lets the telegram go.
class HoldingBusPort : public SimulatedBusPort
{
public:
    // Opens the gate first, so that a telegram still held can go, and then stops the threads. This
    // has to happen in this destructor: the events and the txImpl override belong to this class
    // and would be gone by the time a base destructor ran.
    ~HoldingBusPort() override
    {
        gate.set();
        stopReinitialization();
        bus.stop();
        stopWorkers();
    }

    // Set by the test's thread and read by the one that sends, hence atomic. It goes back to false
    // with the first telegram, so a later one passes unless the test arms the port again.
    std::atomic<bool> armed{false};
    // A Poco::Event resets itself by default, so one successful wait uses up the signal. The same
    // goes for the gate.
    Poco::Event entered;
    Poco::Event gate;

protected:
    // Sends through the base class in either case; arming the port delays a telegram but does not
    // drop it.
    void txImpl(std::shared_ptr<tarvo::connector::Packet> packet) override
    {
        // The exchange reads and clears the flag in one step, so two telegrams cannot both be
        // held.
        if (armed.exchange(false))
        {
            entered.set();
            // The limit of 10 s lets a failing test end. It also bounds how long a test may count
            // on the release being stuck.
            gate.tryWait(10000);
        }
        SimulatedBusPort::txImpl(std::move(packet));
    }
};

/// The facade on a port that can hold a telegram, with every call of the operations' table,
/// connection-oriented and connectionless, and a module-configuration read.
class ServicePortEndings : public ServicePortFacade
{
protected:
    // Replaces the port made by the base class before SetUp opens it. The member's own initialiser
    // has run by now, so it already points to a port, and both pointers share it.
    ServicePortEndings() { port = holding; }

    struct Call
    {
        std::string name;
        // Applied to the service port before the call, not by the call itself.
        bool connectionOriented;
        std::function<int32_t(int32_t sp)> call;
    };

    // Lists the 12 operations in both modes plus the module-configuration read, 25 calls in all.
    // The results of a call are local to it, so a repeated call starts from fresh buffers.
    static std::vector<Call> calls()
    {
        std::vector<Call> all;
        for (const bool connectionOriented : {false, true})
        {
            for (const auto& operation : operations())
            {
                // The captured reference names a row of the static table and not the loop
                // variable, so it stays valid after this function returns.
                all.push_back({operation.name, connectionOriented, [&operation](int32_t sp) {
                                   Results r;
                                   return operation.call(sp, r);
                               }});
            }
        }
        all.push_back({"mc_read_serial_number", false, [](int32_t sp) {
                           std::uint8_t serial[MC_SERIAL_NUMBER_LENGTH];
                           // The mc_ functions take no handle; service port and device address are
                           // set beforehand and apply to the next call. Setting them inside the
                           // lambda keeps each call independent of what ran before.
                           mc_set_sp(sp);
                           mc_set_ind_addr(kDevice);
                           return static_cast<int32_t>(mc_read_serial_number(serial));
                       }});
        return all;
    }

    /// Every call, three times in a row, fails with the code and records it once with the text.
    void everyCallFailsWith(int32_t code, const std::string& text)
    {
        for (const Call& call : calls())
        {
            SCOPED_TRACE(call.name + (call.connectionOriented ? ", connection-oriented" : ""));
            // The setting may fail too (an unknown handle): only the call's own record counts.
            tarvo_sp_set_co(sp, call.connectionOriented);
            // Drops what the setting may have recorded, so the first round starts with an empty
            // list.
            errors.take();
            for (int round = 0; round < 3; ++round)
            {
                EXPECT_EQ(call.call(sp), code) << "call " << round + 1;
                EXPECT_EQ(errorText(code), text);
                EXPECT_EQ(errors.take(), std::vector<int32_t>{code});
            }
        }
    }

    std::shared_ptr<HoldingBusPort> holding = std::make_shared<HoldingBusPort>();
    ErrorCallbackRecorder errors;
};

} // namespace

// Which code a call gets on a service port that cannot serve it any more, whatever the call.
TEST_F(ServicePortEndings, WhileAReleaseRunsEveryCallIsCancelledAndAfterItTheHandleIsUnknown)
{
    ASSERT_EQ(tarvo_sp_set_response_timeout(sp, 60000), TARVO_OK);
    // Taken before the release, because afterwards the handle no longer leads to the facade.
    const auto facade = VanticServicePortHolder::lookup(sp);
    // Armed before the reader starts, so the read's own telegram is the one held.
    holding->armed = true;
    std::atomic<int32_t> read{-1};
    std::thread reader([&] {
        Results r;
        read = tarvo_sp_prop_value_read(sp, kDevice, kObject, kTable, 1, 1, r.buffer.data(), &r.length);
    });
    // Goes on when the telegram sits in the port. From here the release cannot finish before the
    // gate is opened.
    ASSERT_TRUE(holding->entered.tryWait(5000)) << "the read's telegram never reached the port";
    std::atomic<int32_t> released{-1};
    std::thread releaser([&] { released = tarvo_sp_release(sp); });
    // The read ends as the release cancels it; the release then waits for the telegram held.
    EXPECT_TRUE(eventually([&] { return read.load() != -1; })) << "the release did not end the read";
    reader.join();
    EXPECT_EQ(read.load(), 8195);
    // The read has ended, yet the release has not, which is the state the following calls have to
    // meet.
    ASSERT_EQ(released.load(), -1) << "the release ended while the port held the telegram";

    // All 75 calls run within the 10 s for which the port holds the telegram at most. The next
    // line confirms that the release was still running after the last of them.
    everyCallFailsWith(8195, "Operation canceled");
    EXPECT_EQ(released.load(), -1);

    // Lets the telegram go, upon which the release can finish and return 1.
    holding->gate.set();
    releaser.join();
    EXPECT_EQ(released.load(), 1);
    // The handle is no longer registered, so the lookup fails and the text names the handle. The
    // facade used directly below gives the same code with another text.
    everyCallFailsWith(TARVO_ERROR_UNKNOWN_SERVICE_PORT, "Unknown service-port handle " + std::to_string(sp));
    // A caller that held the facade through the release gets the same code.
    Results r;
    EXPECT_EQ(facade->propertyValueRead(kDevice, kObject, kTable, 1, 1, r.buffer.data(), &r.length),
              TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN_SERVICE_PORT), "The service port has been released");
    // During a release this method throws OperationCancelledException, as the test above uses;
    // after it the exception is an AccessPortException.
    EXPECT_THROW(facade->getServicePort(), tarvo::access::AccessPortException);
    EXPECT_EQ(r.length, 32u);
}

/// How the host ends the access port under the service port: tarvo_ap_close (result 0) or
/// tarvo_ap_release (result 1).
class ServicePortOnAnEndedAccessPort : public ServicePortEndings, public testing::WithParamInterface<bool>
{
};

TEST_P(ServicePortOnAnEndedAccessPort, EveryLaterCallSaysThePortIsNotOpenAndSendsNothing)
{
    const bool release = GetParam();
    // The two ways differ in the result that means success: 1 for a release and TARVO_OK for a
    // close.
    ASSERT_EQ(release ? tarvo_ap_release(ap) : tarvo_ap_close(ap), release ? 1 : TARVO_OK);
    // Taken after the port has ended, so telegrams sent up to then do not count against the calls
    // that follow.
    const std::size_t sent = holding->bus.sent().size();
    everyCallFailsWith(tarvo::access::PortOpenException().code(), "The port is not open");
    EXPECT_EQ(holding->bus.sent().size(), sent) << "something was sent through the closed port";
    // The service port's handle is independent of the access port's and still has to be released
    // by the host.
    EXPECT_EQ(tarvo_sp_release(sp), 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, ServicePortOnAnEndedAccessPort, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AccessPortReleased" : "AccessPortClosed";
                         });

// Uses no fixture, as an unknown handle has to be refused before a port matters. Variables passed
// to the calls hold known values, and one check after all the rounds shows that none was changed.
TEST(ServicePortHandles, UnknownHandlesGive8AndTouchNothing)
{
    ErrorCallbackRecorder errors;
    // A handle that was valid once is the first case. Access port 0 creates a service port without
    // a port below it.
    const int32_t released = tarvo_sp_create(0);
    ASSERT_EQ(tarvo_sp_release(released), 1);
    // The start values 77 and true differ from 0 and false, so a getter that cleared its variable
    // on failure would be noticed.
    unsigned int number = 77;
    bool flag = true;
    property_description_t description;
    ext_property_description_t extended;
    std::memset(&description, kUntouched, sizeof description);
    std::memset(&extended, kUntouched, sizeof extended);
    Results r;
    // Settings, getters and property operations that return a code, each taking the handle to try.
    // Two calls return no code and are checked apart from this list.
    const std::vector<std::function<int32_t(int32_t)>> calls = {
        [](int32_t h) { return tarvo_sp_set_response_timeout(h, 5); },
        [&](int32_t h) { return tarvo_sp_get_response_timeout(h, &number); },
        [](int32_t h) { return tarvo_sp_set_co(h, true); },
        [](int32_t h) { return tarvo_sp_set_max_apdu_length(h, 50); },
        [&](int32_t h) { return tarvo_sp_get_max_apdu_length(h, &number); },
        [](int32_t h) { return tarvo_sp_set_ext_memory_services_used(h, true); },
        [&](int32_t h) { return tarvo_sp_are_ext_memory_services_used(h, &flag); },
        [&](int32_t h) { return tarvo_sp_property_description_read(h, kDevice, 1, 1, 0, &description); },
        [&](int32_t h) { return tarvo_sp_prop_value_read(h, kDevice, 1, 1, 1, 1, r.buffer.data(), &r.length); },
        [&](int32_t h) { return tarvo_sp_prop_value_write(h, kDevice, 1, 1, 1, 1, r.buffer.data(), 1); },
        [&](int32_t h) {
            return tarvo_sp_prop_value_write_without_verify(h, kDevice, 1, 1, 1, 1, r.buffer.data(), 1,
                                                            r.buffer.data(), &r.length);
        },
        [&](int32_t h) {
            return tarvo_sp_function_property_command(h, kDevice, 1, 1, nullptr, 0, &r.returnCode, r.buffer.data(),
                                                      &r.length);
        },
        [&](int32_t h) {
            return tarvo_sp_function_property_state_read(h, kDevice, 1, 1, nullptr, 0, &r.returnCode,
                                                         r.buffer.data(), &r.length);
        },
        [&](int32_t h) { return tarvo_sp_ext_prop_description_read(h, kDevice, 1, 1, 1, 0, &extended); },
        [&](int32_t h) { return tarvo_sp_ext_prop_value_read(h, kDevice, 1, 1, 1, 1, 1, r.buffer.data(), &r.length); },
        [&](int32_t h) {
            return tarvo_sp_ext_prop_value_write(h, kDevice, 1, 1, 1, 1, 1, r.buffer.data(), 1, &r.returnCode);
        },
        [&](int32_t h) { return tarvo_sp_ext_prop_value_write_uncon(h, kDevice, 1, 1, 1, 1, 1, r.buffer.data(), 1); },
        [&](int32_t h) {
            return tarvo_sp_ext_function_property_command(h, kDevice, 1, 1, 1, nullptr, 0, &r.returnCode,
                                                          r.buffer.data(), &r.length);
        },
        [&](int32_t h) {
            return tarvo_sp_ext_function_property_state_read(h, kDevice, 1, 1, 1, nullptr, 0, &r.returnCode,
                                                             r.buffer.data(), &r.length);
        },
    };
    for (const int32_t handle : {released, -1, 0, 0x7FFFFFF0})
    {
        SCOPED_TRACE(handle);
        for (std::size_t call = 0; call < calls.size(); ++call)
        {
            SCOPED_TRACE(call);
            EXPECT_EQ(calls[call](handle), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
        }
        // It has no way to return an error code, so it answers false and records the error.
        EXPECT_FALSE(tarvo_sp_is_co(handle));
        EXPECT_EQ(tarvo_sp_release(handle), 0);
        // One record for each call in the list plus one for tarvo_sp_is_co. A release of an
        // unknown handle returns 0 and records nothing.
        EXPECT_EQ(errors.take(), std::vector<int32_t>(calls.size() + 1, TARVO_ERROR_UNKNOWN_SERVICE_PORT));
    }
    // The last handle tried: 0x7FFFFFF0 is 2147483632.
    EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN_SERVICE_PORT), "Unknown service-port handle 2147483632");
    EXPECT_EQ(number, 77u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(bytesOf(description), "EE EE EE EE EE EE EE EE");
    EXPECT_EQ(bytesOf(extended), "EE EE EE EE EE EE EE EE EE EE EE EE EE EE");
    EXPECT_EQ(r.buffer, Bytes(32, kUntouched));
    EXPECT_EQ(r.length, 32u);
    EXPECT_EQ(r.returnCode, kUntouched);
}

// A failed create has to leave the shared key counter alone, and it calls the error callback
// twice. The test draws one key first and works out the following ones from it.
TEST(ServicePortHandles, AFailedCreateRecordsTwiceAndDrawsNoKey)
{
    ErrorCallbackRecorder errors;
    // This draws the key and does not just look at it, so the next handle is before + 1.
    const unsigned int before = VanticAccessHolder::getNextCallbackKey();
    EXPECT_EQ(tarvo_sp_create(0x7FFFFFF0), -1);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{TARVO_ERROR_UNKNOWN_ACCESS_PORT, TARVO_ERROR_UNKNOWN_ACCESS_PORT}));

    const int32_t neverOpened = tarvo_ap_create();
    ASSERT_EQ(neverOpened, static_cast<int32_t>(before + 1)) << "the failed create drew no key";
    // The access port's handle is known but no port has been opened for it, which gives 8205 and
    // not the code for an unknown handle.
    EXPECT_EQ(tarvo_sp_create(neverOpened), -1);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8205, 8205}));
    EXPECT_EQ(errorText(8205), "Access port not set");

    const int32_t unbound = tarvo_sp_create(0);
    // The access port took before + 1. Getting before + 2 shows that the second failed create drew
    // no key either.
    EXPECT_EQ(unbound, static_cast<int32_t>(before + 2));
    EXPECT_TRUE(VanticServicePortHolder::instance().has(unbound));
    EXPECT_EQ(tarvo_sp_release(unbound), 1);
    EXPECT_EQ(tarvo_sp_release(unbound), 0);
    EXPECT_FALSE(VanticServicePortHolder::instance().has(unbound));
    EXPECT_EQ(tarvo_ap_release(neverOpened), 1);
    // Neither the successful creates nor the second release of the same handle recorded an error.
    EXPECT_EQ(errors.take(), std::vector<int32_t>{});
}

// Without a port below it a service port still stores and returns its settings; just the
// operations fail, with 8194.
TEST(ServicePortHandles, AnUnboundServicePortKeepsItsSettingsAndFailsEveryOperation)
{
    ErrorCallbackRecorder errors;
    const int32_t sp = tarvo_sp_create(0);
    ASSERT_GE(sp, 1);
    // The start values differ from the defaults 0, 15 and false, so a getter that wrote nothing
    // would fail the checks.
    unsigned int timeout = 9;
    unsigned int length = 9;
    bool used = true;
    EXPECT_EQ(tarvo_sp_get_response_timeout(sp, &timeout), TARVO_OK);
    EXPECT_EQ(tarvo_sp_get_max_apdu_length(sp, &length), TARVO_OK);
    EXPECT_EQ(tarvo_sp_are_ext_memory_services_used(sp, &used), TARVO_OK);
    EXPECT_EQ(timeout, 0u);
    EXPECT_EQ(length, 15u);
    EXPECT_FALSE(used);
    EXPECT_FALSE(tarvo_sp_is_co(sp));

    EXPECT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
    EXPECT_EQ(tarvo_sp_set_response_timeout(sp, 250), TARVO_OK);
    // The getter returns the whole 65551, although a service would receive just the low 16 bits,
    // 15.
    EXPECT_EQ(tarvo_sp_set_max_apdu_length(sp, 65551), TARVO_OK);
    EXPECT_EQ(tarvo_sp_set_ext_memory_services_used(sp, true), TARVO_OK);
    EXPECT_TRUE(tarvo_sp_is_co(sp));
    EXPECT_EQ(tarvo_sp_get_response_timeout(sp, &timeout), TARVO_OK);
    EXPECT_EQ(tarvo_sp_get_max_apdu_length(sp, &length), TARVO_OK);
    EXPECT_EQ(tarvo_sp_are_ext_memory_services_used(sp, &used), TARVO_OK);
    EXPECT_EQ(timeout, 250u);
    EXPECT_EQ(length, 65551u);
    EXPECT_TRUE(used);
    // The facade itself gives the same answer as the C getter, so the setting is stored there.
    EXPECT_TRUE(VanticServicePortHolder::lookup(sp)->areExtendedMemoryServiceUsed());
    EXPECT_EQ(tarvo_sp_set_ext_memory_services_used(sp, false), TARVO_OK);
    EXPECT_EQ(tarvo_sp_are_ext_memory_services_used(sp, &used), TARVO_OK);
    EXPECT_FALSE(used);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{});

    Results r;
    for (const auto& operation : operations())
    {
        SCOPED_TRACE(operation.name);
        // The wrappers reuse one Results object, which does no harm because the calls fail before
        // they produce data.
        EXPECT_EQ(operation.call(sp, r), 8194);
    }
    EXPECT_EQ(errors.take(), std::vector<int32_t>(operations().size(), 8194));
    EXPECT_EQ(errorText(8194), "Service port not set");
    EXPECT_EQ(r.returnCode, kUntouched);
    EXPECT_EQ(tarvo_sp_release(sp), 1);
}

// Handles are drawn from a counter that can be set back, so a number may come up again while its
// facade still exists. Such a number has to be passed over, or the older facade would lose its
// handle.
TEST(ServicePortHandles, AKeyStillRegisteredWhenTheCounterComesRoundIsSkipped)
{
    const unsigned int before = VanticAccessHolder::getNextCallbackKey();
    const int32_t held = tarvo_sp_create(0);
    // With the counter at held - 1 the next number would be held, which is still registered, so
    // the create has to go on to held + 1.
    VanticAccessHolder::setLastKey(held - 1);
    const int32_t next = tarvo_sp_create(0);
    EXPECT_EQ(next, held + 1);
    EXPECT_TRUE(VanticServicePortHolder::instance().has(held)) << "the older facade keeps its handle";
    EXPECT_EQ(tarvo_sp_release(next), 1);
    EXPECT_EQ(tarvo_sp_release(held), 1);
    // Leave the counter above every key handed out here.
    VanticAccessHolder::setLastKey(static_cast<int>(before) + 100);
}

// Memory, authorisation and keys

namespace {

/// One of the three single-telegram reads: where it reads and the device's cells it reads.
struct MemoryReadCase
{
    const char* name;
    // One signature for the three reads, with the address in 32 bits; the wrapper narrows it where
    // the C function takes less.
    std::function<int32_t(int32_t sp, std::uint32_t address, std::uint8_t count, Results& r)> call;
    std::uint32_t address;
    // The device keeps user memory apart from its other memory. The extended read works on the
    // latter, so false is right for it too.
    bool userMemory;
    std::uint16_t apci;
};

const std::vector<MemoryReadCase>& memoryReads()
{
    static const std::vector<MemoryReadCase> table = {
        {"memory",
         [](int32_t sp, std::uint32_t a, std::uint8_t n, Results& r) {
             // The C function takes a 16-bit address. The addresses used with this row fit, so the
             // cast loses nothing.
             return tarvo_sp_memory_read(sp, kDevice, static_cast<std::uint16_t>(a), n, r.buffer.data(), &r.length);
         },
         0x0100, false, Device::MemoryRead},
        {"user memory",
         [](int32_t sp, std::uint32_t a, std::uint8_t n, Results& r) {
             return tarvo_sp_user_memory_read(sp, kDevice, a, n, r.buffer.data(), &r.length);
         },
         0x12345, true, Device::UserMemoryRead},
        {"extended memory",
         [](int32_t sp, std::uint32_t a, std::uint8_t n, Results& r) {
             return tarvo_sp_ext_memory_read(sp, kDevice, a, n, r.buffer.data(), &r.length);
         },
         0x123456, false, Device::MemoryExtendedRead},
    };
    return table;
}

/// The bytes 0x40, 0x41, ... of a block.
Bytes counting(std::size_t count)
{
    // Consecutive values make a misplaced or missing octet visible. They repeat after 256 octets,
    // far above the 32 used here.
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x40 + i);
    return bytes;
}

} // namespace

// Runs the three reads with the extended flag set and shows that it does not redirect them. Then
// come the usual failures: a refusal, a count too large and silence.
TEST_F(ServicePortFacade, MemoryReadsCopyOutByTheRuleAndIgnoreTheExtendedFlag)
{
    ASSERT_EQ(tarvo_sp_set_ext_memory_services_used(sp, true), TARVO_OK);
    const Bytes stored{0xA1, 0xA2, 0xA3, 0xA4};
    for (const MemoryReadCase& read : memoryReads())
    {
        SCOPED_TRACE(read.name);
        (read.userMemory ? device->userMemory : device->memory).set(read.address, stored);
        Results exact;
        exact.length = 4;
        EXPECT_EQ(read.call(sp, read.address, 4, exact), TARVO_OK);
        EXPECT_EQ(exact.data(), "A1 A2 A3 A4");
        // The result has four octets, so the fifth has to be untouched.
        EXPECT_EQ(exact.buffer[4], kUntouched);

        Results small;
        small.length = 3;
        // The device is asked before the capacity is compared, so this failing read counts as a
        // request too, which makes two per service.
        EXPECT_EQ(read.call(sp, read.address, 4, small), TARVO_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(small.length, 3u);
        EXPECT_EQ(small.buffer, Bytes(32, kUntouched));
        EXPECT_EQ(device->requests(read.apci), 2u) << "each read through its own service";
    }
    // Three reads, two calls each, make 6. The sum would be higher if a later row had also used
    // the service of an earlier one, which the check inside the loop cannot see.
    EXPECT_EQ(device->requests(Device::MemoryRead) + device->requests(Device::UserMemoryRead) +
                  device->requests(Device::MemoryExtendedRead),
              6u);

    // A count the device refuses, one beyond what a telegram carries, and silence.
    ErrorCallbackRecorder errors;
    device->memory.deny(0x0200);
    Results r;
    EXPECT_EQ(tarvo_sp_memory_read(sp, kDevice, 0x0200, 1, r.buffer.data(), &r.length), 8206);
    // 13 octets are one too many for a memory read telegram, whose limit is 12, so the call fails
    // with 8197 before sending.
    EXPECT_EQ(tarvo_sp_memory_read(sp, kDevice, 0x0100, 13, r.buffer.data(), &r.length), 8197);
    device->setFault(Device::UserMemoryRead, Device::Fault{true});
    EXPECT_EQ(tarvo_sp_user_memory_read(sp, kDevice, 0x12345, 1, r.buffer.data(), &r.length), 8196);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8206, 8197, 8196}));
    EXPECT_EQ(r.length, 32u);
    EXPECT_EQ(r.buffer, Bytes(32, kUntouched));
}

// Runs the six writing forms twice, first with no data and then with three octets. They write to
// separate addresses, so each form's octets can be checked afterwards.
TEST_F(ServicePortFacade, MemoryWritesLandAndEmptyOnesSendNothing)
{
    static const Bytes data{0x11, 0x22, 0x33};
    Results r;
    const std::vector<std::pair<std::string, std::function<int32_t(const std::uint8_t*, std::uint32_t)>>> writes = {
        {"memory",
         [&](const std::uint8_t* d, std::uint32_t n) { return tarvo_sp_memory_write(sp, kDevice, 0x0300, d, n); }},
        {"memory without verify",
         [&](const std::uint8_t* d, std::uint32_t n) {
             return tarvo_sp_memory_write_without_verify(sp, kDevice, 0x0310, d, n, r.buffer.data(), &r.length);
         }},
        {"user memory",
         [&](const std::uint8_t* d, std::uint32_t n) {
             return tarvo_sp_user_memory_write(sp, kDevice, 0x10300, d, n);
         }},
        {"user memory without verify",
         [&](const std::uint8_t* d, std::uint32_t n) {
             return tarvo_sp_user_memory_write_without_verify(sp, kDevice, 0x10310, d, n, r.buffer.data(), &r.length);
         }},
        {"extended memory",
         [&](const std::uint8_t* d, std::uint32_t n) {
             return tarvo_sp_ext_memory_write(sp, kDevice, 0x200300, d, n);
         }},
        {"memory block",
         [&](const std::uint8_t* d, std::uint32_t n) {
             return tarvo_sp_memory_block_write(sp, kDevice, 0x0320, d, n);
         }},
    };
    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE(name);
        // Length 0 gives 8197 even with a null pointer; a null pointer is reported as such when
        // the length is not 0.
        EXPECT_EQ(write(nullptr, 0), 8197);
        EXPECT_EQ(write(data.data(), 0), 8197);
    }
    EXPECT_EQ(port->bus.sent().size(), 0u);
    EXPECT_EQ(r.length, 32u);

    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE(name);
        // The length is both input and output. The forms without verify leave 3 in it, so it goes
        // back to 32 before the next form.
        r = Results{};
        EXPECT_EQ(write(data.data(), 3), TARVO_OK);
    }
    for (const std::uint32_t address : {0x0300u, 0x0310u, 0x200300u, 0x0320u})
        EXPECT_EQ(hexText(device->memory.get(address, 3)), "11 22 33") << address;
    for (const std::uint32_t address : {0x10300u, 0x10310u})
        EXPECT_EQ(hexText(device->userMemory.get(address, 3)), "11 22 33") << address;
    // The plain write, the one without verify and the block write. The block lies below 0x10000
    // and the extended flag is off, so it uses the memory service.
    EXPECT_EQ(device->requests(Device::MemoryWrite), 3u);
    EXPECT_EQ(device->requests(Device::MemoryRead), 3u) << "each memory write read back";
    // Both user memory forms, each read back once; the form without verify reads back as well.
    EXPECT_EQ(device->requests(Device::UserMemoryWrite), 2u);
    EXPECT_EQ(device->requests(Device::UserMemoryRead), 2u);
    EXPECT_EQ(device->requests(Device::MemoryExtendedWrite), 1u);
}

// Protected cells accept a write but keep their content, so the read-back differs. The memory form
// without verify returns those octets, while the user memory form of the same name compares them
// and fails with 8198.
TEST_F(ServicePortFacade, AReadBackThatDiffersIsHandedBackOnlyByTheMemoryForm)
{
    static const Bytes data{0x01, 0x02};
    device->memory.set(0x0400, {0xAA, 0xBB});
    device->memory.protect(0x0400, 2);
    device->userMemory.set(0x10400, {0xAA, 0xBB});
    device->userMemory.protect(0x10400, 2);

    Results memory;
    EXPECT_EQ(tarvo_sp_memory_write_without_verify(sp, kDevice, 0x0400, data.data(), 2, memory.buffer.data(),
                                                   &memory.length),
              TARVO_OK);
    EXPECT_EQ(memory.data(), "AA BB");
    // The verifying write to the same cells fails, and its text shows the octets read before those
    // expected.
    EXPECT_EQ(tarvo_sp_memory_write(sp, kDevice, 0x0400, data.data(), 2), 8198);
    EXPECT_NE(errorText(8198).find("Data mismatch, get: AA BB expected: 01 02"), std::string::npos) << errorText(8198);

    Results user;
    EXPECT_EQ(tarvo_sp_user_memory_write_without_verify(sp, kDevice, 0x10400, data.data(), 2, user.buffer.data(),
                                                        &user.length),
              8198);
    EXPECT_EQ(user.length, 32u);
    EXPECT_EQ(user.buffer, Bytes(32, kUntouched));
    // Two octets further on the cells are not protected, so the comparison succeeds and the
    // read-back is copied out.
    EXPECT_EQ(tarvo_sp_user_memory_write_without_verify(sp, kDevice, 0x10402, data.data(), 2, user.buffer.data(),
                                                        &user.length),
              TARVO_OK);
    EXPECT_EQ(user.data(), "01 02") << "compared, so the bytes written";

    // Capacity 1 for a read-back of two octets. The error concerns the copy alone: the device has
    // already been written, so a caller cannot take this code to mean that nothing happened.
    Results small;
    small.length = 1;
    EXPECT_EQ(tarvo_sp_memory_write_without_verify(sp, kDevice, 0x0410, data.data(), 2, small.buffer.data(),
                                                   &small.length),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(hexText(device->memory.get(0x0410, 2)), "01 02") << "written before the copy-out failed";
    EXPECT_EQ(small.length, 1u);
}

// The block read returns the first readable run in the range asked for and sets the address to its
// start. It therefore changes a parameter of the caller even when the copy-out fails afterwards.
TEST_F(ServicePortFacade, AMemoryBlockReadSkipsRefusedBytesAndReplacesTheAddressFirst)
{
    for (std::uint32_t a = 0x0500; a < 0x0505; ++a)
        device->memory.deny(a);
    Results r;
    std::uint32_t address = 0x0500;
    // All five octets are refused. That counts as success with nothing read: length 0, and address
    // 0 instead of 0x0500.
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 5, r.buffer.data(), &r.length), TARVO_OK);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(r.buffer, Bytes(32, kUntouched));

    // Refused bytes in front are skipped, the first refused one after the run ends it.
    device->memory.set(0x0600, counting(8));
    // With 0x0600 and 0x0605 refused, the run goes from 0x0601 to 0x0604, that is 41 42 43 44. The
    // octets at 0x0606 and 0x0607 could be read but lie behind the gap and are not returned.
    device->memory.deny(0x0600);
    device->memory.deny(0x0605);
    r = Results{};
    address = 0x0600;
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 8, r.buffer.data(), &r.length), TARVO_OK);
    EXPECT_EQ(address, 0x0601u);
    EXPECT_EQ(r.data(), "41 42 43 44");

    r = Results{};
    // One less than the run of four, so the copy-out fails after the address has been set.
    r.length = 3;
    address = 0x0600;
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 8, r.buffer.data(), &r.length),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(address, 0x0601u) << "replaced before the copy-out";
    EXPECT_EQ(r.length, 3u);
    EXPECT_EQ(r.buffer, Bytes(32, kUntouched));

    // A failure other than a refusal fails the call and leaves the address.
    device->setFault(Device::MemoryRead, Device::Fault{true});
    address = 0x0601;
    // A time-out is not taken for a refused octet: the call ends with 8196 instead of skipping
    // ahead.
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 2, r.buffer.data(), &r.length), 8196);
    EXPECT_EQ(address, 0x0601u);
}

// Counts the requests at the device to see which services carry a block and how it is cut up. The
// counters run on through the test, so later numbers include the earlier steps.
TEST_F(ServicePortFacade, MemoryBlocksPickTheirServicesByTheExtendedFlag)
{
    const Bytes block = counting(32);
    struct Count
    {
        unsigned int memory, user, extended;
    };
    const auto reads = [this] {
        return Count{device->requests(Device::MemoryRead), device->requests(Device::UserMemoryRead),
                     device->requests(Device::MemoryExtendedRead)};
    };
    const auto writes = [this] {
        return Count{device->requests(Device::MemoryWrite), device->requests(Device::UserMemoryWrite),
                     device->requests(Device::MemoryExtendedWrite)};
    };

    // Without the flag: the memory services below 0x10000, the user memory services from there.
    device->memory.set(0xFFF0, Bytes(block.begin(), block.begin() + 16));
    // The block's second half goes into user memory, since from 0x10000 on the read without the
    // flag looks there.
    device->userMemory.set(0x10000, Bytes(block.begin() + 16, block.end()));
    Results r;
    // 32 octets from 0xFFF0 cross 0x10000 in the middle, 16 on either side. The service changes
    // there, so no telegram may span that address.
    std::uint32_t address = 0xFFF0;
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 32, r.buffer.data(), &r.length), TARVO_OK);
    EXPECT_EQ(address, 0xFFF0u);
    EXPECT_EQ(r.data(), hexText(block));
    Count seen = reads();
    EXPECT_EQ(seen.memory, 2u) << "12 and 4 octets, the second ending at 0xFFFF";
    EXPECT_EQ(seen.user, 2u) << "11 and 5 octets";
    EXPECT_EQ(seen.extended, 0u);
    // One past 0xFFFFF, the last address reached without the flag, so the call is refused with
    // 8197.
    address = 0x100000;
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 1, r.buffer.data(), &r.length), 8197);

    static const Bytes fresh = counting(32);
    // Written as 11 + 11 + 10 octets: user memory is not cut at 0x20000, which would take four
    // telegrams.
    EXPECT_EQ(tarvo_sp_memory_block_write(sp, kDevice, 0x1FFF0, fresh.data(), 32), TARVO_OK);
    // 8 octets go to the memory service up to 0xFFFF and 8 to user memory. With the three of the
    // call before, that gives the 4 user memory writes and the single memory write.
    EXPECT_EQ(tarvo_sp_memory_block_write(sp, kDevice, 0xFFF8, fresh.data(), 16), TARVO_OK);
    Count written = writes();
    EXPECT_EQ(written.memory, 1u);
    EXPECT_EQ(written.user, 4u);
    EXPECT_EQ(written.extended, 0u);
    EXPECT_EQ(hexText(device->userMemory.get(0x1FFF0, 32)), hexText(fresh));

    // With the flag: the extended services for every chunk, up to 0xFFFFFF.
    ASSERT_EQ(tarvo_sp_set_ext_memory_services_used(sp, true), TARVO_OK);
    device->memory.set(0xFFFFF0, Bytes(block.begin(), block.begin() + 16));
    r = Results{};
    // The 16 octets end exactly at 0xFFFFFF, the last address of the range.
    address = 0xFFFFF0;
    EXPECT_EQ(tarvo_sp_memory_block_read(sp, kDevice, &address, 16, r.buffer.data(), &r.length), TARVO_OK);
    EXPECT_EQ(address, 0xFFFFF0u);
    EXPECT_EQ(r.data(), hexText(Bytes(block.begin(), block.begin() + 16)));
    seen = reads();
    EXPECT_EQ(seen.memory, 3u) << "one more: the read-back of the memory chunk written";
    EXPECT_EQ(seen.user, 6u) << "four more: the read-backs of the user memory chunks";
    EXPECT_EQ(seen.extended, 2u) << "10 and 6 octets";

    // The address would suit the memory service, but the flag decides: 20 octets go out as two
    // extended writes, and the other two counters stay at 1 and 4.
    EXPECT_EQ(tarvo_sp_memory_block_write(sp, kDevice, 0x00F0, fresh.data(), 20), TARVO_OK);
    written = writes();
    EXPECT_EQ(written.memory, 1u);
    EXPECT_EQ(written.user, 4u);
    EXPECT_EQ(written.extended, 2u);
    EXPECT_EQ(hexText(device->memory.get(0x00F0, 20)), hexText(Bytes(fresh.begin(), fresh.begin() + 20)));
}

// The level is passed by pointer and has to keep its value when a call fails. The test goes
// through a refusal, a success, a wrong answer and silence.
TEST_F(ServicePortFacade, KeyLevelsAreWrittenOnlyWhenTheDeviceAnswered)
{
    ErrorCallbackRecorder errors;
    // A fresh device grants no level below 15, so it refuses every key write.
    std::uint8_t level = 2;
    EXPECT_EQ(tarvo_sp_key_write(sp, kDevice, &level, 0x55667788), 8206);
    EXPECT_EQ(level, 2);

    // Gives the device a key for level 0, high octet first, so the number 0x11223344 matches it.
    device->withState([](Device::State& state) { state.keys[0] = {0x11, 0x22, 0x33, 0x44}; });
    level = 255;
    // Grants level 0, which allows the key write that was refused above.
    EXPECT_EQ(tarvo_sp_authorize_request(sp, kDevice, 0x11223344, &level), TARVO_OK);
    EXPECT_EQ(level, 0);
    level = 2;
    EXPECT_EQ(tarvo_sp_key_write(sp, kDevice, &level, 0x55667788), TARVO_OK);
    EXPECT_EQ(level, 2);
    // Copied into Bytes inside the callback, so the state is not touched outside withState.
    const Bytes written = device->withState([](Device::State& state) {
        return Bytes(state.keys[2].begin(), state.keys[2].end());
    });
    EXPECT_EQ(hexText(written), "55 66 77 88");
    level = 255;
    // The device grants level 2 for the new key, so it was stored under the level asked for.
    EXPECT_EQ(tarvo_sp_authorize_request(sp, kDevice, 0x55667788, &level), TARVO_OK);
    EXPECT_EQ(level, 2);

    // The third member makes the device answer the key write with a wrong level. The answer is
    // compared with the level sent, and the mismatch gives 8198.
    device->setFault(Device::KeyWrite, Device::Fault{false, false, true});
    level = 3;
    EXPECT_EQ(tarvo_sp_key_write(sp, kDevice, &level, 0x01020304), 8198);
    EXPECT_EQ(errorText(8198), "Device error: Access level mismatch");
    EXPECT_EQ(level, 3);

    device->setFault(Device::AuthorizeRequest, Device::Fault{true});
    level = 255;
    EXPECT_EQ(tarvo_sp_authorize_request(sp, kDevice, 0x11223344, &level), 8196);
    EXPECT_EQ(level, 255);
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{8206, 8198, 8196}));
}

// Collects the log texts of authorisations and key writes that succeed, are refused and time out,
// adds the error texts, and searches them for both keys in several notations.
TEST_F(ServicePortFacade, NoKeyReachesALogOrAnErrorText)
{
    device->withState([](Device::State& state) { state.keys[1] = {0x11, 0x22, 0x33, 0x44}; });
    ErrorCallbackRecorder errors;
    std::vector<std::string> texts;
    {
        // Captures the log messages while it lives, so it is created before the first request. The
        // texts are copied out before the block ends.
        EveryLogger logs;
        // Connection-oriented first and connectionless later, so that the logging of both modes is
        // covered.
        ASSERT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
        std::uint8_t level = 255;
        EXPECT_EQ(tarvo_sp_authorize_request(sp, kDevice, 0x11223344, &level), TARVO_OK);
        EXPECT_EQ(level, 1);
        level = 4;
        EXPECT_EQ(tarvo_sp_key_write(sp, kDevice, &level, 0x55667788), TARVO_OK);
        level = 0;
        // Access at level 1 is enough to write the key of level 4 but not that of level 0, which
        // gives the refused case.
        EXPECT_EQ(tarvo_sp_key_write(sp, kDevice, &level, 0x55667788), 8206);
        ASSERT_EQ(tarvo_sp_set_co(sp, false), TARVO_OK);
        device->setFault(Device::AuthorizeRequest, Device::Fault{true});
        EXPECT_EQ(tarvo_sp_authorize_request(sp, kDevice, 0x11223344, &level), 8196);
        texts = logs.texts();
    }
    // Without any text the search below would pass without having looked at anything.
    ASSERT_FALSE(texts.empty()) << "the requests are logged, their keys hidden";
    for (const int32_t code : errors.take())
        texts.push_back(errorText(code));
    for (const std::uint32_t key : {0x11223344u, 0x55667788u})
    {
        // A key can be written in more than one way, so each form is searched for, and the text is
        // put through squeezed() before it is compared.
        for (const std::string& form : EveryLogger::formsOf(key))
        {
            for (const std::string& text : texts)
                EXPECT_EQ(EveryLogger::squeezed(text).find(form), std::string::npos) << form << " in: " << text;
        }
    }
}

// Two checks with one list of calls: first with a valid handle, where the null pointer is
// reported, then with unknown handles, where the handle is reported although a pointer is null.
// The order of the two checks inside the functions is part of what is tested.
TEST_F(ServicePortFacade, MemoryAndKeyOperationsRefuseNullPointersAndUnknownHandles)
{
    static const Bytes one{0x01};
    Results r;
    std::uint32_t address = 0x0100;
    std::uint8_t level = 1;
    // As in the property test, the first of a pair is the name that ends the error text. The
    // handle is a parameter here, so the same calls serve both rounds.
    const std::vector<std::pair<std::string, std::function<int32_t(int32_t)>>> calls = {
        {"data", [&](int32_t h) { return tarvo_sp_memory_read(h, kDevice, 0x0100, 1, nullptr, &r.length); }},
        {"length",
         [&](int32_t h) { return tarvo_sp_user_memory_read(h, kDevice, 0x0100, 1, r.buffer.data(), nullptr); }},
        {"data", [&](int32_t h) { return tarvo_sp_ext_memory_read(h, kDevice, 0x0100, 1, nullptr, &r.length); }},
        {"data", [&](int32_t h) { return tarvo_sp_memory_write(h, kDevice, 0x0100, nullptr, 1); }},
        {"read-back",
         [&](int32_t h) {
             return tarvo_sp_memory_write_without_verify(h, kDevice, 0x0100, one.data(), 1, nullptr, &r.length);
         }},
        {"data", [&](int32_t h) { return tarvo_sp_user_memory_write(h, kDevice, 0x0100, nullptr, 1); }},
        {"read-back length",
         [&](int32_t h) {
             return tarvo_sp_user_memory_write_without_verify(h, kDevice, 0x0100, one.data(), 1, r.buffer.data(),
                                                              nullptr);
         }},
        {"data", [&](int32_t h) { return tarvo_sp_ext_memory_write(h, kDevice, 0x0100, nullptr, 1); }},
        {"memory address",
         [&](int32_t h) { return tarvo_sp_memory_block_read(h, kDevice, nullptr, 1, r.buffer.data(), &r.length); }},
        {"data", [&](int32_t h) { return tarvo_sp_memory_block_read(h, kDevice, &address, 1, nullptr, &r.length); }},
        {"data", [&](int32_t h) { return tarvo_sp_memory_block_write(h, kDevice, 0x0100, nullptr, 1); }},
        {"level", [&](int32_t h) { return tarvo_sp_authorize_request(h, kDevice, 0x11223344, nullptr); }},
        {"level", [&](int32_t h) { return tarvo_sp_key_write(h, kDevice, nullptr, 0x11223344); }},
    };
    ErrorCallbackRecorder errors;
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(sp), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    EXPECT_EQ(port->bus.sent().size(), 0u);
    EXPECT_EQ(errors.take(), std::vector<int32_t>(calls.size(), TARVO_ERROR_NULL_POINTER));

    // An unknown handle: 8, every argument as it was, also where a null one would be refused.
    for (const int32_t handle : {-1, 0, sp + 1000})
    {
        for (const auto& entry : calls)
            EXPECT_EQ(entry.second(handle), TARVO_ERROR_UNKNOWN_SERVICE_PORT) << entry.first;
    }
    // Three handles with 13 calls each make 39 records.
    EXPECT_EQ(errors.take(), std::vector<int32_t>(3 * calls.size(), TARVO_ERROR_UNKNOWN_SERVICE_PORT));
    EXPECT_EQ(address, 0x0100u);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(r.length, 32u);
    EXPECT_EQ(r.buffer, Bytes(32, kUntouched));
}

// Load state and programming mode

namespace {

constexpr std::uint8_t kLoadStateControl = 5;

/// The device's programming-mode octets where the test puts them: property 54 of object 0 (when
/// `property`) and memory octet 0x60, both with the mode on.
void placeProgMode(Device& device, bool property)
{
    // Erasing the property is what makes a property read fail, so that the form with a fallback
    // goes on to the memory octet.
    device.withState([property](Device::State& state) {
        auto& properties = state.objects[0].properties;
        if (property)
            properties[Device::ProgModeProperty].elements = {0x01};
        else
            properties.erase(Device::ProgModeProperty);
    });
    // Bit 0 is the mode and bit 7 the parity that goes with it: on is 0x81 and off is 0x00, both
    // with an even number of ones.
    device.memory.set(Device::ProgModeMemory, {0x81});
}

} // namespace

// A load event carries the event octet and nine more. The device is set to keep all ten, so its
// answer is no single load state and the writes fail; what they sent is then checked on the bus.
TEST_F(ServicePortFacade, LoadStatesAndTheNineOctetsOfALoadEvent)
{
    device->withState([](Device::State& state) {
        auto& control = state.objects[kObject].properties[kLoadStateControl];
        control.elementSize = 10;
        control.elements = Bytes(10, 0);
    });
    std::uint8_t loadState = kUntouched;
    // The device answers the write with the ten octets it keeps: no load state of one octet.
    EXPECT_EQ(tarvo_sp_load_state_write(sp, kDevice, kObject, 0x01, &loadState), 8198);
    EXPECT_EQ(errorText(8198), "Device error: Expected data size is 1 (PID_LOAD_STATE_CONTROL, PDT_CONTROL)");
    EXPECT_EQ(loadState, kUntouched);
    static const Bytes zeros(9, 0);
    static const Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine zero octets given explicitly have to produce the same telegram as the short form, which
    // has no argument for them.
    EXPECT_EQ(tarvo_sp_load_state_write_ex(sp, kDevice, kObject, 0x01, zeros.data(), &loadState), 8198);
    EXPECT_EQ(tarvo_sp_load_state_write_ex(sp, kDevice, kObject, 0x01, nine.data(), &loadState), 8198);
    EXPECT_EQ(loadState, kUntouched);
    const auto sent = port->bus.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(hexText(sent[0]), hexText(sent[1])) << "nine zero octets either way";
    // The event 01 comes first and the nine octets follow in the order given.
    EXPECT_NE(hexText(sent[2]).find("01 01 02 03 04 05 06 07 08 09"), std::string::npos) << hexText(sent[2]);

    device->withState([](Device::State& state) {
        auto& control = state.objects[kObject].properties[kLoadStateControl];
        // With one octet per element the read succeeds, which ties the failures above to the size
        // of the answer.
        control.elementSize = 1;
        control.elements = {0x02};
    });
    EXPECT_EQ(tarvo_sp_load_state_read(sp, kDevice, kObject, &loadState), TARVO_OK);
    EXPECT_EQ(loadState, 0x02);
    device->setFault(Device::PropertyValueRead, Device::Fault{true});
    loadState = kUntouched;
    EXPECT_EQ(tarvo_sp_load_state_read(sp, kDevice, kObject, &loadState), 8196);
    EXPECT_EQ(loadState, kUntouched);
}

// The forms of the read differ in where they look, so the test counts the requests per service. A
// right mode from the wrong source would pass a check of the mode alone.
TEST_F(ServicePortFacade, ProgrammingModeReadsAskWhereTheirFormSays)
{
    struct Case
    {
        const char* name;
        std::function<int32_t(bool*)> call;
        // False removes the property, so a form that tries it first has to go on to the memory
        // octet.
        bool property; // the device has the programming-mode property
        // Expected number of requests of the three kinds for one call. All three are compared, so
        // a request too many is noticed as well.
        unsigned int descriptorReads, propertyReads, memoryReads;
    };
    const std::vector<Case> cases = {
        {"mask 0x07B0: the property only",
         [&](bool* mode) { return tarvo_sp_read_prog_mode_mask_based(sp, kDevice, 0x07B0, mode); }, true, 0, 1, 0},
        {"mask 0x0705: the memory octet only",
         [&](bool* mode) { return tarvo_sp_read_prog_mode_mask_based(sp, kDevice, 0x0705, mode); }, true, 0, 0, 1},
        {"mask 0x0310: the property, then the memory octet",
         [&](bool* mode) { return tarvo_sp_read_prog_mode_mask_based(sp, kDevice, 0x0310, mode); }, false, 0, 1, 1},
        {"property based", [&](bool* mode) { return tarvo_sp_read_prog_mode_property_based(sp, kDevice, mode); },
         true, 0, 1, 0},
        {"memory mapped", [&](bool* mode) { return tarvo_sp_read_prog_mode_memory_mapped(sp, kDevice, mode); }, true,
         0, 0, 1},
        {"plain: the mask version 0x0705 first",
         [&](bool* mode) { return tarvo_sp_read_prog_mode(sp, kDevice, mode); }, true, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Put in place again for each case, because the case before may have removed the property.
        placeProgMode(*device, c.property);
        // The device's counters run on from case to case, so the start values are kept and the
        // differences compared.
        const unsigned int descriptors = device->requests(Device::DeviceDescriptorRead);
        const unsigned int properties = device->requests(Device::PropertyValueRead);
        const unsigned int memory = device->requests(Device::MemoryRead);
        // Starts as false while the device has the mode on, so true can only come from the read.
        bool mode = false;
        EXPECT_EQ(c.call(&mode), TARVO_OK);
        EXPECT_TRUE(mode);
        EXPECT_EQ(device->requests(Device::DeviceDescriptorRead) - descriptors, c.descriptorReads);
        EXPECT_EQ(device->requests(Device::PropertyValueRead) - properties, c.propertyReads);
        EXPECT_EQ(device->requests(Device::MemoryRead) - memory, c.memoryReads);
    }

    // A failed read leaves the variable.
    device->setFault(Device::MemoryRead, Device::Fault{true});
    bool mode = false;
    EXPECT_EQ(tarvo_sp_read_prog_mode_memory_mapped(sp, kDevice, &mode), 8196);
    EXPECT_FALSE(mode);
}

// Switches the mode by each form, looks at the octet in the device, and then changes the mask
// version to one for which switching is refused.
TEST_F(ServicePortFacade, SwitchingProgrammingModeAndAProtectedDevice)
{
    placeProgMode(*device, true);
    // placeProgMode turns the mode on, so the property is set to off first to make the switch
    // visible.
    device->withState(
        [](Device::State& state) { state.objects[0].properties[Device::ProgModeProperty].elements = {0x00}; });
    EXPECT_EQ(tarvo_sp_switch_prog_mode_property_based(sp, kDevice, true), TARVO_OK);
    EXPECT_EQ(device->withState([](Device::State& state) {
                  return state.objects[0].properties[Device::ProgModeProperty].elements;
              }),
              Bytes{0x01});
    // Goes from 0x81 to 0x00: clearing bit 0 alone would leave an odd number of ones, so bit 7
    // changes with it.
    EXPECT_EQ(tarvo_sp_switch_prog_mode_memory_mapped(sp, kDevice, false), TARVO_OK);
    EXPECT_EQ(hexText(device->memory.get(Device::ProgModeMemory, 1)), "00") << "bit 0 off, parity kept";
    // Mask version 0x0705 leads to the memory octet, as it does for reading: 0x00 becomes 0x81
    // again.
    EXPECT_EQ(tarvo_sp_switch_prog_mode_mask_based(sp, kDevice, 0x0705, true), TARVO_OK);
    EXPECT_EQ(hexText(device->memory.get(Device::ProgModeMemory, 1)), "81");
    EXPECT_EQ(tarvo_sp_switch_prog_mode(sp, kDevice, false), TARVO_OK);
    EXPECT_EQ(hexText(device->memory.get(Device::ProgModeMemory, 1)), "00") << "mask version 0x0705: memory";

    // Mask version 0xFFFF: switching refuses, reading tries the property and then the memory octet.
    device->withState([](Device::State& state) { state.descriptors[0] = {0xFF, 0xFF}; });
    // Taken after the switches above, which have already raised both counters.
    const unsigned int propertyWrites = device->requests(Device::PropertyValueWrite);
    const unsigned int memoryWrites = device->requests(Device::MemoryWrite);
    EXPECT_EQ(tarvo_sp_switch_prog_mode(sp, kDevice, true), 8224);
    EXPECT_EQ(device->requests(Device::PropertyValueWrite), propertyWrites);
    EXPECT_EQ(device->requests(Device::MemoryWrite), memoryWrites);

    // Removes the property and sets the octet to on, so the read has to fail on the first source
    // and find the mode in the second.
    placeProgMode(*device, false);
    const unsigned int properties = device->requests(Device::PropertyValueRead);
    const unsigned int memory = device->requests(Device::MemoryRead);
    bool mode = false;
    EXPECT_EQ(tarvo_sp_read_prog_mode(sp, kDevice, &mode), TARVO_OK);
    EXPECT_TRUE(mode);
    // One request to either source: the property was tried and the memory octet gave the answer.
    EXPECT_EQ(device->requests(Device::PropertyValueRead), properties + 1);
    EXPECT_EQ(device->requests(Device::MemoryRead), memory + 1);
}

// Null pointers first, with a valid handle, then an unknown handle with valid pointers. Neither
// may send a telegram, and the variables have to keep their values.
TEST_F(ServicePortFacade, LoadStateAndProgrammingModeRefuseNullPointersAndUnknownHandles)
{
    static const Bytes nine(9, 0);
    std::uint8_t loadState = kUntouched;
    bool mode = true;
    const std::vector<std::pair<std::string, std::function<int32_t(int32_t)>>> calls = {
        {"load state", [&](int32_t h) { return tarvo_sp_load_state_read(h, kDevice, kObject, nullptr); }},
        {"load state", [&](int32_t h) { return tarvo_sp_load_state_write(h, kDevice, kObject, 1, nullptr); }},
        {"additional information",
         [&](int32_t h) { return tarvo_sp_load_state_write_ex(h, kDevice, kObject, 1, nullptr, &loadState); }},
        {"load state",
         [&](int32_t h) { return tarvo_sp_load_state_write_ex(h, kDevice, kObject, 1, nine.data(), nullptr); }},
        {"programming mode", [&](int32_t h) { return tarvo_sp_read_prog_mode(h, kDevice, nullptr); }},
        {"programming mode", [&](int32_t h) { return tarvo_sp_read_prog_mode_property_based(h, kDevice, nullptr); }},
        {"programming mode", [&](int32_t h) { return tarvo_sp_read_prog_mode_memory_mapped(h, kDevice, nullptr); }},
        {"programming mode",
         [&](int32_t h) { return tarvo_sp_read_prog_mode_mask_based(h, kDevice, 0x07B0, nullptr); }},
    };
    ErrorCallbackRecorder errors;
    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(sp), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    EXPECT_EQ(port->bus.sent().size(), 0u);

    // The switching forms have no pointer to refuse, so they appear in this list and not in the
    // one above.
    const std::vector<std::function<int32_t(int32_t)>> touching = {
        [&](int32_t h) { return tarvo_sp_load_state_read(h, kDevice, kObject, &loadState); },
        [&](int32_t h) { return tarvo_sp_load_state_write(h, kDevice, kObject, 1, &loadState); },
        [&](int32_t h) { return tarvo_sp_load_state_write_ex(h, kDevice, kObject, 1, nine.data(), &loadState); },
        [&](int32_t h) { return tarvo_sp_read_prog_mode(h, kDevice, &mode); },
        [&](int32_t h) { return tarvo_sp_read_prog_mode_mask_based(h, kDevice, 0x0705, &mode); },
        [](int32_t h) { return tarvo_sp_switch_prog_mode(h, kDevice, true); },
        [](int32_t h) { return tarvo_sp_switch_prog_mode_property_based(h, kDevice, true); },
        [](int32_t h) { return tarvo_sp_switch_prog_mode_memory_mapped(h, kDevice, true); },
        [](int32_t h) { return tarvo_sp_switch_prog_mode_mask_based(h, kDevice, 0x07B0, true); },
    };
    // Drops the null-pointer codes of the first round, so the next list holds the unknown-handle
    // codes alone.
    errors.take();
    for (const auto& call : touching)
        EXPECT_EQ(call(-1), TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    EXPECT_EQ(errors.take(), std::vector<int32_t>(touching.size(), TARVO_ERROR_UNKNOWN_SERVICE_PORT));
    // Checks the variables after both rounds; the mode started as true, so a call that cleared it
    // would be noticed.
    EXPECT_EQ(loadState, kUntouched);
    EXPECT_TRUE(mode);
    EXPECT_EQ(port->bus.sent().size(), 0u);
}
