/*
 * Tests how a VanticAccess facade reads and changes the settings of its port, and what it answers
 * when no port, a closed port or the wrong kind of port is behind it. The fixture sets up
 * simulated peers, and its open() puts one kind of port on a facade. A table drives shared
 * operations through the states; the other tests follow single settings to a property table, a
 * CONNECT_REQUEST or the port object. A setting made without an open port stays pending in the
 * facade and is joined into ports opened later. Failures show up both as return codes and in the
 * error recorder, which has to be emptied between steps.
 */
#include "RegisteredFacade.h"

#include "access/core/MockPort.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/EveryLogger.h"
#include "support/FakeHiddev.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/SimulatedBus.h"
#include "support/SimulatedBusPort.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using tarvo::access::KnxPort;
using tarvo::access::RoutingPort;
using tarvo::access::TunnelingPort;
using namespace tarvo::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// These texts are compared whole, prefix included. In this file NotOpen goes with code 0x1002,
// while NotClosed and the "required" texts share 0x1000, so for that code the text alone tells
// which rule refused the call.
const char* const NotOpen = "The port is not open: Access Port is not open";
const char* const NotClosed = "tarvoAccess exception: Access Port is not closed";
const char* const TunnelingRequired = "tarvoAccess exception: Tunneling port required";
const char* const RoutingRequired = "tarvoAccess exception: Routing port required";
const char* const FilterRequired = "tarvoAccess exception: FT1.2 SerialPort or Routing port required";
const char* const UsbRequired = "tarvoAccess exception: USB port required";
// The wording libstdc++ uses when a std::string is constructed from a null pointer; the tests
// expect it together with TARVO_ERROR_UNKNOWN.
const char* const FromNull = "basic_string: construction from null is not valid";

constexpr std::uint16_t kKnxNetIpObject = 11;
// The property keeps two octets for an address, high octet first, so the list 0x11F0, 0x11F1 is
// stored as 11 F0 11 F1.
constexpr std::uint8_t kAdditionalAddressesProperty = 53;
/// A routing group of these tests alone.
const char* const RoutingGroup = "239.192.49.13";

enum class Kind
{
    None,
    Mock,
    Usb,
    Tunnel,
    Routing
};

/// Every kind of port a facade can stand in front of: a mock port over a simulated cEMI
/// interface (its property table holds the device object), a KNX USB interface behind
/// the fake hiddev calls, a tunnelling server (the fake server, whose property table holds the
/// KNXnet/IP parameter object) and routing on the loopback interface.
class Ports : public testing::Test
{
protected:
    void SetUp() override
    {
        // The vendor list is a singleton shared by the whole test process, so entries left by
        // another test have to go before a USB port is looked for.
        tarvo::io::usb::UsbVendors::instance().clear();
        hiddev->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
        hiddev->loadCemiInterface();
        server.configure([](FakeKnxNetIpServer::Script& script) { script.maxChannels = 4; });
        // The property exists but holds no address, which lets a test read an empty list before it
        // writes one.
        table->set(kKnxNetIpObject, kAdditionalAddressesProperty, 2, {});
        server.addModel(table);
        server.addModel(std::make_shared<SimulatedConfirmations>());
    }
    void TearDown() override
    {
        // Both singletons outlast the fixture, so they are refreshed before the next test runs.
        // GoogleTest calls TearDown while the fixture's members still exist, so the fake hiddev
        // calls are still in place during this enumeration.
        tarvo::io::usb::UsbVendors::instance().clear();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }

    /// The one CONNECT_REQUEST of a tunnelling connection the server received (the CRI behind
    /// the header and the two endpoints names the connection type).
    Bytes tunnelConnect() const
    {
        std::vector<Bytes> tunnels;
        for (const Bytes& request : server.received(kConnectRequest))
        {
            // The header takes 6 octets and the two endpoints 8 each, so the CRI starts at offset
            // 22 with its length, and offset 23 holds the connection type, 0x04 for tunnelling.
            // The size check keeps that index in range.
            if (request.size() > 23 && request[23] == 0x04)
                tunnels.push_back(request);
        }
        // GoogleTest's ASSERT macros need a function returning void, so the count is only expected
        // here. On an empty list the six zero octets keep a caller's end() - 6 in range, and the
        // test goes on to fail by comparison.
        EXPECT_EQ(tunnels.size(), 1u);
        return tunnels.empty() ? Bytes(6, 0) : tunnels.front();
    }

