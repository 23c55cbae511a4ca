#pragma once

#include "support/SimulatedMemory.h"
#include "support/SimulatedTransportDevice.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvo::test {

/// A KNX device on the simulated bus up to its application layer, holding what device
/// management reaches: individual address and programming mode, serial number, domain address,
/// device descriptors, interface objects with their properties (and what their descriptions
/// tell) and function properties, memory (through the memory and the extended memory services) and user
/// memory, authorisation keys
/// by level, load states and restarts.
///
/// Requests are answered from one table of handlers by APCI, one row per application service
/// (SimulatedApplicationDevice.cpp; a new service is a new row and its handler):
/// - T_Data_Individual to the device's address, by the device itself;
/// - connected data, through the transport connection of the SimulatedTransportDevice base
///   (its `respond`; connection faults are that base's switches);
/// - broadcasts (group address 0), which it never consumes, so that every device on the bus sees
///   them.
/// An answer goes back the way the request came: to the requester, as connected data, or as a
/// broadcast or system broadcast. A service without a row, or a handler that returns nothing,
/// leaves the request unanswered. Connectionless answers carry the additional information that
/// the state asks for (State::rf, State::answerInfo), each copy its own.
///
/// Individual addresses: in programming mode the device answers a broadcast
/// A_IndividualAddress_Read and takes the address of a broadcast A_IndividualAddress_Write; by
/// serial number it answers A_IndividualAddressSerialNumber_Read and takes the address of
/// A_IndividualAddressSerialNumber_Write when the serial number is its own (with the fault
/// `otherObject` it answers a read of any serial number, with its own). Several devices may
/// share one address (factory-new devices all hold 15.15.255); the first added takes what is
/// sent to it point-to-point.
///
/// Faults are scripted per service (the request's APCI, data bits cleared), see Fault. Handlers
/// run on the bus thread under the device's lock; they must not call the locked observations of
/// the transport base.
class SimulatedApplicationDevice : public SimulatedTransportDevice
{
public:
    /// How the device misbehaves in answering one service.
    struct Fault
    {
        /// No answer at all.
        bool silent = false;
        /// The service's negative answer (for a descriptor read: descriptor type 0x3F).
        bool negative = false;
        /// The answer speaks of another object than the one asked for (another descriptor type,
        /// object index, property, address, as the service has it).
        bool otherObject = false;
        /// The answer's APDU cut to this many octets (APCI included); negative: whole.
        int truncate = -1;
        /// The answer comes later by this much (connected data: after the acknowledgement).
        std::chrono::milliseconds delay{0};
        /// Connectionless answers only: sent from this address instead of the device's own (0:
        /// own), and this many times.
        std::uint16_t sender = 0;
        unsigned int copies = 1;
    };

    /// One request as a handler sees it.
    struct Request
    {
        /// The requester (0 for connected data: the connection's peer).
        std::uint16_t client = 0;
        bool broadcast = false;
        bool systemBroadcast = false;
        bool connected = false;
        /// The service: the 10-bit APCI, data bits of a short APCI cleared.
        std::uint16_t apci = 0;
        /// The data bits of a short APCI (count, descriptor type, ...).
        std::uint8_t data = 0;
        /// The octets after the APCI.
        Bytes payload;
    };

    /// One property of an interface object.
    struct Property
    {
        /// Property datatype (PDT).
        std::uint8_t type = 0;
        std::uint16_t maxElements = 1;
        std::uint8_t elementSize = 1;
        /// The elements, element 1 first; their number is the current element count.
        Bytes elements;
        std::uint8_t readLevel = 3;
        std::uint8_t writeLevel = 3;
        bool writable = true;
        /// Written octets are ANDed with this, repeated element by element (the bits the device
        /// implements); empty: kept as written.
        Bytes writeMask;
        /// Extended accesses: the datapoint type the description tells, and the return code
        /// with which the device answers a write it can do (below 0x60 it stores the elements).
        std::uint16_t mainDpt = 0;
        std::uint16_t subDpt = 0;
        std::uint8_t writeReturnCode = 0x00;
        /// A control property (PDT_CONTROL, such as the load state control): a write of one
        /// element is an event, kept in `events` and not stored; reads and writes answer the
        /// elements as they stand (the state).
        bool control = false;
        std::vector<Bytes> events;
    };

    /// A function property: the result data (return code first) of a command (true) or a state
    /// read (false) with the request's data.
    using FunctionProperty = std::function<Bytes(bool command, const Bytes& data)>;

    struct InterfaceObject
    {
        std::uint16_t type = 0;
        std::map<std::uint16_t, Property> properties;
        std::map<std::uint16_t, FunctionProperty> functions;
    };

