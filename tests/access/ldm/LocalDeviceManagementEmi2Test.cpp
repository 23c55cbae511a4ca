/*
 * Checks the EMI2 form of local device management against a simulated interface that is reached
 * through connected transport services. A request opens a connection, sends its service, waits for
 * the answers and disconnects again, and a checked write reads its value back over a second
 * connection. Writes to memory are in addition enclosed by two load events on an interface object.
 * The tests translate the wire telegrams into service names and compare their sequence, which
 * shows that a connection is closed after failures too. The simulated interface can refuse,
 * ignore, delay or leave unconfirmed a chosen step.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "LdmTestSupport.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"
#include "support/LogCapture.h"
#include "support/SimulatedEmi2Interface.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace tarvo;
using access::LocalDeviceManagementEmi2;
using test::expectError;
using test::hex;
using test::hexText;
using test::SimulatedEmi2Interface;
using test::SimulatedRemoteDevices;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

namespace {

/// A readable name of a telegram on the EMI2 wire.
std::string serviceOf(const Bytes& wire)
{
    static const std::pair<int, const char*> apcis[] = {
        {0x380, "A_Restart"},
        {0x300, "A_DeviceDescriptor_Read"},
        {0x3D5, "A_PropertyValue_Read"},
        {0x3D7, "A_PropertyValue_Write"},
        {0x200, "A_Memory_Read"},
        {0x280, "A_Memory_Write"},
    };
    // These services are recognised by their first octet alone and are looked up first, so that no
    // application service is searched for in them. The telegram must not be empty.
    static const std::pair<std::uint8_t, const char*> codes[] = {
        {0x43, "T_Connect.req"}, {0x44, "T_Disconnect.req"}, {0xA9, "PEI_Switch.req"}, {0xA7, "PEI_Identify.req"}};
    for (const auto& [code, name] : codes)
        if (wire[0] == code)
            return name;
    const int apci = SimulatedEmi2Interface::apciOf(wire);
    // Object index, property id 5 (load state control), then the load event.
    if (apci == SimulatedEmi2Interface::PropertyWrite && wire.size() > 13 &&
        wire[10] == SimulatedEmi2Interface::LoadStateControl)
        return "load event " + std::to_string(wire[13]);
    // The comparison is exact, so the octet count that a memory service carries in its low bits
    // must already be removed: a write of two octets has 0x282 on the wire and is found as 0x280.
    for (const auto& [value, name] : apcis)
        if (apci == value)
            return name;
    // An unknown telegram is returned as its octets, so a failed comparison shows what was sent.
    return hexText(wire);
}

Names servicesOf(const std::vector<Bytes>& telegrams)
{
    Names names;
    for (const Bytes& telegram : telegrams)
        names.push_back(serviceOf(telegram));
    return names;
}

/// An EMI2 interface (TP BCU 2.5) behind a port that speaks EMI2 on its wire.
struct Emi2Bench
{
    Emi2Bench()
    {
        port.bus.addModel(remote);
        port.bus.addModel(device);
        port.open();
        // Takes the telegrams of the opening out of the log. The bus itself keeps them, and the
        // first test reads them there.
        wire();
    }
    ~Emi2Bench() { port.close(); }

    LocalDeviceManagementEmi2& ldm()
    {
        // Throws std::bad_cast if the manager did not choose the EMI2 implementation for this
        // port.
        return dynamic_cast<LocalDeviceManagementEmi2&>(*port.getLocalDeviceManager().getManagementImpl());
    }
    /// The wire telegrams since the last call.
    std::vector<Bytes> wire() { return log.take(); }
    Names services() { return servicesOf(wire()); }

    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    std::shared_ptr<SimulatedEmi2Interface> device = std::make_shared<SimulatedEmi2Interface>();
    test::SimulatedBusPort port{test::SimulatedBusPort::EmiInterface{2}};
    // Refers to the port's bus and therefore has to follow the port in the order of declaration.
    test::WireLog log{port.bus};
};

const Names kConnected{"T_Connect.req", "T_Disconnect.req"};

// Builds the expected sequence of one complete connection. Its use after a provoked error checks
// that the disconnect was still sent.
Names within(std::initializer_list<const char*> services)
{
    Names names{"T_Connect.req"};
    names.insert(names.end(), services.begin(), services.end());
    names.emplace_back("T_Disconnect.req");
    return names;
}

} // namespace

TEST(LocalDeviceManagementEmi2Test, OpeningSwitchesTheLinkLayerAndReadsTheMaskVersion)
{
    Emi2Bench bench;
    EXPECT_EQ(2u, bench.port.getProtocol());
    EXPECT_EQ(1u, bench.port.getLayer());
    EXPECT_EQ(0x0025u, bench.port.getMaskVersion());
    EXPECT_EQ(15u, bench.port.getMaxApduLength());
    EXPECT_EQ("A9 00 18 34 56 78 0A", hexText(bench.device->peiSwitch()));
    // Reads the complete record of the bus, because the bench has already emptied its own log.
    const auto sent = bench.port.bus.sent();
    EXPECT_EQ(
        (Names{"PEI_Switch.req", "PEI_Identify.req", "T_Connect.req", "A_DeviceDescriptor_Read", "T_Disconnect.req"}),
        servicesOf(sent));
    EXPECT_EQ("43 00 00 00 00 00", hexText(sent[2]));
    // The mask version is requested with the service 0x300, seen here as 03 00 at the end, over a
    // connection whose address octets are zero.
    EXPECT_EQ("41 BC 00 00 00 00 61 03 00", hexText(sent[3]));
    EXPECT_EQ("44 00 00 00 00 00", hexText(sent[4]));

    EXPECT_EQ(2u, bench.ldm().writeLayer(2));
    // Only the second octet differs from the switch at opening: 00 for layer 1, 80 for layer 2.
    EXPECT_EQ("A9 80 18 34 56 78 0A", hexText(bench.device->peiSwitch()));
    // Discards what writeLayer(2) sent, so the empty log below speaks for the refused layer alone.
    bench.services();
    EXPECT_THROW(bench.ldm().writeLayer(4), access::UnsupportedLayerException);
    EXPECT_TRUE(bench.wire().empty());
}

TEST(LocalDeviceManagementEmi2Test, MemoryWritesRunWithinLoading)
{
    Emi2Bench bench;
    bench.port.setIndividualAddress(0x1203);
    EXPECT_EQ(Bytes({0x12, 0x03}), bench.device->memory.get(0x0117, 2));
    // After the write the object must be back in state 1. Event 1 is expected to lead to state 2
    // and event 2 back to state 1.
    EXPECT_EQ(1u, bench.device->loadState(1));
    const auto sent = bench.wire();
    // The write and its two load events share one connection; the read-back uses a connection of
    // its own. Without the closing event the object would stay in the loading state.
    EXPECT_EQ((Names{"T_Connect.req", "load event 1", "A_Memory_Write", "load event 2", "T_Disconnect.req",
                     "T_Connect.req", "A_Memory_Read", "T_Disconnect.req"}),
              servicesOf(sent));
    // The low half of 6F is the length 15: the octet D7, four octets for object, property and
    // element, and ten octets of value. That value is the event 1 followed by nine zeros.
    EXPECT_EQ("41 BC 00 00 00 00 6F 03 D7 01 05 10 01 01 00 00 00 00 00 00 00 00 00", hexText(sent[1]));
    // 02 82 is the memory write 0x280 plus the count 2, followed by the address 0x0117 and the two
    // data octets.
    EXPECT_EQ("41 BC 00 00 00 00 65 02 82 01 17 12 03", hexText(sent[2]));
    // The same address is read with 0x200 plus the count 2; index 6 is the read within the second
    // connection.
    EXPECT_EQ("41 BC 00 00 00 00 63 02 02 01 17", hexText(sent[6]));
    EXPECT_EQ(0x1203u, bench.ldm().readIndividualAddress());

    bench.ldm().writeAddressTableLength(4);
    // The table length is one octet, unlike the individual address stored in the cells after it.
    EXPECT_EQ(Bytes{0x04}, bench.device->memory.get(0x0116, 1));
    EXPECT_EQ(4u, bench.ldm().readAddressTableLength());
}

TEST(LocalDeviceManagementEmi2Test, LoadStateAnswersAreChecked)
{
    struct Case
    {
        std::uint8_t event;
        Bytes answer;
        const char* message;
    };
    // The answers fail in three ways: a wrong state, a right state followed by a surplus octet,
    // and a refusal. The second reports 2 for both expected and received, because the length of
    // the answer is what does not match.
    const Case cases[] = {
        {1,
         {3},
         "Set local load state failed (objectIndex=1, loadEvent=1): Not expected load state (expected=2, get=3)"},
        {1,
         {2, 0},
         "Set local load state failed (objectIndex=1, loadEvent=1): Not expected load state (expected=2, get=2)"},
        {1, {}, "Set local load state failed (objectIndex=1, loadEvent=1): Negative response"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Emi2Bench bench;
        bench.device->answerLoadEvent(c.event, c.answer);
        expectError<access::InvalidTelegramException>(
            [&] {
                // The last argument is the object to be loaded, which the messages call
                // objectIndex=1.
                bench.ldm().writeMemory(0x0117, {0x12, 0x03}, 1);
            },
            4118, c.message);
        // No memory write, and the connection is closed all the same.
        EXPECT_EQ(within({"load event 1"}), bench.services());
    }

    // A positive answer without the state octet fails as a telegram error too.
    Emi2Bench bench;
    const std::string request = "BC 00 00 00 00 6F 03 D7 01 05 10 01 01 00 00 00 00 00 00 00 00 00";
    // Two telegrams are scripted: the confirmation, which repeats the request after the code 8E,
    // and a response that ends after 10 01. It still announces one element, so it does not count
    // as refused, but the state octet is absent.
    bench.remote->script([](const Bytes& b) { return serviceOf(b) == "load event 1"; },
                         {{hex("8E " + request)}, {hex("89 B0 11 05 00 00 65 43 D6 01 05 10 01")}});
    expectError<access::InvalidTelegramException>(
        [&] {
            bench.ldm().writeMemory(0x0117, {0x12, 0x03}, 1);
        },
        4118, "Set local load state failed (objectIndex=1, loadEvent=1): No load state");
    EXPECT_EQ(within({"load event 1"}), bench.services());
}

TEST(LocalDeviceManagementEmi2Test, AFailedMemoryWriteDoesNotLeaveTheObjectLoading)
{
    Emi2Bench bench;
    // The interface leaves memory writes unconfirmed, so the failure happens after event 1 has put
    // the object into loading.
    bench.device->unconfirmedApci = SimulatedEmi2Interface::MemoryWrite;
    // Loading is completed again and the write's own failure reaches the caller.
    expectError<access::TelegramTimeoutException>(
        [&] {
            bench.ldm().writeMemory(0x0117, {0x12, 0x03}, 1);
        },
        4119, "T_Data_Connected.con");
    // Event 2 is sent although the write failed, and the disconnect follows it.
    EXPECT_EQ(within({"load event 1", "A_Memory_Write", "load event 2"}), bench.services());
    EXPECT_EQ(1u, bench.device->loadState(1));

    // When loading cannot be completed, the error says so.
    bench.device->answerLoadEvent(2, {});
    expectError<access::WriteLocalDeviceMgmtException>(
        [&] {
            bench.ldm().writeMemory(0x0117, {0x12, 0x03}, 1);
        },
        4104,
        "Write local device memory failed (address=279, size=2): loading of object 1 not completed: Telegram timeout: "
        "T_Data_Connected.con");
    EXPECT_EQ(within({"load event 1", "A_Memory_Write", "load event 2"}), bench.services());

    // Also after a written memory block.
    bench.device->unconfirmedApci = -1;
    bench.device->answerLoadEvent(2, {3});
    expectError<access::WriteLocalDeviceMgmtException>(
        [&] {
            bench.ldm().writeMemory(0x0117, {0x12, 0x03}, 1);
        },
        4104,
        "Write local device memory failed (address=279, size=2): loading of object 1 not completed: Invalid Telegram: "
        "Set local load state failed (objectIndex=1, loadEvent=2): Not expected load state (expected=1, get=3)");
    EXPECT_EQ(within({"load event 1", "A_Memory_Write", "load event 2"}), bench.services());
}

TEST(LocalDeviceManagementEmi2Test, ARefusedMemoryReadStillDisconnects)
{
    Emi2Bench bench;
    bench.device->memory.deny(0x0117);
    // Filled beforehand so that an untouched buffer can be told from one that the call has
    // emptied.
    Bytes data{0xAA};
    expectError<access::InvalidTelegramException>(
        [&] { bench.ldm().readMemory(0x0117, 2, data); }, 4118,
        "Read local device memory failed (address=279, size=2): Negative response (e.g. Memory access denied)");
    EXPECT_TRUE(data.empty()) << "the answer's data were taken over first";
    EXPECT_EQ(within({"A_Memory_Read"}), bench.services());
}

TEST(LocalDeviceManagementEmi2Test, PropertyWritesAreChecked)
{
    using Write = SimulatedEmi2Interface::Write;
    // A row holds the property and value for the simulated interface next to the call that writes
    // them, so that both can be compared without decoding the telegram by name.
    struct Setting
    {
        const char* name;
        std::uint8_t propertyId;
        Bytes value;
        const char* readBackFailure;
        std::function<void(LocalDeviceManagementEmi2&)> write;
    };
    const Setting settings[] = {
        {"manufacturer id",
         12,
         {0x12, 0x34},
         "Manufacturer id was not written",
         [](auto& m) { m.writeManufacturerId(0x1234); }},
        {"serial number",
         11,
         {0x00, 0xC5, 0x01, 0x02, 0x03, 0x04},
         "Serial number was not written",
         [](auto& m) {
             m.writeSerialNumber({0x00, 0xC5, 0x01, 0x02, 0x03, 0x04});
         }},
    };
    for (const Setting& setting : settings)
    {
        SCOPED_TRACE(setting.name);
        Emi2Bench bench;
        // The property starts as zeros of the right length, so the comparison after the write can
        // succeed only if the value arrived.
        bench.device->setProperty(0, setting.propertyId, Bytes(setting.value.size(), 0));
        setting.write(bench.ldm());
        EXPECT_EQ(setting.value, bench.device->property(0, setting.propertyId));
        const auto sent = bench.wire();
        // An ASSERT, as the lines below index into the list.
        ASSERT_EQ(6u, sent.size());
        // Object 0, the property, one element from index 1, the value.
        const Bytes payload(sent[1].begin() + 9, sent[1].end());
        // Object 0 comes first, then the property id. In 10 01 the upper half of the first octet
        // is the element count 1 and the rest is the start index 1. For the manufacturer id the
        // payload is 00 0C 10 01 12 34.
        Bytes expected{0x00, setting.propertyId, 0x10, 0x01};
        expected.insert(expected.end(), setting.value.begin(), setting.value.end());
        EXPECT_EQ(hexText(expected), hexText(payload));
        EXPECT_EQ((Names{"T_Connect.req", "A_PropertyValue_Write", "T_Disconnect.req", "T_Connect.req",
                         "A_PropertyValue_Read", "T_Disconnect.req"}),
                  servicesOf(sent))
            << "written, then read back";

        // A refusal is visible in the answer to the write itself, so the call fails at once and no
        // second connection is opened for the read-back.
        bench.device->setProperty(0, setting.propertyId, Bytes(setting.value.size(), 0), Write::Refuses);
        expectError<access::WriteLocalDeviceMgmtException>(
            [&] { setting.write(bench.ldm()); }, 4104,
            "Write local device property failed (objectIndex=0, propertyId=" + std::to_string(setting.propertyId) +
                "): Negative response");
        EXPECT_EQ(within({"A_PropertyValue_Write"}), bench.services());

        // Here the write is answered as if it had succeeded but the zeros remain. Only the
        // read-back finds this, which is why the message is a different one.
        bench.device->setProperty(0, setting.propertyId, Bytes(setting.value.size(), 0), Write::Ignores);
        expectError<access::WriteLocalDeviceMgmtException>([&] { setting.write(bench.ldm()); }, 4104,
                                                           setting.readBackFailure);
    }
}

TEST(LocalDeviceManagementEmi2Test, PropertyReads)
{
    Emi2Bench bench;
    bench.device->setProperty(0, 12, {0x00, 0xC5});
    bench.device->setProperty(0, 11, {0x00, 0xC5, 0x00, 0x00, 0x00, 0x07});
    EXPECT_EQ(0x00C5u, bench.ldm().readManufacturerId());
    Bytes serial;
    bench.ldm().readSerialNumber(serial);
    EXPECT_EQ(Bytes({0x00, 0xC5, 0x00, 0x00, 0x00, 0x07}), serial);
    // Two reads make two complete connections; none is kept open for the next request.
    EXPECT_EQ((Names{"T_Connect.req", "A_PropertyValue_Read", "T_Disconnect.req", "T_Connect.req",
                     "A_PropertyValue_Read", "T_Disconnect.req"}),
              bench.services());

    // A response too short for the value fails once the connection is closed.
    bench.device->setProperty(0, 12, {0xC5});
    expectError<Poco::Exception>([&] { bench.ldm().readManufacturerId(); }, 0, "Buffer Overrun");
    EXPECT_EQ(within({"A_PropertyValue_Read"}), bench.services());

    // A response that overtakes the confirmation of its request is still found.
    bench.device->indicationFirst = true;
    // Emptied so that the six octets counted below can only come from this read.
    serial.clear();
    bench.ldm().readSerialNumber(serial);
    EXPECT_EQ(6u, serial.size());
}

TEST(LocalDeviceManagementEmi2Test, MissingAnswersNameTheAwaitedService)
{
    Emi2Bench bench;
    // The connection is never confirmed, so the time-out names T_Connect.con and no disconnect may
    // follow.
    bench.device->acceptConnect = false;
    expectError<access::TelegramTimeoutException>([&] { bench.ldm().readMaskVersion(); }, 4119, "T_Connect.con");
    EXPECT_EQ(Names{"T_Connect.req"}, bench.services()) << "nothing to disconnect";

    bench.device->acceptConnect = true;
    // The connection now succeeds and the mask version request stays unconfirmed, so this time the
    // disconnect has to be sent.
    bench.device->unconfirmedApci = 0x300;
    expectError<access::TelegramTimeoutException>([&] { bench.ldm().readMaskVersion(); }, 4119, "T_Data_Connected.con");
    EXPECT_EQ(within({"A_DeviceDescriptor_Read"}), bench.services());

    // A lost disconnect confirmation is only logged.
    test::LogCapture log{{"knx.access.LocalDeviceManagementEmi2"}};
    bench.device->unconfirmedApci = -1;
    // Takes the disconnect request and answers nothing. The mask version has been received by
    // then, so it is returned in spite of the missing confirmation.
    bench.remote->script([](const Bytes& b) { return b[0] == SimulatedEmi2Interface::TDisconnectReq; }, {});
    EXPECT_EQ(0x0025u, bench.ldm().readMaskVersion());
    EXPECT_EQ(1u, log.count("Ignored: Telegram timeout: T_Disconnect.con"));
}

TEST(LocalDeviceManagementEmi2Test, RestartWaitsForTheInterfaceWhenConfirmed)
{
    Emi2Bench bench;
    test::LogCapture log{{"knx.access.LocalDeviceManagementEmi2"}};
    // Unconfirmed: the confirmation's time-out and the short reset wait, no error, no disconnect.
    bench.device->unconfirmedApci = SimulatedEmi2Interface::Restart;
    auto start = std::chrono::steady_clock::now();
    bench.ldm().restart();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    // The names show that the restart request is the last telegram, as the interface is expected
    // to drop the connection by restarting.
    EXPECT_EQ((Names{"T_Connect.req", "A_Restart"}), bench.services());
    EXPECT_EQ((std::vector<std::string>{"restart ...", "... restart DONE"}), log.texts());

    // Confirmed: the raw reset frame of the interface ends the wait.
    bench.device->unconfirmedApci = -1;
    start = std::chrono::steady_clock::now();
    // Taken before the thread starts, so the loop can tell the two new telegrams from earlier
    // ones.
    const std::size_t before = bench.port.bus.sent().size();
    // Restart blocks while it waits for the reset frame, so it runs on another thread and the test
    // can deliver that frame.
    auto restart = std::async(std::launch::async, [&] { bench.ldm().restart(); });
    // Waits at most 200 times 5 ms, about one second, until the connect and restart requests are
    // on the wire. A frame delivered earlier could arrive before restart waits for it.
    for (int i = 0; i < 200 && bench.port.bus.sent().size() < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Starts with the same octet A0 as the reset frame but is a KnxPacket. The pause after it
    // gives a wrongly ended wait time to show itself.
    bench.port.routeRx(std::make_shared<access::KnxPacket>(Bytes{0xA0, 0x00}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::future_status::timeout, restart.wait_for(std::chrono::milliseconds(0)))
        << "a telegram does not end the wait";
    // The packet type makes the difference: only the TransportPacket is the raw frame that restart
    // waits for.
    bench.port.routeRx(std::make_shared<access::TransportPacket>(Bytes{0xA0}));
    ASSERT_EQ(std::future_status::ready, restart.wait_for(std::chrono::milliseconds(3000)));
    // Passes on an exception thrown by restart, which the ready state alone would not reveal.
    restart.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ((Names{"T_Connect.req", "A_Restart"}), bench.services());
}

TEST(LocalDeviceManagementEmi2Test, SettingsAnEmi2InterfaceDoesNotHave)
{
    Emi2Bench bench;
    auto& m = bench.ldm();
    Bytes bytes;
    std::vector<unsigned short> words;
    std::string text;
    // The list includes readLayer, so a layer written to this interface cannot be checked by
    // reading it back as with EMI1. The messages are compared as whole strings, so a change of
    // wording in the code must be made here too.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Read layer is not supported in EMI2", [&] { m.readLayer(); }},
        {"Read supported layers is not supported in EMI2", [&] { m.readSupportedLayers(); }},
        {"Media types is not supported in EMI2", [&] { m.readMediaTypes(); }},
        {"PL domain address is not supported in EMI2", [&] { m.readPlDomainAddress(); }},
        {"PL domain address is not supported in EMI2", [&] { m.writePlDomainAddress(1); }},
        {"RF domain address is not supported in EMI2", [&] { m.readRfDomainAddress(bytes); }},
        {"RF domain address is not supported in EMI2", [&] { m.writeRfDomainAddress(bytes); }},
        {"Error Flags are not supported in EMI2", [&] { m.readErrorFlags(); }},
        {"Error Flags are not supported in EMI2", [&] { m.writeErrorFlags(0); }},
        {"KNXNet/IP individual address is not supported in EMI2", [&] { m.readIndividualAddressKnxNetIp(); }},
        {"KNXNet/IP individual address is not supported in EMI2", [&] { m.writeIndividualAddressKnxNetIp(1); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI2",
         [&] { m.readAdditionalIndividualAddresses(words); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI2",
         [&] { m.writeAdditionalIndividualAddresses(words); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI2",
         [&] { m.writeAdditionalIndividualAddress(0, 1); }},
        {"MAC address is not supported in EMI2", [&] { m.readMacAddress(bytes); }},
        {"Device name is not supported in EMI2", [&] { m.readDeviceName(text); }},
        {"Device name is not supported in EMI2", [&] { m.writeDeviceName(text); }},
        {"Programming mode is not supported in EMI2", [&] { m.readProgrammingMode(); }},
        {"Programming mode is not supported in EMI2", [&] { m.writeProgrammingMode(true); }},
    };
    for (const auto& [message, call] : cases)
        expectError<access::UnsupportedLocalDeviceMgmtPropertyException>(call, 4103, message);
    // A fixed value again: if it were requested from the interface, the next check would find
    // telegrams.
    EXPECT_EQ(15u, m.readMaxApduLength());
    // The bench emptied its log when it was built, so this covers the whole table: the calls fail
    // before a connection is opened.
    EXPECT_TRUE(bench.wire().empty());
}