    /// Opens a port of the kind on the facade.
    int open(VanticAccess& facade, Kind kind)
    {
        // Returns the facade's own code, so a caller can compare it with TARVO_OK. The peers
        // belong to the fixture, so several facades of one test can be opened against them in
        // turn.
        switch (kind)
        {
        case Kind::Mock:
        {
            auto port = std::make_shared<SimulatedBusPort>();
            // Set again at each open, so a later facade starts from the address 0x1105 (0x11 high,
            // 0x05 low) even if an earlier one wrote to the table.
            interfaceTable->set(0x0000, 57, 1, {0x11}); // subnet address
            interfaceTable->set(0x0000, 58, 1, {0x05}); // device address
            interfaceTable->set(0x0000, 82, 6, {0x00, 0xFA, 0x00, 0x00, 0x00, 0x01});
            interfaceTable->set(0x0000, 11, 6, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
            port->bus.addModel(interfaceTable);
            return facade.openMock(port);
        }
        case Kind::Usb:
            // openUSB takes an index, and 0 means the node added in SetUp, so the enumerator has
            // to look at the fake devices first.
            tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
            return facade.openUSB(0);
        case Kind::Tunnel:
            return facade.openTunneling(FakeKnxNetIpServer::Host, server.udpPort(), FakeKnxNetIpServer::Host, false);
        case Kind::Routing:
            return facade.openIpRouting(RoutingGroup, "127.0.0.1", false);
        case Kind::None:
            break;
        }
        return 0;
    }

    ScopedFakeHiddev hiddev;
    FakeKnxNetIpServer server;
    // The tests keep a share of both tables to check what a facade call wrote: this one sits
    // behind the tunnelling server, interfaceTable behind the mock port.
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    std::shared_ptr<SimulatedPropertyTable> interfaceTable = std::make_shared<SimulatedPropertyTable>();
    // Collects the codes of failed calls. take() hands them over and empties the recorder, so
    // leftovers have to be taken before a step whose codes are compared.
    ErrorCallbackRecorder errors;
};

/// One operation of the state table; `value` receives what it read.
struct SettingOperation
{
    const char* name;
    // Returns the facade's code. An operation that only sets something leaves value as it was, so
    // its expectation should not name a value.
    std::function<int(VanticAccess&, long& value)> call;
};

/// An operation that reads one value through `get`, starting from `initial`.
template <typename T, typename Get>
SettingOperation reading(const char* name, T initial, Get get)
{
    return {name, [initial, get](VanticAccess& f, long& value) {
                // A fresh copy for each call, so the shared constant operations carry nothing from
                // one row to the next. After a failed getter, value normally holds just the
                // initial value, which is why the state table compares it for code 0 alone.
                T out = initial;
                const int code = get(f, &out);
                value = static_cast<long>(out);
                return code;
            }};
}

// Chosen over the general overload for a member pointer because it is more specialised; the lambda
// it builds then goes to the general one. T is deduced from both initial and the getter, so their
// types must agree exactly: a plain 0 would give int and not match a getter taking unsigned
// short*, hence the casts below.
template <typename T>
SettingOperation reading(const char* name, T initial, int (VanticAccess::*get)(T*))
{
    return reading(name, initial, [get](VanticAccess& f, T* out) { return (f.*get)(out); });
}

const SettingOperation IndividualAddress =
    reading("individual address", static_cast<unsigned short>(0), &VanticAccess::getAccessPortIndividualAddress);
const SettingOperation TunnelAddress =
    reading("tunnel address", static_cast<unsigned short>(0), &VanticAccess::getAccessPortTunnelIndividualAddress);
const SettingOperation DestinationFilter =
    reading("destination filter", true, &VanticAccess::getAccessPortFilterDestination);
// Starts from true because the routing rows expect 0, so a getter that reported success without
// writing would show up as 1.
const SettingOperation RoutingSecure = reading("routing secure", true, &VanticAccess::isAccessPortRoutingSecure);
// Asks for the cached state. The start value 9 differs from the 2 that the open USB row expects,
// so a result that was not written is noticed.
const SettingOperation BusState = reading("bus state", 9u, [](VanticAccess& f, unsigned int* state) {
    return f.getKnxBusState(true, state);
});
const SettingOperation UserId =
    reading("user id", static_cast<unsigned char>(0), &VanticAccess::getAccessPortTunnelUserId);
// Stores 7, which differs from the default user id 1, so a UserId read after it in the same row
// shows whether the value was kept.
const SettingOperation PendingSetter{"pending setter", [](VanticAccess& f, long&) {
                                  return f.setAccessPortTunnelUserId(7);
                              }};

// Closed means opened and then closed, which is not the same as Empty: the facade still knows the
// kind of its port. UserId, for example, reads a value after a closed tunnel but is refused with
// 0x1000 after a closed mock port.
enum class State
{
    Empty,
    Open,
    Closed
};

struct Expectation
{
    // A reference, not a copy, so the operation must outlive the table; the namespace-scope
    // constants above do.
    const SettingOperation& operation;
    int code;
    // Must be given for a failing operation, since it is compared with the error text then; it
    // stays null for code 0.
    const char* text = nullptr;
    /// What a successful operation reads; -1: not compared.
    long value = -1;
};

struct StateRow
{
    const char* name;
    State state;
    Kind kind;
    // Run in order on one facade, so a setter affects what follows: in the empty row UserId reads
    // 1, PendingSetter stores 7, and UserId then reads 7.
    std::vector<Expectation> expectations;
};

/// The RF domain address and the serial number of the port are six octets, or the getters
/// refuse them with their texts and leave the caller's octets alone.
void expectSixOctetsOrARefusal(VanticAccess& facade, KnxPort& port)
{
    const struct
    {
        const std::string* key;
        std::function<int(unsigned char*)> get;
        const char* text;
    } sixOctets[] = {
        {&KnxPort::RfDomainAddress, [&](unsigned char* b) { return facade.getAccessPortRfDomainAddress(b); },
         "tarvoAccess exception: Invalid Rf Domain Address format"},
        {&KnxPort::SerialNumber, [&](unsigned char* b) { return facade.getAccessPortSerialNumber(b); },
         "tarvoAccess exception: Invalid Serial Number format"},
    };
    for (const auto& row : sixOctets)
    {
        SCOPED_TRACE(*row.key);
        // No octets, one too few and one too many, so both sides of the required length are
        // covered.
        for (const Bytes& stored : {Bytes{}, Bytes{0x01, 0x02, 0x03, 0x04, 0x05}, Bytes(7, 0x01)})
        {
            // Stored on the port directly, past the facade's own setters. The last bad value stays
            // in the port afterwards, so callers run this helper as their final step.
            port.setProperty(*row.key, stored);
            // The 0xAA pattern would reveal a partial copy, for instance of the five stored
            // octets, made before the length was refused.
            std::array<std::uint8_t, 6> untouched{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
            EXPECT_EQ(row.get(untouched.data()), 0x1000);
            EXPECT_EQ(errorText(0x1000), row.text);
            EXPECT_EQ(untouched, (std::array<std::uint8_t, 6>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
        }
    }
}

} // namespace

TEST_F(Ports, TheStateTable)
{
    // The rows also fix the order of a getter's checks. On a closed mock port the tunnel address
    // reports 0x1002, so being open is checked before the kind, while the bus state reports 0x1000
    // there and 0x1002 on a closed USB port, so the kind comes first. Routing secure does not need
    // an open port at all. The user id setter wants the opposite: it works without a port or with
    // a closed one of any tested kind, and is refused while one is open.
    const StateRow rows[] = {
        {"empty", State::Empty, Kind::None,
         {{IndividualAddress, 0x1002, NotOpen},
          {TunnelAddress, 0x1002, NotOpen},
          {DestinationFilter, 0x1002, NotOpen},
          {RoutingSecure, 0x1000, RoutingRequired},
          {BusState, 0x1000, UsbRequired},
          {UserId, 0, nullptr, 1},
          {PendingSetter, 0},
          {UserId, 0, nullptr, 7}}},
        {"open mock", State::Open, Kind::Mock,
         {{IndividualAddress, 0, nullptr, 0x1105},
          {TunnelAddress, 0x1000, TunnelingRequired},
          {DestinationFilter, 0x1000, FilterRequired},
          {RoutingSecure, 0x1000, RoutingRequired},
          {BusState, 0x1000, UsbRequired},
          {UserId, 0x1000, TunnelingRequired},
          {PendingSetter, 0x1000, NotClosed}}},
        {"closed mock", State::Closed, Kind::Mock,
         {{IndividualAddress, 0x1002, NotOpen},
          {TunnelAddress, 0x1002, NotOpen},
          {RoutingSecure, 0x1000, RoutingRequired},
          {BusState, 0x1000, UsbRequired},
          {PendingSetter, 0},
          {UserId, 0x1000, TunnelingRequired}}},
        {"open USB", State::Open, Kind::Usb,
         {{IndividualAddress, 0, nullptr, 0x1105},
          {BusState, 0, nullptr, 2},
          {UserId, 0x1000, TunnelingRequired},
          {PendingSetter, 0x1000, NotClosed}}},
        {"closed USB", State::Closed, Kind::Usb,
         {{BusState, 0x1002, NotOpen}, {PendingSetter, 0}, {UserId, 0x1000, TunnelingRequired}}},
        {"open tunnel", State::Open, Kind::Tunnel,
         {{TunnelAddress, 0, nullptr, 0x11FA},
          {UserId, 0, nullptr, 1},
          {DestinationFilter, 0x1000, FilterRequired},
          {RoutingSecure, 0x1000, RoutingRequired},
          {BusState, 0x1000, UsbRequired},
          {PendingSetter, 0x1000, NotClosed}}},
        {"closed tunnel", State::Closed, Kind::Tunnel,
         {{TunnelAddress, 0x1002, NotOpen}, {UserId, 0, nullptr, 1}, {PendingSetter, 0}, {UserId, 0, nullptr, 7}}},
        {"open routing", State::Open, Kind::Routing,
         {{RoutingSecure, 0, nullptr, 0},
          {DestinationFilter, 0, nullptr, 1},
          {TunnelAddress, 0x1000, TunnelingRequired},
          {UserId, 0x1000, TunnelingRequired},
          {PendingSetter, 0x1000, NotClosed}}},
        {"closed routing", State::Closed, Kind::Routing,
         {{RoutingSecure, 0, nullptr, 0}, {DestinationFilter, 0x1002, NotOpen}, {BusState, 0x1000, UsbRequired}}},
    };
    for (const StateRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new facade for each row, because a pending user id would otherwise carry over: the 7
        // stored in the empty row would spoil the 1 expected from the open tunnel.
        const RegisteredFacade facade;
        if (row.state != State::Empty)
        {
            // GoogleTest evaluates the streamed message only when the assertion fails, so
            // take().at(0) does not run, and cannot throw on an empty recorder, after a successful
            // open.
            ASSERT_EQ(open(*facade, row.kind), TARVO_OK) << errorText(errors.take().at(0));
        }
        if (row.state == State::Closed)
        {
            ASSERT_EQ(facade->close(), TARVO_OK);
        }
        // Drops whatever opening and closing recorded, so the first comparison below sees the
        // codes of its own operation.
        errors.take();
        for (const Expectation& expected : row.expectations)
        {
            SCOPED_TRACE(expected.operation.name);
            long value = -1;
            EXPECT_EQ(expected.operation.call(*facade, value), expected.code);
            if (expected.code != 0)
            {
                // Exactly one code must be recorded for a failure. A code wrongly recorded by a
                // successful operation is not looked at there, but it would make the next failing
                // comparison in the row see two.
                EXPECT_EQ(errors.take(), std::vector<int32_t>{expected.code});
                EXPECT_EQ(errorText(expected.code), expected.text);
            }
            else if (expected.value >= 0)
            {
                // Skipped for the default -1, which is how a successful setter states that it
                // reads nothing.
                EXPECT_EQ(value, expected.value);
            }
        }
    }
}

TEST_F(Ports, AResultIsWrittenOnlyOnSuccessAndNullPointersAreRefused)
{
    const RegisteredFacade facade;
    unsigned short address = 0xBEEF;
    EXPECT_EQ(facade->getAccessPortIndividualAddress(&address), 0x1002);
    EXPECT_EQ(address, 0xBEEF);
    // No port is open yet, so getting the null pointer code instead of 0x1002 shows that the
    // pointer is checked before the state.
    EXPECT_EQ(facade->getAccessPortIndividualAddress(nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: address");
    ASSERT_EQ(open(*facade, Kind::Mock), TARVO_OK);
    // A mock port would make the bus state and the tunnel user id fail with 0x1000, so the code
    // expected here shows that null is checked before the kind of port too.
    for (const auto& call : std::vector<std::function<int()>>{
             [&] { return facade->getAccessPortLayer(nullptr); },
             [&] { return facade->getAccessPortRfDomainAddress(nullptr); },
             [&] { return facade->setAccessPortSerialNumber(nullptr); },
             [&] { return facade->getKnxBusState(false, nullptr); },
             [&] { return facade->getAccessPortTunnelUserId(nullptr); },
             [&] { return facade->getAccessPortAdditionalIndividualAddresses(nullptr, nullptr); }})
        EXPECT_EQ(call(), TARVO_ERROR_NULL_POINTER);
}

TEST_F(Ports, TheMockPortsSettingsThroughTheFacade)
{
    const RegisteredFacade facade;
    ASSERT_EQ(open(*facade, Kind::Mock), TARVO_OK);
    const auto port = facade->getAccessPort();

    // The address is split over two properties of the interface: 0x1203 gives 0x12 for the subnet
    // and 0x03 for the device, and property 58 holds the latter.
    EXPECT_EQ(facade->setAccessPortIndividualAddress(0x1203), TARVO_OK) << errorText(errors.take().at(0));
    EXPECT_EQ(interfaceTable->get(0x0000, 58), Bytes{0x03}) << "written to the interface";
    unsigned short address = 0;
    EXPECT_EQ(facade->getAccessPortIndividualAddress(&address), TARVO_OK);
    EXPECT_EQ(address, 0x1203);

    // Put on the port directly to get a value wider than the getter's unsigned short: 0x00020001
    // has to come back as 0x0001.
    port->setProperty(KnxPort::Layer, Poco::UInt32(0x00020001));
    unsigned short layer = 0;
    EXPECT_EQ(facade->getAccessPortLayer(&layer), TARVO_OK);
    EXPECT_EQ(layer, 0x0001) << "the low 16 bits";

    const std::array<std::uint8_t, 6> rf{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(facade->setAccessPortRfDomainAddress(rf.data()), TARVO_OK) << errorText(errors.take().at(0));
    EXPECT_EQ(interfaceTable->get(0x0000, 82), Bytes(rf.begin(), rf.end()));
    std::array<std::uint8_t, 6> read{};
    EXPECT_EQ(facade->getAccessPortRfDomainAddress(read.data()), TARVO_OK);
    EXPECT_EQ(read, rf);

    EXPECT_EQ(facade->setAccessPortFilterRfDomainAddress(true), TARVO_OK);
    bool enabled = false;
    EXPECT_EQ(facade->getAccessPortFilterRfDomainAddress(&enabled), TARVO_OK);
    EXPECT_TRUE(enabled);
    unsigned int length = 0;
    EXPECT_EQ(facade->getMaxApduLength(&length), TARVO_OK);
    EXPECT_EQ(length, port->getMaxApduLength());

    expectSixOctetsOrARefusal(*facade, *port);
}

TEST_F(Ports, TheUsbBusStateCachedOrReadFresh)
{
    const RegisteredFacade facade;
    ASSERT_EQ(open(*facade, Kind::Usb), TARVO_OK) << errorText(errors.take().at(0));
    const auto featureGets = [&] {
        std::size_t gets = 0;
        for (const auto& transfer : hiddev->sentTransfers())
            gets += transfer.protocol == 0x0F && transfer.service == 0x01 ? 1 : 0;
        return gets;
    };
    // The log covers everything since the fixture was built, so transfers sent by the open itself
    // are counted first and later counts are compared with this one.
    const std::size_t before = featureGets();
    unsigned int state = 9;
    ASSERT_EQ(facade->getKnxBusState(true, &state), TARVO_OK);
    EXPECT_EQ(state, 2u);

    // The bus goes away after the open: the cached state does not know, a fresh read does.
    hiddev->setFeature(3, {0x00});
    EXPECT_EQ(facade->getKnxBusState(true, &state), TARVO_OK);
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(featureGets(), before) << "a cached state asks nothing";
    // Passing false goes to the interface: feature 3 now holds 0x00, which reads as 1 instead of
    // the earlier 2, at the cost of exactly one more transfer.
    EXPECT_EQ(facade->getKnxBusState(false, &state), TARVO_OK);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(featureGets(), before + 1);

    // An interface that does not answer: the read's time-out, the state untouched.
    hiddev->setFeaturesSilent(true);
    // The variable holds 1 from the last read, so it is set to a value that neither bus state
    // uses; otherwise an unwanted write of 1 would go unnoticed.
    state = 9;
    EXPECT_NE(facade->getKnxBusState(false, &state), TARVO_OK);
    EXPECT_EQ(state, 9u);
}

TEST_F(Ports, ThePendingRequestedAddressGoesIntoEveryConnectRequest)
{
    const RegisteredFacade facade;
    ASSERT_EQ(facade->setRequestedTunnelIndividualAddress(0x11F3), TARVO_OK);
    // Two rounds show that opening does not use up the requested address and closing does not
    // forget it.
    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open);
        // tunnelConnect() expects a single tunnelling request, so the one from the previous round
        // has to be removed.
        server.clearLog();
        // The loop variable open hides the fixture's method, so the call needs this->.
        ASSERT_EQ(this->open(*facade, Kind::Tunnel), TARVO_OK) << errorText(errors.take().at(0));
        // The CRI closes the request: length 6, tunnelling, link layer, reserved, the address.
        const Bytes request = tunnelConnect();
        EXPECT_EQ(Bytes(request.end() - 6, request.end()), (Bytes{0x06, 0x04, 0x02, 0x00, 0x11, 0xF3}));
        ASSERT_EQ(facade->close(), TARVO_OK);
    }
    // Zero withdraws the request. The CRI then shrinks from six octets to four, and its length
    // octet from 0x06 to 0x04, instead of carrying the address 0.
    ASSERT_EQ(facade->setRequestedTunnelIndividualAddress(0), TARVO_OK);
    server.clearLog();
    ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK);
    const Bytes request = tunnelConnect();
    EXPECT_EQ(Bytes(request.end() - 4, request.end()), (Bytes{0x04, 0x04, 0x02, 0x00})) << "no address asked for";
}

TEST_F(Ports, ALayerChangeOfAnOpenTunnelThatIsRefusedLeavesItAsItWas)
{
    const RegisteredFacade facade;
    ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK) << errorText(errors.take().at(0));
    const unsigned char on = 1;
    // Each supported layer alone reconnects; both at once are no layer a tunnel can ask for.
    for (const unsigned short layer : {2, 1})
        EXPECT_EQ(facade->setAccessPortLayer(layer), TARVO_OK) << layer;
    // The two accepted layer changes reconnected and left requests in the log. They must be gone
    // for the empty checks below to speak about the refused change alone.
    server.clearLog();
    errors.take();
    EXPECT_EQ(facade->setAccessPortLayer(3), 4101);
    EXPECT_EQ(errorText(4101), "The layer is not supported: 3");
    unsigned short layer = 0;
    ASSERT_EQ(facade->getAccessPortLayer(&layer), TARVO_OK);
    // The loop above ended with layer 1, so this is the state before the refused call, not a
    // default.
    EXPECT_EQ(layer, 1);
    EXPECT_TRUE(facade->isOpen());
    EXPECT_TRUE(server.received(kDisconnectRequest).empty());
    EXPECT_EQ(facade->groupValueWrite(0x0A04, &on, 1), TARVO_OK) << errorText(errors.take().at(0));
    EXPECT_EQ(server.received(kTunnelingRequest).size(), 1u) << "on the same tunnel";
    EXPECT_TRUE(server.received(kConnectRequest).empty());
}

TEST_F(Ports, TheTunnelUserIdDefaultPendingAndOpen)
{
    const RegisteredFacade facade;
    unsigned char id = 0;
    ASSERT_EQ(facade->getAccessPortTunnelUserId(&id), TARVO_OK);
    EXPECT_EQ(id, 1) << "a new tunnelling port's";
    ASSERT_EQ(facade->setAccessPortTunnelUserId(5), TARVO_OK);
    ASSERT_EQ(facade->getAccessPortTunnelUserId(&id), TARVO_OK);
    EXPECT_EQ(id, 5);

    ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK);
    const auto port = std::dynamic_pointer_cast<TunnelingPort>(facade->getAccessPort());
    EXPECT_EQ(port->getUserId(), 5) << "joined into the port";
    // Changed on the port object, so the port says 9 while the pending value stays 5. The two
    // reads that follow can then tell which source the getter uses: the port while it is open, the
    // pending value once it is closed.
    port->setUserId(9);
    ASSERT_EQ(facade->getAccessPortTunnelUserId(&id), TARVO_OK);
    EXPECT_EQ(id, 9) << "the open port's";

    ASSERT_EQ(facade->close(), TARVO_OK);
    ASSERT_EQ(facade->getAccessPortTunnelUserId(&id), TARVO_OK);
    EXPECT_EQ(id, 5) << "a closed port's own value is not asked";
}

TEST_F(Ports, TheTunnelsAddresses)
{
    const RegisteredFacade facade;
    ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK) << errorText(errors.take().at(0));