    /// One A_NetworkParameter_Write or A_SystemNetworkParameter_Write as the device received it.
    struct ParameterWrite
    {
        std::uint16_t apci = 0;
        std::uint16_t objectType = 0;
        std::uint16_t propertyId = 0;
        Bytes value;
        bool systemBroadcast = false;
    };

    /// Everything the services read and write, guarded by the device's lock (withState).
    struct State
    {
        bool programmingMode = false;
        Bytes serialNumber;
        Bytes domainAddress = Bytes(6, 0);
        /// Device descriptors by type: 0 is the mask version.
        std::map<std::uint8_t, Bytes> descriptors;
        /// By object index.
        std::vector<InterfaceObject> objects;
        /// Authorisation keys by access level.
        std::map<std::uint8_t, std::array<std::uint8_t, 4>> keys;
        /// The access level granted so far (15: none).
        std::uint8_t accessLevel = 15;
        /// Basic restarts and master resets received.
        unsigned int restarts = 0;
        /// Master resets: the process time by erase code the device supports (another code is
        /// answered with error code 2); channel numbers above `channels` with error code 3.
        std::map<std::uint8_t, std::uint16_t> processTimes = {{1, 0}, {2, 10}, {3, 1}, {4, 5}, {5, 5}, {6, 5}, {7, 10}};
        std::uint8_t channels = 4;
        /// The erase code and channel number of each master reset received.
        std::vector<std::pair<std::uint8_t, std::uint8_t>> masterResets;

        // Domain address and network parameters.
        /// The device speaks KNX RF: its answers carry an RF item (its serial number in a system
        /// broadcast, its domain address otherwise) with a frame number that counts up (modulo 8)
        /// with every answer, so that a second answer is no repetition of the first.
        bool rf = false;
        std::uint8_t rfFrameNumber = 0;
        /// When not empty, the additional information of every answer, in place of the RF item.
        Bytes answerInfo;
        /// The test result of a system network parameter, by object type and property id; the
        /// device answers a read of a parameter it holds with the test info and this result.
        std::map<std::pair<std::uint16_t, std::uint16_t>, Bytes> systemNetworkParameters;
        /// The network parameter writes received, in order.
        std::vector<ParameterWrite> networkParameterWrites;

        // Memory services.
        /// Answer every A_Memory_Write and A_UserMemory_Write with the written area (verify mode).
        bool memoryVerifyMode = false;
        /// The return code of a refused extended memory access.
        std::uint8_t memoryRefusal = 0xFC;
    };

    static constexpr std::uint16_t DeviceDescriptorRead = 0x300;
    static constexpr std::uint16_t DeviceDescriptorResponse = 0x340;
    /// The mask version (descriptor type 0) of a device that does not disclose it.
    static constexpr std::uint16_t ProtectedMask = 0xFFFF;

    // Restarts. A basic restart is not answered: the device leaves programming mode (see
    // below) and forgets its transport connection. A master reset is answered with an error
    // code and the process time of its erase code (State::processTimes, State::channels), and
    // with erase code 1 also leaves programming mode. Faults: `negative` answers error code 1
    // (access denied).
    static constexpr std::uint16_t RestartBasic = 0x380;
    static constexpr std::uint16_t RestartMaster = 0x381;
    static constexpr std::uint16_t RestartResponse = 0x3A1;

    // Programming mode: besides State::programmingMode, the programming-mode octet (bit 0 the
    // mode) where the test puts it: property 54 of object index 0 and the memory octet at
    // 0x0060 (bit 7 the parity of bits 0 to 6). A write of either sets the mode from its bit 0;
    // leaving programming mode clears bit 0 in both (the memory octet's parity kept).
    static constexpr std::uint8_t ProgModeProperty = 54;
    static constexpr std::uint32_t ProgModeMemory = 0x0060;

    // Properties, function properties, authorisation and keys. Properties are addressed by
    // object index, property id and start index (element 0: the current number of elements, two
    // octets); a refused read or write (no such property or element, read-only, wrong size) is
    // answered with 0 elements. Descriptions by property id or, for id 0, by index in id order;
    // none: maximum 0 elements. A function property answers its result (return code first);
    // none, or no function, is the negative answer without return code. An authorisation grants
    // the most privileged (lowest) level whose key matches, 15 for none; a key write for a level
    // below the granted one is refused with level 0xFF. Faults: `negative` is the refusal of
    // each (level 0xFF for an authorisation), `otherObject` answers for the next object index
    // (the next level for a key write).
    static constexpr std::uint16_t FunctionPropertyCommand = 0x2C7;
    static constexpr std::uint16_t FunctionPropertyStateRead = 0x2C8;
    static constexpr std::uint16_t FunctionPropertyStateResponse = 0x2C9;
    static constexpr std::uint16_t AuthorizeRequest = 0x3D1;
    static constexpr std::uint16_t AuthorizeResponse = 0x3D2;
    static constexpr std::uint16_t KeyWrite = 0x3D3;
    static constexpr std::uint16_t KeyResponse = 0x3D4;
    static constexpr std::uint16_t PropertyValueRead = 0x3D5;
    static constexpr std::uint16_t PropertyValueResponse = 0x3D6;
    static constexpr std::uint16_t PropertyValueWrite = 0x3D7;
    static constexpr std::uint16_t PropertyDescriptionRead = 0x3D8;
    static constexpr std::uint16_t PropertyDescriptionResponse = 0x3D9;
    /// The access level of no key.
    static constexpr std::uint8_t FreeLevel = 15;

