#pragma once

#include "support/FakeKnxNetIpServer.h"
#include "support/SimulatedDeviceModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::test {

class SimulatedPropertyTable;

/// A KNXnet/IP tunnelling server with a small KNX installation behind it, for programs that
/// reach it over 127.0.0.1 (the knxnetip-sim program, C host programs): the fake server as a
/// tunnelling version 2 server named "knxnetip-sim" (individual address 1.1.255, tunnel slots
/// 1.1.250 and 1.1.251) that answers what it reads of a TCP stream in one write, whose bus
/// - confirms every L_Data.req (SimulatedConfirmations),
/// - holds the interface's properties (maximum APDU length 254) and, in its security object
///   (`SecurityObject`), the property `SecurityKeyProperty` (elements of 16 octets, writable)
///   and the function property `FdskFunctionProperty`, which answers with the data it was given,
/// - holds a remote device at `RemoteAddress` that answers a GroupValue_Read of `Group` with a
///   GroupValue_Response of `GroupValue` (6 bits),
/// - and the device under test at `Options::address`, made by the named device factory.
///
/// Device factories are one table by name (devices()); "application" is a
/// SimulatedApplicationDevice with a device object (object index 0) whose serial-number
/// property (11) and manufacturer property (12) are set, and `MemoryText` at `MemoryAddress`;
/// "module" is one of the maker's modules (SimulatedModule, a Q-3 with KNX Secure) with the
/// serial number `ModuleSerialNumber` and the authorisation key `ModuleAuthorisationKey` at
/// level 1, and "module-refusing" the same module refusing every
/// read of a production item.
///
/// With `Options::stopAt` the server stops itself, as a server stopped from outside
/// (SIGSTOP) would, when the device under test is sent that request; see there. With
/// `Options::absent` the device under test is off the bus until bringDeviceBack(). With
/// `Options::framing` it echoes every telegram a client sends it in an odd framing
/// (FakeKnxNetIpServer::Script::framing); with `Options::coreVersionOne` it names core version 1,
/// so that clients tunnel over UDP.
class KnxNetIpSimulator
{
public:
    /// Makes the device model at the individual address.
    using DeviceFactory = std::function<std::shared_ptr<SimulatedDeviceModel>(std::uint16_t address)>;

    static constexpr std::uint16_t ServerAddress = 0x11FF;
    static constexpr std::uint16_t DefaultDeviceAddress = 0x110A;
    static constexpr std::uint16_t RemoteAddress = 0x1114;
    static constexpr std::uint16_t Group = 0x0A03;
    static constexpr std::uint8_t GroupValue = 0x2A;
    static constexpr std::uint16_t MemoryAddress = 0x4000;
    static const char* const MemoryText;
    static constexpr std::array<std::uint8_t, 6> ModuleSerialNumber = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};
    static constexpr std::uint32_t ModuleAuthorisationKey = 0x5AC3960F;
    static const char* const DeviceName;
    static constexpr std::uint16_t SecurityObject = 17;
    static constexpr std::uint8_t SecurityKeyProperty = 0x37;
    static constexpr std::uint8_t FdskFunctionProperty = 201;

    struct Options
    {
        std::string device = "application";
        std::uint16_t address = DefaultDeviceAddress;
        /// When not 0: the n-th application request sent to the device under test (a data
        /// telegram, connected or not, from 1; transport control telegrams are not counted)
        /// stops the whole process with SIGSTOP before any part of the installation has seen
        /// it, so it is neither acknowledged (KNXnet/IP and transport layer), confirmed nor
        /// answered until the process is continued (SIGCONT).
        unsigned int stopAt = 0;
        /// True: the device under test starts off the bus, as a module pulled out of its
        /// socket: the interface confirms what is sent to it, but nothing reaches the device,
        /// which therefore neither acknowledges nor answers, until bringDeviceBack().
        bool absent = false;
        /// When not empty: the name of the odd framing (an OddFraming case) in which the server
        /// echoes every telegram it is sent, before its answers.
        std::string framing;
        /// The server names core and tunnelling version 1, so that clients tunnel over UDP.
        bool coreVersionOne = false;
    };

    /// The device factories by name.
    static const std::map<std::string, DeviceFactory>& devices();

    /// Serves at once; an unknown device or framing name throws std::invalid_argument.
    explicit KnxNetIpSimulator(const Options& options);

    FakeKnxNetIpServer& server() { return _server; }
    /// The UDP port of the server's control endpoint (TCP on the same number).
    unsigned short port() const { return _server.udpPort(); }
    /// The device under test as its factory made it.
    std::shared_ptr<SimulatedDeviceModel> device() const { return _device; }
    /// The device under test is on the bus (again) from the next telegram on; from any thread.
    void bringDeviceBack();

private:
    class Absence;

    FakeKnxNetIpServer _server;
    std::shared_ptr<SimulatedDeviceModel> _device;
    std::shared_ptr<Absence> _absence;
};

} // namespace tarvo::test