    std::array<unsigned short, 3> addresses{0xAAAA, 0xAAAA, 0xAAAA};
    // count works both ways: it brings in the capacity in addresses and takes out how many were
    // written. An empty list therefore fits a capacity of 0.
    unsigned int count = 0;
    ASSERT_EQ(facade->getAccessPortAdditionalIndividualAddresses(addresses.data(), &count), TARVO_OK)
        << errorText(errors.take().at(0));
    EXPECT_EQ(count, 0u) << "an empty list, with capacity 0";

    const std::array<unsigned short, 2> written{0x11F0, 0x11F1};
    ASSERT_EQ(facade->setAccessPortAdditionalIndividualAddresses(written.data(), 2), TARVO_OK)
        << errorText(errors.take().at(0));
    EXPECT_EQ(table->get(kKnxNetIpObject, kAdditionalAddressesProperty), (Bytes{0x11, 0xF0, 0x11, 0xF1}));

    // One place for two addresses: the call is refused as a whole, copies nothing and leaves count
    // at 1, so a caller does not learn the needed size from it.
    count = 1;
    EXPECT_EQ(facade->getAccessPortAdditionalIndividualAddresses(addresses.data(), &count),
              TARVO_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(addresses[0], 0xAAAA);
    // A capacity that fits exactly is enough, and the third element, still 0xAAAA, shows that
    // nothing is written past it.
    count = 2;
    ASSERT_EQ(facade->getAccessPortAdditionalIndividualAddresses(addresses.data(), &count), TARVO_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(addresses, (std::array<unsigned short, 3>{0x11F0, 0x11F1, 0xAAAA}));

    EXPECT_EQ(facade->setAccessPortAdditionalIndividualAddresses(nullptr, 1), TARVO_ERROR_NULL_POINTER);

    unsigned short tunnelAddress = 0;
    ASSERT_EQ(facade->getAccessPortTunnelIndividualAddress(&tunnelAddress), TARVO_OK);
    EXPECT_EQ(tunnelAddress, 0x11FA);
    bool secure = true;
    ASSERT_EQ(facade->isAccessPortTunnelingSecure(&secure), TARVO_OK);
    EXPECT_FALSE(secure);

    std::array<std::uint8_t, 6> serialNumber{};
    ASSERT_EQ(facade->getAccessPortSerialNumber(serialNumber.data()), TARVO_OK) << "from the description";
    EXPECT_EQ(serialNumber, (std::array<std::uint8_t, 6>{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78}));
    expectSixOctetsOrARefusal(*facade, *facade->getAccessPort());
}

TEST_F(Ports, PendingSettingsReachEveryLaterPortAndNullTextsStoreNothing)
{
    const RegisteredFacade facade;
    ASSERT_EQ(facade->setAccessPortTunnelCredentials(3, "pass word"), TARVO_OK);
    ASSERT_EQ(facade->setAccessPortTunnelAuthenticationCode("code"), TARVO_OK);
    // The credentials call above stored user id 3 along with the password. This replaces the 3,
    // and the checks after the open expect 4 next to the unchanged password.
    ASSERT_EQ(facade->setAccessPortTunnelUserId(4), TARVO_OK) << "replaces the user id only";
    // Seven digits in mixed case are read in pairs from the left: 01, 02, aB, and the remaining c
    // becomes 0C.
    ASSERT_EQ(facade->setAccessPortRoutingBackboneKey("0102aBc"), TARVO_OK);

    // Null texts: code 1, the text of a string made from null, nothing stored.
    for (const auto& call : std::vector<std::function<int()>>{
             [&] { return facade->setAccessPortTunnelCredentials(8, nullptr); },
             [&] { return facade->setAccessPortTunnelAuthenticationCode(nullptr); },
             [&] { return facade->setAccessPortRoutingBackboneKey(nullptr); }})
    {
        // The refusal must come before any part is stored: the credentials call also passed user
        // id 8, yet the ports opened below still get 4.
        EXPECT_EQ(call(), TARVO_ERROR_UNKNOWN);
        EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN), FromNull);
    }

    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open);
        // The second round opens while the first port is still open, and the new port gets the
        // pending values again. A mock port is neither a tunnel nor a routing port, so the facade
        // evidently hands over the settings without regard to the kind.
        ASSERT_EQ(facade->openMock(nullptr), TARVO_OK);
        const auto port = facade->getAccessPort();
        EXPECT_EQ(port->getProperty(TunnelingPort::Password).convert<std::string>(), "pass word");
        EXPECT_EQ(port->getProperty(TunnelingPort::AuthenticationCode).convert<std::string>(), "code");
        EXPECT_EQ(port->getProperty(TunnelingPort::UserId).convert<int>(), 4);
        // extract, unlike convert, needs the exact type, so this also checks that the key is kept
        // as octets rather than as the text that was passed in.
        EXPECT_EQ(port->getProperty(RoutingPort::BackboneKey).extract<Bytes>(), (Bytes{0x01, 0x02, 0xAB, 0x0C}))
            << "a last single digit is an octet of its own";
    }
    ASSERT_EQ(facade->close(), TARVO_OK);

    // The tunnel and the routing port take theirs from the pending ones too.
    ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK) << errorText(errors.take().at(0));
    const auto tunnel = std::dynamic_pointer_cast<TunnelingPort>(facade->getAccessPort());
    ASSERT_NE(tunnel, nullptr);
    EXPECT_EQ(tunnel->getUserId(), 4);
    EXPECT_EQ(tunnel->getProperty(TunnelingPort::Password).convert<std::string>(), "pass word");
    // Opened over the tunnel without a close in between; the facade's port is then the routing
    // port, as the cast below confirms.
    ASSERT_EQ(open(*facade, Kind::Routing), TARVO_OK) << errorText(errors.take().at(0));
    const auto routing = std::dynamic_pointer_cast<RoutingPort>(facade->getAccessPort());
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->getBackboneKey(), (Bytes{0x01, 0x02, 0xAB, 0x0C}));
    ASSERT_EQ(facade->close(), TARVO_OK);

    ASSERT_EQ(facade->setAccessPortRoutingBackboneKey(""), TARVO_OK);
    ASSERT_EQ(facade->openMock(nullptr), TARVO_OK);
    EXPECT_TRUE(facade->getAccessPort()->getProperty(RoutingPort::BackboneKey).extract<Bytes>().empty());
}