    // Extended properties and function properties: the object is the instance-th (from 1) of
    // the objects of its type, properties and functions have 12-bit ids. A read the device
    // cannot do answers 0 elements with a return code as data, a confirmed write the return
    // code (0xFD no such object or property, 0xFB read-only, 0xF7 elements outside the
    // property, else the property's writeReturnCode); an unconfirmed write is applied without
    // an answer. Descriptions by id or, for id 0, by index in id order; none: maximum 0
    // elements. A function property answers its result (return code first; none: 0xFD).
    // Faults: `negative` answers 0 elements without data, return code 0xFF, a description of
    // maximum 0 elements; `otherObject` answers for the next instance.
    static constexpr std::uint16_t PropertyExtValueRead = 0x1CC;
    static constexpr std::uint16_t PropertyExtValueResponse = 0x1CD;
    static constexpr std::uint16_t PropertyExtValueWriteCon = 0x1CE;
    static constexpr std::uint16_t PropertyExtValueWriteConRes = 0x1CF;
    static constexpr std::uint16_t PropertyExtValueWriteUnCon = 0x1D0;
    static constexpr std::uint16_t PropertyExtDescriptionRead = 0x1D2;
    static constexpr std::uint16_t PropertyExtDescriptionResponse = 0x1D3;
    static constexpr std::uint16_t FunctionPropertyExtCommand = 0x1D4;
    static constexpr std::uint16_t FunctionPropertyExtStateRead = 0x1D5;
    static constexpr std::uint16_t FunctionPropertyExtStateResponse = 0x1D6;

    // Domain address and network parameters.
    static constexpr std::uint16_t DomainAddressWrite = 0x3E0;
    static constexpr std::uint16_t DomainAddressRead = 0x3E1;
    static constexpr std::uint16_t DomainAddressResponse = 0x3E2;
    static constexpr std::uint16_t DomainAddressSerialNumberRead = 0x3EC;
    static constexpr std::uint16_t DomainAddressSerialNumberResponse = 0x3ED;
    static constexpr std::uint16_t DomainAddressSerialNumberWrite = 0x3EE;
    static constexpr std::uint16_t SystemNetworkParameterRead = 0x1C8;
    static constexpr std::uint16_t SystemNetworkParameterResponse = 0x1C9;
    static constexpr std::uint16_t SystemNetworkParameterWrite = 0x1CA;
    static constexpr std::uint16_t NetworkParameterWrite = 0x3E4;

    // Memory: A_Memory (16-bit addresses, count in the APCI) and A_MemoryExtended (24 bits,
    // return codes) over `memory`, one space; A_UserMemory (20 bits) over `userMemory`. A read
    // or write touching a denied cell is refused with count 0 or, extended, with the return
    // code State::memoryRefusal, and writes nothing; protected cells ignore writes. A write is
    // answered only in verify mode (State::memoryVerifyMode) or extended; an answer to a write
    // holds the area as the memory keeps it. Faults: `negative` refuses, `otherObject` answers
    // for the next address, `truncate` cuts the octets of an answer but keeps its count.
    static constexpr std::uint16_t MemoryExtendedWrite = 0x1FB;
    static constexpr std::uint16_t MemoryExtendedWriteResponse = 0x1FC;
    static constexpr std::uint16_t MemoryExtendedRead = 0x1FD;
    static constexpr std::uint16_t MemoryExtendedReadResponse = 0x1FE;
    static constexpr std::uint16_t MemoryRead = 0x200;
    static constexpr std::uint16_t MemoryResponse = 0x240;
    static constexpr std::uint16_t MemoryWrite = 0x280;
    static constexpr std::uint16_t UserMemoryRead = 0x2C0;
    static constexpr std::uint16_t UserMemoryResponse = 0x2C1;
    static constexpr std::uint16_t UserMemoryWrite = 0x2C2;

    // Individual addresses.
    static constexpr std::uint16_t IndividualAddressWrite = 0x0C0;
    static constexpr std::uint16_t IndividualAddressRead = 0x100;
    static constexpr std::uint16_t IndividualAddressResponse = 0x140;
    static constexpr std::uint16_t IndividualAddressSerialNumberRead = 0x3DC;
    static constexpr std::uint16_t IndividualAddressSerialNumberResponse = 0x3DD;
    static constexpr std::uint16_t IndividualAddressSerialNumberWrite = 0x3DE;