TEST_F(Ports, NoCredentialReachesALogRecordOrAnErrorText)
{
    const std::string password = "Pa55-w0rd-never-logged";
    const std::string code = "auth-code-never-logged";
    std::vector<std::string> records;
    {
        // Created before the facade, so that logging is captured from the facade's construction
        // on. The texts are copied into records, which is declared outside the block and so
        // remains after both objects are gone.
        const tarvo::test::EveryLogger logs;
        const RegisteredFacade facade;
        ASSERT_EQ(facade->setAccessPortTunnelCredentials(2, password.c_str()), TARVO_OK);
        ASSERT_EQ(facade->setAccessPortTunnelAuthenticationCode(code.c_str()), TARVO_OK);
        ASSERT_EQ(facade->setAccessPortRoutingBackboneKey("000102030405060708090a0b0c0d0e0f"), TARVO_OK);
        ASSERT_EQ(open(*facade, Kind::Tunnel), TARVO_OK);
        // The setter is refused while the tunnel is open, which takes the password through an
        // error path as well. The text is compared whole, so nothing of the argument can have been
        // added to it.
        EXPECT_EQ(facade->setAccessPortTunnelCredentials(2, password.c_str()), 0x1000);
        EXPECT_EQ(errorText(0x1000), NotClosed);
        ASSERT_EQ(facade->close(), TARVO_OK);
        records = logs.texts();
    }
    // Without any records the loop below would check nothing and the test would pass for no
    // reason.
    ASSERT_FALSE(records.empty()) << "the open and close were logged";
    for (const std::string& record : records)
    {
        EXPECT_EQ(record.find(password), std::string::npos) << record;
        EXPECT_EQ(record.find(code), std::string::npos) << record;
        EXPECT_EQ(record.find("0A0B0C0D"), std::string::npos) << record;
    }
}