    /// Mask version 0x0705, a 14-octet descriptor type 2, serial number 00 01 00 00 and the
    /// address, not in programming mode.
    explicit SimulatedApplicationDevice(std::uint16_t address);

    bool onSent(const Bytes& cemi, const SimulatedAnswer& answer) override;

    /// The fault of one service, replacing an earlier one.
    void setFault(std::uint16_t apci, const Fault& fault);
    void clearFaults();

    /// Runs f with the state under the device's lock and returns what f returns.
    template <typename F>
    auto withState(F&& f) -> decltype(f(std::declval<State&>()))
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return f(_state);
    }

    /// How many requests of the service (APCI, data bits cleared) the device has seen.
    unsigned int requests(std::uint16_t apci) const;

    SimulatedMemory memory;
    SimulatedMemory userMemory;

    /// An APDU: the APCI (data bits `data` for a short APCI) and the payload.
    static Bytes apdu(std::uint16_t apci, std::uint8_t data = 0, const Bytes& payload = {});

protected:
    /// The answer's APDU to a request (empty: none), under the device's lock; the scripted
    /// fault of its service is in `fault`, which the answer may change (its delay, copies and
    /// sender apply). The base answers from its handler table; a device model of its own
    /// (SimulatedModule) answers some requests itself and hands the others on.
    virtual Bytes answerRequest(const Request& request, Fault& fault);

private:
    using Handler = Bytes (SimulatedApplicationDevice::*)(const Request& request, const Fault& fault);
    struct Service
    {
        std::uint16_t apci;
        Handler handler;
    };
    /// The handler table.
    static const Service Services[];

    /// The answer's APDU (empty: none) with the service's fault, which is also handed back.
    Bytes answerTo(const Request& request, Fault& fault);
    /// The answer to a connected request's APDU (the base's `respond`).
    Bytes answerConnected(const Bytes& apdu);
    std::chrono::milliseconds connectedDelay(const Bytes& apdu) const;

    Bytes deviceDescriptorRead(const Request& request, const Fault& fault);

    // Restarts and programming mode.
    Bytes restartBasic(const Request& request, const Fault& fault);
    Bytes restartMaster(const Request& request, const Fault& fault);
    void leaveProgrammingMode();

    // Properties, function properties, authorisation and keys.
    Bytes propertyValue(const Request& request, const Fault& fault);
    Bytes propertyDescriptionRead(const Request& request, const Fault& fault);
    Bytes functionProperty(const Request& request, const Fault& fault);
    Bytes authorizeRequest(const Request& request, const Fault& fault);
    Bytes keyWrite(const Request& request, const Fault& fault);
    Property* findProperty(std::uint8_t objectIndex, std::uint8_t propertyId);

    // Extended properties and function properties.
    Bytes propertyExtValue(const Request& request, const Fault& fault);
    Bytes propertyExtDescriptionRead(const Request& request, const Fault& fault);
    Bytes functionPropertyExt(const Request& request, const Fault& fault);
    InterfaceObject* findObject(std::uint16_t type, std::uint16_t instance);

    // Domain address and network parameters.
    /// The additional information of the next answer to the request (the RF item, or none).
    Bytes answerInfoFor(const Request& request);
    Bytes domainAddressRead(const Request& request, const Fault& fault);
    Bytes domainAddressWrite(const Request& request, const Fault& fault);
    Bytes domainAddressSerialNumberRead(const Request& request, const Fault& fault);
    Bytes domainAddressSerialNumberWrite(const Request& request, const Fault& fault);
    Bytes systemNetworkParameterRead(const Request& request, const Fault& fault);
    Bytes networkParameterWrite(const Request& request, const Fault& fault);

    // Memory, user memory and extended memory.
    Bytes memoryAccess(const Request& request, const Fault& fault);

    // Individual addresses.
    Bytes individualAddressRead(const Request& request, const Fault& fault);
    Bytes individualAddressWrite(const Request& request, const Fault& fault);
    Bytes individualAddressSerialNumberRead(const Request& request, const Fault& fault);
    Bytes individualAddressSerialNumberWrite(const Request& request, const Fault& fault);

    mutable std::mutex _mutex;
    State _state;
    std::map<std::uint16_t, Fault> _faults;
    std::map<std::uint16_t, unsigned int> _requests;
};

/// A fault made by one change of the default.
template <typename Change>
SimulatedApplicationDevice::Fault faultWith(Change change)
{
    SimulatedApplicationDevice::Fault fault;
    change(fault);
    return fault;
}

} // namespace tarvo::test
