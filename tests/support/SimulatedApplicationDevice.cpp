/*
 * Plays the application layer of a KNX device for tests: it decodes a request, finds its handler
 * in the Services table and builds the response APDU from the device's state and its two memories.
 * Connectionless and broadcast telegrams are decoded in onSent, while connection-oriented ones go
 * through the transport base class and come back through the callbacks set in the constructor.
 * Both paths meet in answerTo, which counts the request and picks the scripted fault that handlers
 * use to bend their answers. Handlers run with _mutex held, and an empty APDU from them means that
 * no answer is sent.
 */
#include "support/SimulatedApplicationDevice.h"

#include "support/OctetStrings.h"
#include "support/SimulatedBus.h"

#include "knx/ApciCodes.h"

#include <algorithm>
#include <iterator>

namespace tarvo::test {

namespace {

constexpr std::uint8_t kLDataReq = 0x11;
constexpr std::uint8_t kBroadcastFlag = 0x10; // control field 1: 1 broadcast, 0 system broadcast
// Sent in the six data bits of a descriptor response when there is no descriptor to give.
constexpr std::uint8_t kErrorDescriptorType = 0x3F;
constexpr std::uint8_t kRfItemType = 0x02;
// Counts the octets after the type and length octets: one leading 0x00, six address octets and the
// frame number, so 1 + 6 + 1 = 8.
constexpr std::uint8_t kRfItemLength = 8;
constexpr std::uint8_t kRfFrameNumbers = 8;
constexpr std::size_t kSixBytes = 6;

/// Service, data bits and payload of an APDU (APCI octets first, TPCI bits ignored).
void readApdu(SimulatedApplicationDevice::Request& request, const std::uint8_t* first, const std::uint8_t* last)
{
    // The service code has ten bits: the low two of the first octet and all of the second, so 03
    // D5 gives 0x3D5. Both octets must exist; the callers check the size first.
    const auto apci = static_cast<std::uint16_t>(((first[0] & 0x03) << 8) | first[1]);
    if (knx::ApciCodes::isShortApci(apci))
    {
        // A short service keeps six bits of data in the low end of the code. 0x302 splits into
        // service 0x300 and data 2, so faults and counters are keyed by 0x300 whatever the data
        // bits are.
        request.apci = static_cast<std::uint16_t>(apci & ~0x3F);
        request.data = static_cast<std::uint8_t>(apci & 0x3F);
    }
    else
    {
        request.apci = apci;
    }
    request.payload.assign(first + 2, last);
}

/// The object index an answer names: the one asked, or the next with the fault.
std::uint8_t answeredObject(std::uint8_t asked, const SimulatedApplicationDevice::Fault& fault)
{
    // The result is one octet, so object 255 with the fault wraps to 0.
    return static_cast<std::uint8_t>(fault.otherObject ? asked + 1 : asked);
}

/// The elements [start, start + count) of a property (element 0: the current count), or
/// nothing when they do not exist.
bool readElements(const SimulatedApplicationDevice::Property& property, unsigned int count, unsigned int start,
                  SimulatedApplicationDevice::Bytes& data)
{
    // An element size of 0 counts as 1, which keeps the division below defined.
    const std::size_t size = property.elementSize == 0 ? 1 : property.elementSize;
    const std::size_t current = property.elements.size() / size;
    if (start == 0)
    {
        // Element 0 is a single big-endian word: with five elements stored, the answer is 00 05. A
        // count other than 1 has no meaning here and is refused.
        if (count != 1)
            return false;
        data = {static_cast<std::uint8_t>(current >> 8), static_cast<std::uint8_t>(current & 0xFF)};
        return true;
    }
    // Elements are numbered from 1, so the last one asked is start + count - 1. With four stored,
    // start 3 and count 2 ends at 4 and passes, while start 4 and count 2 ends at 5 and fails. A
    // partial read is not given.
    if (count == 0 || start + count - 1 > current)
        return false;
    // The octet offset is zero-based: with two-octet elements, start 3 begins at octet 4.
    const auto first = property.elements.begin() + static_cast<std::ptrdiff_t>((start - 1) * size);
    data.assign(first, first + static_cast<std::ptrdiff_t>(count * size));
    return true;
}

/// Stores the written elements; false for a refused write.
bool writeElements(SimulatedApplicationDevice::Property& property, unsigned int count, unsigned int start,
                   const SimulatedApplicationDevice::Bytes& data)
{
    const std::size_t size = property.elementSize == 0 ? 1 : property.elementSize;
    if (!property.writable)
        return false;
    if (start == 0)
    {
        // Writing element 0 sets the number of elements. With two-octet elements, 00 03 resizes
        // the store to 6 octets and 00 00 empties it; octets added by growing are zero.
        if (count != 1 || data.size() != 2)
            return false;
        const std::size_t current = static_cast<std::size_t>((data[0] << 8) | data[1]);
        if (current > property.maxElements)
            return false;
        property.elements.resize(current * size);
        return true;
    }
    // start is at least 1 here, so this cannot wrap below zero even for a count of 0, which the
    // next check refuses.
    const std::size_t last = start + count - 1;
    if (count == 0 || data.size() != count * size || last > property.maxElements)
        return false;
    // The store grows only after all checks have passed, so a refused write changes nothing. A
    // write beyond the current end leaves zero octets in the gap, and a write inside it never
    // shortens the store.
    if (property.elements.size() < last * size)
        property.elements.resize(last * size);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        // The mask is applied from the first written octet and repeats when the data is longer. A
        // mask as long as one element therefore lines up with every element written. The test for
        // an empty mask also avoids a modulo by zero.
        const std::uint8_t mask = property.writeMask.empty() ? 0xFF : property.writeMask[i % property.writeMask.size()];
        property.elements[(start - 1) * size + i] = static_cast<std::uint8_t>(data[i] & mask);
    }
    return true;
}

/// Takes the written element of a control property as its event; false for a refused write.
bool controlEvent(SimulatedApplicationDevice::Property& property, unsigned int count,
                  const SimulatedApplicationDevice::Bytes& data)
{
    if (!property.writable || count != 1)
        return false;
    // Only the event list changes. The stored elements stay as they are, so a later read still
    // shows the value that was set up rather than the written octets.
    property.events.push_back(data);
    return true;
}

/// Bits 0 to 6 of the octet with their parity in bit 7 (an even number of 1 bits in all).
std::uint8_t withParity(std::uint8_t octet)
{
    // Bit 7 of the input is ignored and replaced. 0x01 has a single 1 bit and becomes 0x81; 0x03
    // has two and stays 0x03; 0x80 has none in bits 0 to 6 and becomes 0x00.
    unsigned int ones = 0;
    for (unsigned int bit = 0; bit < 7; ++bit)
        ones += (octet >> bit) & 1u;
    return static_cast<std::uint8_t>((octet & 0x7F) | (ones % 2 == 1 ? 0x80 : 0x00));
}

// Extended properties and function properties.

constexpr std::uint8_t kFirstNegativeReturnCode = 0x60;
constexpr std::uint8_t kOutOfRange = 0xF7;
constexpr std::uint8_t kReadOnly = 0xFB;
// Used when the addressed object, property or function does not exist.
constexpr std::uint8_t kVoid = 0xFD;
constexpr std::uint8_t kError = 0xFF;

/// The object type, object instance and property id of an extended request (its first five
/// payload octets).
struct ExtendedAddress
{
    std::uint16_t type;
    std::uint16_t instance;
    std::uint16_t id;
};

// The fields are 16, 12 and 12 bits wide, and the fourth octet is shared by the last two. 00 0B 00
// 10 33 reads as type 11, instance 1, property 0x033. The caller must have checked that five
// octets are there.
ExtendedAddress extendedAddress(const SimulatedApplicationDevice::Bytes& p)
{
    return {static_cast<std::uint16_t>((p[0] << 8) | p[1]), static_cast<std::uint16_t>((p[2] << 4) | (p[3] >> 4)),
            static_cast<std::uint16_t>(((p[3] & 0x0F) << 8) | p[4])};
}

/// The first five payload octets of an answer for `at`, or for the next instance with the fault.
SimulatedApplicationDevice::Bytes extendedHeader(const ExtendedAddress& at,
                                                 const SimulatedApplicationDevice::Fault& fault)
{
    // The instance field has 12 bits, so the next one after 0xFFF goes out as 0.
    const auto instance = static_cast<std::uint16_t>(fault.otherObject ? at.instance + 1 : at.instance);
    return {static_cast<std::uint8_t>(at.type >> 8), static_cast<std::uint8_t>(at.type & 0xFF),
            static_cast<std::uint8_t>(instance >> 4),
            static_cast<std::uint8_t>(((instance & 0x0F) << 4) | ((at.id >> 8) & 0x0F)),
            static_cast<std::uint8_t>(at.id & 0xFF)};
}

/// The telegram with the additional information (an indication built without any).
SimulatedApplicationDevice::Bytes withAdditionalInfo(SimulatedApplicationDevice::Bytes cemi,
                                                     const SimulatedApplicationDevice::Bytes& info)
{
    // The second octet is the length of the additional information, which follows it directly. The
    // length is overwritten and not added to, so the telegram must come in without any. The
    // telegram is taken by value, which lets one indication serve for several copies.
    cemi[1] = static_cast<std::uint8_t>(info.size());
    cemi.insert(cemi.begin() + 2, info.begin(), info.end());
    return cemi;
}

// Reads a big-endian word. It does no bounds check, so offset + 1 must be within the octets.
std::uint16_t wordAt(const SimulatedApplicationDevice::Bytes& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

/// One memory access as its APDU carries it.
struct MemoryAccess
{
    /// The service family: 0 A_Memory, 1 A_UserMemory, 2 A_MemoryExtended.
    int family = 0;
    bool write = false;
    std::uint32_t address = 0;
    unsigned int count = 0;
    // Holds the octets to write; it is empty for a read and never longer than count.
    SimulatedApplicationDevice::Bytes data;
};

/// The access of a memory request; false when its payload is too short for the fields.
bool readMemoryAccess(const SimulatedApplicationDevice::Request& request, MemoryAccess& access)
{
    using D = SimulatedApplicationDevice;
    const auto& p = request.payload;
    // Number of payload octets before the data, which differs between the three families.
    std::size_t head = 0;
    switch (request.apci)
    {
    case D::MemoryRead:
    case D::MemoryWrite:
        head = 2;
        if (p.size() < head)
            return false;
        access.address = static_cast<std::uint32_t>((p[0] << 8) | p[1]);
        // The plain memory services carry the count in the six data bits of the APCI, which
        // readApdu has already split off.
        access.count = request.data;
        break;
    case D::UserMemoryRead:
    case D::UserMemoryWrite:
        head = 3;
        if (p.size() < head)
            return false;
        access.family = 1;
        // The first octet is shared: its upper half holds address bits 16 to 19 and its lower half
        // the count. 14 23 45 means four octets at 0x12345.
        access.address = static_cast<std::uint32_t>(((p[0] >> 4) << 16) | (p[1] << 8) | p[2]);
        access.count = p[0] & 0x0Fu;
        break;
    default:
        // The extended services land here, as they are the remaining rows that lead to
        // memoryAccess. Their payload starts with a full count octet and a 24-bit address.
        head = 4;
        if (p.size() < head)
            return false;
        access.family = 2;
        access.count = p[0];
        access.address = static_cast<std::uint32_t>((p[1] << 16) | (p[2] << 8) | p[3]);
        break;
    }
    access.write = request.apci == D::MemoryWrite || request.apci == D::UserMemoryWrite ||
                   request.apci == D::MemoryExtendedWrite;
    if (access.write)
    {
        access.data.assign(p.begin() + static_cast<std::ptrdiff_t>(head), p.end());
        // Octets beyond the announced count are dropped. Data shorter than the count is kept as it
        // is, so only the octets received get written.
        if (access.data.size() > access.count)
            access.data.resize(access.count);
    }
    return true;
}

} // namespace

// The application services the device answers, one row each.
const SimulatedApplicationDevice::Service SimulatedApplicationDevice::Services[] = {
    {DeviceDescriptorRead, &SimulatedApplicationDevice::deviceDescriptorRead},
    {RestartBasic, &SimulatedApplicationDevice::restartBasic},
    {RestartMaster, &SimulatedApplicationDevice::restartMaster},
    // Properties, function properties, authorisation and keys.
    {PropertyValueRead, &SimulatedApplicationDevice::propertyValue},
    {PropertyValueWrite, &SimulatedApplicationDevice::propertyValue},
    {PropertyDescriptionRead, &SimulatedApplicationDevice::propertyDescriptionRead},
    {FunctionPropertyCommand, &SimulatedApplicationDevice::functionProperty},
    {FunctionPropertyStateRead, &SimulatedApplicationDevice::functionProperty},
    {AuthorizeRequest, &SimulatedApplicationDevice::authorizeRequest},
    {KeyWrite, &SimulatedApplicationDevice::keyWrite},
    // Extended properties and function properties.
    {PropertyExtValueRead, &SimulatedApplicationDevice::propertyExtValue},
    {PropertyExtValueWriteCon, &SimulatedApplicationDevice::propertyExtValue},
    {PropertyExtValueWriteUnCon, &SimulatedApplicationDevice::propertyExtValue},
    {PropertyExtDescriptionRead, &SimulatedApplicationDevice::propertyExtDescriptionRead},
    {FunctionPropertyExtCommand, &SimulatedApplicationDevice::functionPropertyExt},
    {FunctionPropertyExtStateRead, &SimulatedApplicationDevice::functionPropertyExt},
    // Domain address and network parameters.
    {DomainAddressWrite, &SimulatedApplicationDevice::domainAddressWrite},
    {DomainAddressRead, &SimulatedApplicationDevice::domainAddressRead},
    {DomainAddressSerialNumberRead, &SimulatedApplicationDevice::domainAddressSerialNumberRead},
    {DomainAddressSerialNumberWrite, &SimulatedApplicationDevice::domainAddressSerialNumberWrite},
    {SystemNetworkParameterRead, &SimulatedApplicationDevice::systemNetworkParameterRead},
    {SystemNetworkParameterWrite, &SimulatedApplicationDevice::networkParameterWrite},
    {NetworkParameterWrite, &SimulatedApplicationDevice::networkParameterWrite},
    // Memory, user memory and extended memory.
    {MemoryRead, &SimulatedApplicationDevice::memoryAccess},
    {MemoryWrite, &SimulatedApplicationDevice::memoryAccess},
    {UserMemoryRead, &SimulatedApplicationDevice::memoryAccess},
    {UserMemoryWrite, &SimulatedApplicationDevice::memoryAccess},
    {MemoryExtendedRead, &SimulatedApplicationDevice::memoryAccess},
    {MemoryExtendedWrite, &SimulatedApplicationDevice::memoryAccess},

    // Individual addresses.
    {IndividualAddressRead, &SimulatedApplicationDevice::individualAddressRead},
    {IndividualAddressWrite, &SimulatedApplicationDevice::individualAddressWrite},
    {IndividualAddressSerialNumberRead, &SimulatedApplicationDevice::individualAddressSerialNumberRead},
    {IndividualAddressSerialNumberWrite, &SimulatedApplicationDevice::individualAddressSerialNumberWrite},
};

SimulatedApplicationDevice::SimulatedApplicationDevice(std::uint16_t address) : SimulatedTransportDevice(address)
{
    // The last two octets are taken from the starting address, so devices with different addresses
    // get different serial numbers: 0x1105 gives 00 01 00 00 11 05. A later change of address
    // leaves the serial number alone.
    _state.serialNumber = {0x00, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(address >> 8),
                           static_cast<std::uint8_t>(address & 0xFF)};
    // Keyed by descriptor type: type 0 has two octets and type 2 has fourteen. Other types are
    // answered with the error descriptor until a test adds them.
    _state.descriptors = {{0, {0x07, 0x05}},
                          {2, {0x00, 0x01, 0x00, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}};
    // These callbacks carry the connection-oriented path. They capture this, so they must not be
    // called after the device is gone.
    respond = [this](const Bytes& apdu) { return answerConnected(apdu); };
    respondDelay = [this](const Bytes& apdu) { return connectedDelay(apdu); };
    // The whole ten-bit code is compared here without splitting off data bits, so a restart with
    // other low bits does not match.
    dropsConnection = [](const Bytes& apdu) {
        return apdu.size() >= 2 && ((apdu[0] & 0x03) << 8 | apdu[1]) == RestartBasic;
    };
}

// Returns true when the telegram was meant for this device alone and is dealt with, and false when
// other devices on the bus should still see it.
bool SimulatedApplicationDevice::onSent(const Bytes& cemi, const SimulatedAnswer& answer)
{
    if (cemi.size() < 2 || cemi[0] != kLDataReq)
        return false;
    // Additional information moves all later fields. Without it, control field 1 is at index 2 and
    // the TPDU at 9; with four octets of it they are at 6 and 13.
    const std::size_t ctrl = 2u + cemi[1];
    // Seven octets come before the TPDU: two control fields, two for the source, two for the
    // destination and the length.
    const std::size_t tpdu = ctrl + 7;
    // Once the first TPDU octet is known to exist, all the address and control octets read below
    // exist too.
    if (cemi.size() <= tpdu)
        return false;
    const bool group = (cemi[ctrl + 1] & 0x80) != 0;
    const auto destination = static_cast<std::uint16_t>((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]);
    // The top two bits of the TPCI are zero for unnumbered data, the form used by broadcasts and
    // connectionless requests. Other values are numbered data or connection control.
    const bool unnumberedData = (cemi[tpdu] & 0xC0) == 0;
    // Destination 0 with the group bit is the broadcast address; any other group address is
    // ignored here.
    if (group && destination != 0)
        return false;
    if (!group && destination != getAddress())
        return false;
    // Connection handling belongs to the base class, which comes back through respond for the
    // APDUs it accepts.
    if (!group && !unnumberedData)
        return SimulatedTransportDevice::onSent(cemi, answer);
    // The request needs both APCI octets. A too short telegram to this device is still taken
    // without an answer, while a broadcast is left for the others.
    if (!unnumberedData || cemi.size() < tpdu + 2)
        return !group;

    Request request;
    request.client = static_cast<std::uint16_t>((cemi[ctrl + 2] << 8) | cemi[ctrl + 3]);
    request.broadcast = group;
    // The flag is inverted: a cleared bit means system broadcast. It counts only for a broadcast
    // telegram.
    request.systemBroadcast = group && (cemi[ctrl] & kBroadcastFlag) == 0;
    readApdu(request, cemi.data() + tpdu, cemi.data() + cemi.size());

    Fault fault;
    Bytes reply;
    std::vector<Bytes> infos;
    {
        // The lock covers the handler and the additional information, but is released before
        // answer is called. A callback that then uses a locking method such as setFault or
        // requests does not deadlock.
        std::lock_guard<std::mutex> lock(_mutex);
        reply = answerTo(request, fault);
        // Each copy gets its own additional information, because the RF frame number advances with
        // every call. With copies set to 0 the handler has still run and changed the state, but
        // nothing is sent.
        for (unsigned int copy = 0; !reply.empty() && copy < fault.copies; ++copy)
            infos.push_back(answerInfoFor(request));
    }
    if (!reply.empty())
    {
        // A sender of 0 in the fault stands for the device's own address, so 0 itself cannot be
        // simulated as a sender.
        const std::uint16_t sender = fault.sender != 0 ? fault.sender : getAddress();
        Bytes indication = SimulatedRemoteDevices::indication(sender, group ? 0 : request.client, reply, group);
        // The answer goes back in the same kind of broadcast as the request. Index 2 is control
        // field 1 only while there is no additional information, so this must come before
        // withAdditionalInfo shifts it.
        if (request.systemBroadcast)
            indication[2] = static_cast<std::uint8_t>(indication[2] & ~kBroadcastFlag);
        for (const Bytes& info : infos)
            answer(withAdditionalInfo(indication, info), fault.delay);
    }
    // A broadcast is for every device on the bus.
    return !group;
}

// The fault applies to each following request of that service until it is replaced or cleared. For
// a short service the key is the code with its data bits zero, as readApdu produces it.
void SimulatedApplicationDevice::setFault(std::uint16_t apci, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _faults[apci] = fault;
}

void SimulatedApplicationDevice::clearFaults()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _faults.clear();
}

// Counts requests from both paths, including those that were silenced, refused or had no handler.
// Clearing the faults does not reset the counts.
unsigned int SimulatedApplicationDevice::requests(std::uint16_t apci) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _requests.find(apci);
    return it == _requests.end() ? 0 : it->second;
}

// The reverse of readApdu: service 0x300 with data 2 gives 03 02. The data is combined by OR into
// the low six bits, so for a service that uses all ten bits it must be 0, or the code would
// change.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::apdu(std::uint16_t apci, std::uint8_t data,
                                                                   const Bytes& payload)
{
    Bytes bytes{static_cast<std::uint8_t>((apci >> 8) & 0x03),
                static_cast<std::uint8_t>((apci & 0xFF) | (data & 0x3F))};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The caller must hold _mutex, which cannot be locked a second time by the same thread. The fault
// is handed back as a copy, so its delay, copies and sender can be used after the lock is
// released.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerTo(const Request& request, Fault& fault)
{
    ++_requests[request.apci];
    const auto scripted = _faults.find(request.apci);
    fault = scripted == _faults.end() ? Fault{} : scripted->second;
    return answerRequest(request, fault);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerRequest(const Request& request, Fault& fault)
{
    // A silent fault returns before the handler, so the state stays unchanged, as if the device
    // had never seen the request. The request has already been counted.
    if (fault.silent)
        return {};
    const auto service = std::find_if(std::begin(Services), std::end(Services),
                                      [&](const Service& row) { return row.apci == request.apci; });
    if (service == std::end(Services))
        return {};
    Bytes reply = (this->*(service->handler))(request, fault);
    // A negative value means no truncation. The length includes the two APCI octets, and 0 leaves
    // an empty reply, which is not sent although the handler has done its work.
    if (fault.truncate >= 0 && reply.size() > static_cast<std::size_t>(fault.truncate))
        reply.resize(static_cast<std::size_t>(fault.truncate));
    return reply;
}

// Hands only the APDU back to the transport layer. The copies and sender of a fault are therefore
// not applied on a connection, and its delay is fetched separately by connectedDelay.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerConnected(const Bytes& apdu)
{
    if (apdu.size() < 2)
        return {};
    Request request;
    request.connected = true;
    readApdu(request, apdu.data(), apdu.data() + apdu.size());
    Fault fault;
    std::lock_guard<std::mutex> lock(_mutex);
    return answerTo(request, fault);
}

// Looks up the fault without taking part in the counting, so asking for the delay does not make
// one request count twice.
std::chrono::milliseconds SimulatedApplicationDevice::connectedDelay(const Bytes& apdu) const
{
    if (apdu.size() < 2)
        return std::chrono::milliseconds(0);
    Request request;
    readApdu(request, apdu.data(), apdu.data() + apdu.size());
    std::lock_guard<std::mutex> lock(_mutex);
    const auto scripted = _faults.find(request.apci);
    return scripted == _faults.end() ? std::chrono::milliseconds(0) : scripted->second.delay;
}

// Handlers

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::deviceDescriptorRead(const Request& request,
                                                                                   const Fault& fault)
{
    std::uint8_t type = request.data;
    // The fault answers with a different descriptor type: 2 when 0 was asked, and 0 for anything
    // else.
    if (fault.otherObject)
        type = type == 0 ? 2 : 0;
    const auto descriptor = _state.descriptors.find(type);
    if (fault.negative || descriptor == _state.descriptors.end())
        return apdu(DeviceDescriptorResponse, kErrorDescriptorType);
    return apdu(DeviceDescriptorResponse, type, descriptor->second);
}

// Restarts and programming mode

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::restartBasic(const Request&, const Fault&)
{
    ++_state.restarts;
    // A restart ends programming mode but keeps the rest of the state. There is no response to a
    // basic restart.
    leaveProgrammingMode();
    return {};
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::restartMaster(const Request& request,
                                                                            const Fault& fault)
{
    if (request.payload.size() < 2)
        return {};
    const std::uint8_t eraseCode = request.payload[0];
    const std::uint8_t channel = request.payload[1];
    // The reset is counted and recorded before it is judged, so refused attempts show up as well.
    ++_state.restarts;
    _state.masterResets.emplace_back(eraseCode, channel);
    const auto time = _state.processTimes.find(eraseCode);
    std::uint8_t error = 0;
    // The first reason that applies wins: the fault gives 1, an erase code without a process time
    // 2, and a channel above the highest one 3. Adding an entry to processTimes is what makes an
    // erase code supported.
    if (fault.negative)
        error = 1;
    else if (time == _state.processTimes.end())
        error = 2;
    else if (channel > _state.channels)
        error = 3;
    // The iterator may be read only when error is 0, since otherwise it can be the end of the map.
    // The time goes out as a big-endian word, 300 as 01 2C.
    const std::uint16_t processTime = error == 0 ? time->second : 0;
    if (error == 0 && eraseCode == 1)
        leaveProgrammingMode();
    return apdu(RestartResponse, 0,
                {error, static_cast<std::uint8_t>(processTime >> 8), static_cast<std::uint8_t>(processTime & 0xFF)});
}

// Programming mode is visible in three places, the state flag, bit 0 of a property of object 0 and
// bit 0 of a memory cell, and all of them are cleared here. The property is skipped if it is
// missing or empty.
void SimulatedApplicationDevice::leaveProgrammingMode()
{
    _state.programmingMode = false;
    if (Property* property = findProperty(0, ProgModeProperty); property != nullptr && !property->elements.empty())
        property->elements.front() = static_cast<std::uint8_t>(property->elements.front() & ~0x01);
    const std::uint8_t octet = memory.get(ProgModeMemory, 1).front();
    // The cell carries parity in bit 7, so clearing bit 0 means working the parity out again: 0x81
    // becomes 0x00. A cell with bit 0 already clear is left untouched, whatever its parity.
    if ((octet & 0x01) != 0)
        memory.set(ProgModeMemory, {withParity(static_cast<std::uint8_t>(octet & ~0x01))});
}

// Properties, function properties, authorisation and keys

SimulatedApplicationDevice::Property* SimulatedApplicationDevice::findProperty(std::uint8_t objectIndex,
                                                                               std::uint8_t propertyId)
{
    // Here the object is addressed by its position in the list, unlike findObject, which goes by
    // type and instance. The pointer leads into the state and may be used only while the lock is
    // held.
    if (objectIndex >= _state.objects.size())
        return nullptr;
    auto& properties = _state.objects[objectIndex].properties;
    const auto property = properties.find(propertyId);
    return property == properties.end() ? nullptr : &property->second;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::propertyValue(const Request& request, const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 4)
        return {};
    // The count takes the upper four bits and the start index the remaining twelve: 10 01 asks for
    // one element from element 1.
    const unsigned int count = p[2] >> 4;
    const unsigned int start = static_cast<unsigned int>(((p[2] & 0x0F) << 8) | p[3]);
    Property* property = findProperty(p[0], p[1]);
    const bool write = request.apci == PropertyValueWrite;
    const Bytes written(p.begin() + 4, p.end());
    // A write answers what the property holds afterwards.
    Bytes data;
    // The order matters: the property is checked before it is used, and a write comes before the
    // read-back. If the read-back fails, the answer reports no elements although the write took
    // place. A control property therefore needs stored elements at the requested start to give a
    // positive answer, even though its event is recorded anyway.
    const bool done = !fault.negative && property != nullptr &&
                      (!write || (property->control ? controlEvent(*property, count, written)
                                                    : writeElements(*property, count, start, written))) &&
                      readElements(*property, count, start, data);
    // Bit 0 of this property of object 0 switches programming mode, so the flag must follow each
    // successful write. The stored value is used, after the write mask, and not the received one.
    if (done && write && p[0] == 0 && p[1] == ProgModeProperty && !property->elements.empty())
        _state.programmingMode = (property->elements.front() & 0x01) != 0;
    // A refusal clears the count but keeps the start index: 10 01 comes back as 00 01 with no data
    // after it.
    Bytes answer{answeredObject(p[0], fault), p[1],
                 static_cast<std::uint8_t>(done ? p[2] : p[2] & 0x0F), p[3]};
    answer.insert(answer.end(), data.begin(), data.end());
    return apdu(PropertyValueResponse, 0, answer);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::propertyDescriptionRead(const Request& request,
                                                                                      const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 3)
        return {};
    std::uint8_t id = p[1];
    std::uint8_t index = p[2];
    const Property* property = nullptr;
    if (p[0] < _state.objects.size())
    {
        const auto& properties = _state.objects[p[0]].properties;
        std::uint8_t position = 0;
        for (auto it = properties.begin(); it != properties.end(); ++it, ++position)
        {
            // A nonzero id is searched for and the index in the request is ignored. Id 0 means a
            // search by index, which is the position in the property container, counted from 0.
            if (id != 0 ? it->first == id : position == index)
            {
                property = &it->second;
                // The answer carries both the id and the index of the property found, whichever
                // one was asked for.
                id = static_cast<std::uint8_t>(it->first);
                index = position;
                break;
            }
        }
    }
    // The last four octets stay zero for a property that does not exist, and the asked id and
    // index are sent back.
    Bytes answer{answeredObject(p[0], fault), id, index, 0, 0, 0, 0};
    if (property != nullptr && !fault.negative)
    {
        // Bit 7 tells whether the property is writable and the low six bits hold its type, so a
        // writable property of type 0x11 gives 0x91.
        answer[3] = static_cast<std::uint8_t>((property->writable ? 0x80 : 0x00) | (property->type & 0x3F));
        answer[4] = static_cast<std::uint8_t>((property->maxElements >> 8) & 0x0F);
        answer[5] = static_cast<std::uint8_t>(property->maxElements & 0xFF);
        // The read level goes into the upper half and the write level into the lower, so 3 and 2
        // give 0x32.
        answer[6] = static_cast<std::uint8_t>(((property->readLevel & 0x0F) << 4) | (property->writeLevel & 0x0F));
    }
    return apdu(PropertyDescriptionResponse, 0, answer);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::functionProperty(const Request& request,
                                                                               const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 2)
        return {};
    Bytes result;
    if (!fault.negative && p[0] < _state.objects.size())
    {
        const auto& functions = _state.objects[p[0]].functions;
        const auto function = functions.find(p[1]);
        // The flag is true for a command and false for a state read. The function runs while
        // _mutex is held, so it must not call setFault, clearFaults or requests on this device.
        // Without a function the answer stops after the object and property id.
        if (function != functions.end() && function->second)
            result = function->second(request.apci == FunctionPropertyCommand, Bytes(p.begin() + 2, p.end()));
    }
    Bytes answer{answeredObject(p[0], fault), p[1]};
    answer.insert(answer.end(), result.begin(), result.end());
    return apdu(FunctionPropertyStateResponse, 0, answer);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::authorizeRequest(const Request& request,
                                                                               const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 5)
        return {};
    std::uint8_t level = FreeLevel;
    for (const auto& key : _state.keys)
    {
        // The key is the four octets after the first one, which is not looked at. The first match
        // in the order of the key map decides the level, and without a match the client gets
        // FreeLevel.
        if (std::equal(key.second.begin(), key.second.end(), p.begin() + 1))
        {
            level = key.first;
            break;
        }
    }
    // The level is stored for later key writes, even when the fault makes the answer 0xFF.
    _state.accessLevel = level;
    return apdu(AuthorizeResponse, 0, {fault.negative ? std::uint8_t{0xFF} : level});
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::keyWrite(const Request& request, const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 5)
        return {};
    const std::uint8_t level = p[0];
    // Lower numbers mean more rights. A client at level 2 can set the keys of level 2 and above
    // but not those of 0 or 1, and FreeLevel itself has no key.
    if (fault.negative || level < _state.accessLevel || level >= FreeLevel)
        return apdu(KeyResponse, 0, {0xFF});
    // Creates the entry if the level had no key so far, so this must stay behind the refusal
    // above.
    std::copy(p.begin() + 1, p.begin() + 5, _state.keys[level].begin());
    return apdu(KeyResponse, 0, {static_cast<std::uint8_t>(fault.otherObject ? level + 1 : level)});
}

// Extended properties and function properties

SimulatedApplicationDevice::InterfaceObject* SimulatedApplicationDevice::findObject(std::uint16_t type,
                                                                                    std::uint16_t instance)
{
    unsigned int seen = 0;
    // Instances are counted from 1 among objects of the same type, in list order. With types 0,
    // 11, 11, instance 2 of type 11 is the third object. Instance 0 never matches.
    for (auto& object : _state.objects)
        if (object.type == type && ++seen == instance)
            return &object;
    return nullptr;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::propertyExtValue(const Request& request,
                                                                               const Fault& fault)
{
    const Bytes& p = request.payload;
    // Five address octets, the count and a two-octet start index must be there; data to write may
    // follow.
    if (p.size() < 8)
        return {};
    const ExtendedAddress at = extendedAddress(p);
    const unsigned int count = p[5];
    const unsigned int start = static_cast<unsigned int>((p[6] << 8) | p[7]);
    Property* property = nullptr;
    if (InterfaceObject* object = findObject(at.type, at.instance))
    {
        const auto found = object->properties.find(at.id);
        property = found == object->properties.end() ? nullptr : &found->second;
    }
    // Both kinds of answer begin with these eight octets. The count is at index 5, where a refused
    // read sets it to 0.
    Bytes answer = concat({extendedHeader(at, fault), {p[5], p[6], p[7]}});

    if (request.apci == PropertyExtValueRead)
    {
        Bytes data;
        if (!fault.negative && property != nullptr && readElements(*property, count, start, data))
            return apdu(PropertyExtValueResponse, 0, concat({answer, data}));
        // A refusal: no elements, the return code as data.
        answer[5] = 0;
        // With the negative fault the return code is left out, so the answer ends after the start
        // index.
        if (!fault.negative)
            answer.push_back(property == nullptr ? kVoid : kOutOfRange);
        return apdu(PropertyExtValueResponse, 0, answer);
    }

    // The first matching reason gives the code. For a writable property it is the one set by the
    // test, which can be a refusal too.
    std::uint8_t code = fault.negative        ? kError
                        : property == nullptr ? kVoid
                        : !property->writable ? kReadOnly
                                              : property->writeReturnCode;
    // Only codes below 0x60 store anything. This also protects the pointer: a missing property has
    // code 0xFD or 0xFF, so the call that uses it is never reached. An accepted write that does
    // not fit the property turns into 0xF7.
    if (code < kFirstNegativeReturnCode && !writeElements(*property, count, start, Bytes(p.begin() + 8, p.end())))
        code = kOutOfRange;
    // The unconfirmed form stores its data just like the confirmed one and differs only in sending
    // no answer.
    if (request.apci == PropertyExtValueWriteUnCon)
        return {};
    answer.push_back(code);
    return apdu(PropertyExtValueWriteConRes, 0, answer);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::propertyExtDescriptionRead(const Request& request,
                                                                                         const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 7)
        return {};
    ExtendedAddress at = extendedAddress(p);
    // The index has twelve bits; the upper half of the first octet is not part of it and is
    // ignored.
    auto index = static_cast<std::uint16_t>(((p[5] & 0x0F) << 8) | p[6]);
    const Property* property = nullptr;
    if (const InterfaceObject* object = findObject(at.type, at.instance))
    {
        std::uint16_t position = 0;
        for (auto it = object->properties.begin(); it != object->properties.end(); ++it, ++position)
        {
            // As with the short form, a nonzero id takes priority over the index, and id 0 selects
            // by position.
            if (at.id != 0 ? it->first == at.id : position == index)
            {
                property = &it->second;
                // The header is built from this address afterwards, so it names the property found
                // and not the 0 that was asked.
                at.id = it->first;
                index = position;
                break;
            }
        }
    }
    // Description type 0, the index, then the description (all 0: none).
    Bytes description(8, 0);
    if (property != nullptr && !fault.negative)
        description = {static_cast<std::uint8_t>(property->mainDpt >> 8),
                       static_cast<std::uint8_t>(property->mainDpt & 0xFF),
                       static_cast<std::uint8_t>(property->subDpt >> 8),
                       static_cast<std::uint8_t>(property->subDpt & 0xFF),
                       static_cast<std::uint8_t>((property->writable ? 0x80 : 0x00) | (property->type & 0x3F)),
                       static_cast<std::uint8_t>(property->maxElements >> 8),
                       static_cast<std::uint8_t>(property->maxElements & 0xFF),
                       static_cast<std::uint8_t>(((property->readLevel & 0x0F) << 4) | (property->writeLevel & 0x0F))};
    // Masking the upper half to zero is what puts description type 0 in front of the twelve-bit
    // index.
    const Bytes indexOctets{static_cast<std::uint8_t>((index >> 8) & 0x0F), static_cast<std::uint8_t>(index & 0xFF)};
    return apdu(PropertyExtDescriptionResponse, 0, concat({extendedHeader(at, fault), indexOctets, description}));
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::functionPropertyExt(const Request& request,
                                                                                  const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 5)
        return {};
    const ExtendedAddress at = extendedAddress(p);
    // The preset code stands when no function is found. Otherwise the function's result replaces
    // it entirely, so the function has to supply its own return code as the first octet.
    Bytes result{fault.negative ? kError : kVoid};
    const InterfaceObject* object = fault.negative ? nullptr : findObject(at.type, at.instance);
    if (object != nullptr)
    {
        const auto function = object->functions.find(at.id);
        if (function != object->functions.end() && function->second)
            result = function->second(request.apci == FunctionPropertyExtCommand, Bytes(p.begin() + 5, p.end()));
    }
    return apdu(FunctionPropertyExtStateResponse, 0, concat({extendedHeader(at, fault), result}));
}

// Domain address and network parameters

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerInfoFor(const Request& request)
{
    // Scripted information takes priority and leaves the RF frame number where it was.
    if (!_state.answerInfo.empty())
        return _state.answerInfo;
    if (!_state.rf)
        return {};
    // A system broadcast is answered with the serial number, other requests with the domain
    // address. The field has a fixed width of six octets, so a shorter domain address is filled up
    // with zeros.
    Bytes address = request.systemBroadcast ? _state.serialNumber : _state.domainAddress;
    address.resize(kSixBytes);
    Bytes item{kRfItemType, kRfItemLength, 0x00};
    item.insert(item.end(), address.begin(), address.end());
    item.push_back(_state.rfFrameNumber);
    // The number runs from 0 to 7 and starts again, so after 7 comes 0.
    _state.rfFrameNumber = static_cast<std::uint8_t>((_state.rfFrameNumber + 1) % kRfFrameNumbers);
    return item;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressRead(const Request&, const Fault&)
{
    // The request names no device, so only one in programming mode answers.
    if (!_state.programmingMode)
        return {};
    return apdu(DomainAddressResponse, 0, _state.domainAddress);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressWrite(const Request& request,
                                                                                 const Fault&)
{
    // Any length other than six octets is ignored and the old address stays.
    if (_state.programmingMode && request.payload.size() == kSixBytes)
        _state.domainAddress = request.payload;
    return {};
}

/// With the fault `otherObject` the device answers whatever serial number was asked, with its own.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressSerialNumberRead(const Request& request,
                                                                                            const Fault& fault)
{
    // The payload must be the serial number and nothing more; an extra octet already makes it
    // differ.
    if (request.payload != _state.serialNumber && !fault.otherObject)
        return {};
    Bytes payload = _state.serialNumber;
    payload.insert(payload.end(), _state.domainAddress.begin(), _state.domainAddress.end());
    return apdu(DomainAddressSerialNumberResponse, 0, payload);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressSerialNumberWrite(const Request& request,
                                                                                             const Fault&)
{
    const Bytes& payload = request.payload;
    // The payload is twelve octets: the serial number that selects the device, then the new domain
    // address. The size is tested first so that the comparison stays inside the payload.
    // Programming mode is not needed.
    if (payload.size() == 2 * kSixBytes && std::equal(_state.serialNumber.begin(), _state.serialNumber.end(),
                                                      payload.begin(), payload.begin() + kSixBytes))
        _state.domainAddress.assign(payload.begin() + kSixBytes, payload.end());
    return {};
}

/// With the fault `otherObject` the answer names the next object type.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::systemNetworkParameterRead(const Request& request,
                                                                                         const Fault& fault)
{
    const Bytes& payload = request.payload;
    if (payload.size() < 4)
        return {};
    // The key is the object type and the upper twelve bits of the next word: 00 0B 00 B0 looks up
    // type 11, property 11. The low four bits and the octets that follow play no part in the
    // lookup.
    const auto parameter = _state.systemNetworkParameters.find({wordAt(payload, 0), wordAt(payload, 2) >> 4});
    if (parameter == _state.systemNetworkParameters.end())
        return {};
    // The whole request payload is sent back in front of the stored result, so the client can
    // match the answer to its question.
    Bytes answer = payload;
    if (fault.otherObject)
        answer[1] = static_cast<std::uint8_t>(answer[1] + 1);
    answer.insert(answer.end(), parameter->second.begin(), parameter->second.end());
    return apdu(SystemNetworkParameterResponse, 0, answer);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::networkParameterWrite(const Request& request,
                                                                                    const Fault&)
{
    // Object type, then the property id in one octet or in the upper 12 bits of a word.
    const bool system = request.apci == SystemNetworkParameterWrite;
    // Offset of the value: two octets of object type, then two for the property in the system form
    // or one in the other form. An empty value is accepted.
    const std::size_t value = system ? 4 : 3;
    const Bytes& payload = request.payload;
    if (payload.size() < value)
        return {};
    ParameterWrite write;
    write.apci = request.apci;
    write.objectType = wordAt(payload, 0);
    write.propertyId = system ? static_cast<std::uint16_t>(wordAt(payload, 2) >> 4) : payload[2];
    write.value.assign(payload.begin() + static_cast<std::ptrdiff_t>(value), payload.end());
    write.systemBroadcast = request.systemBroadcast;
    // The write is only recorded for the test to inspect; no other state changes and no answer is
    // sent.
    _state.networkParameterWrites.push_back(std::move(write));
    return {};
}

// Memory, user memory and extended memory

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::memoryAccess(const Request& request, const Fault& fault)
{
    MemoryAccess access;
    if (!readMemoryAccess(request, access))
        return {};
    // Plain and extended memory services work on the same cells with different address widths,
    // while user memory is separate.
    SimulatedMemory& cells = access.family == 1 ? userMemory : memory;
    bool refused = fault.negative;
    // The whole range is checked before anything is written, so one denied cell refuses the access
    // without leaving part of it behind.
    for (unsigned int i = 0; i < access.count && !refused; ++i)
        refused = cells.isDenied(access.address + i);
    if (access.write && !refused)
    {
        cells.write(access.address, access.data);
        // When the written range takes in the programming mode cell, the flag follows bit 0 of
        // what the memory now holds. User memory is left out because the same address there is a
        // different cell.
        if (access.family != 1 && access.address <= ProgModeMemory && ProgModeMemory < access.address + access.count)
            _state.programmingMode = (memory.get(ProgModeMemory, 1).front() & 0x01) != 0;
    }
    // Plain and user memory writes get an answer only in verify mode, and without it even a
    // refused write stays silent. Extended writes are always confirmed.
    if (access.write && access.family != 2 && !_state.memoryVerifyMode)
        return {};

    // The fault changes only the address named in the answer; the octets still come from the
    // address asked.
    const std::uint32_t address = fault.otherObject ? access.address + 1 : access.address;
    // Read after a possible write, so in verify mode the answer shows what the memory actually
    // holds.
    const Bytes octets = refused ? Bytes{} : cells.get(access.address, access.count);
    const auto count = static_cast<std::uint8_t>(refused ? 0 : access.count);
    const auto octet = [address](unsigned int shift) { return static_cast<std::uint8_t>(address >> shift); };
    Bytes answer;
    switch (access.family)
    {
    case 0:
        // The count goes back in the six data bits, where the request had it; 0 tells the client
        // that the access was refused.
        answer = apdu(MemoryResponse, count, {octet(8), octet(0)});
        break;
    case 1:
        // Puts address bits 16 to 19 back above the count: 0x12345 with four octets gives 14 23
        // 45, the same layout as in the request.
        answer = apdu(UserMemoryResponse, 0,
                      {static_cast<std::uint8_t>(((address >> 12) & 0xF0) | count), octet(8), octet(0)});
        break;
    default:
        // The extended answers start with a return code in place of a count, 0 for success. A
        // refused read ends after the address.
        answer = apdu(access.write ? MemoryExtendedWriteResponse : MemoryExtendedReadResponse, 0,
                      {refused ? _state.memoryRefusal : std::uint8_t{0}, octet(16), octet(8), octet(0)});
        // A write confirmation carries no data, so it must leave before the octets are appended.
        if (access.write)
            return answer;
        break;
    }
    answer.insert(answer.end(), octets.begin(), octets.end());
    return answer;
}

// Individual addresses

namespace {

constexpr std::size_t kSerialNumberSize = 6;

/// The individual address in the payload at `offset` (big-endian); false when it is too short.
bool addressAt(const SimulatedApplicationDevice::Bytes& payload, std::size_t offset, std::uint16_t& address)
{
    if (payload.size() < offset + 2)
        return false;
    address = static_cast<std::uint16_t>((payload[offset] << 8) | payload[offset + 1]);
    return true;
}

// Both sizes are checked before the comparison, so it cannot run past the payload. The payload may
// be longer, since a write has the new address behind the serial number.
bool carriesSerialNumber(const SimulatedApplicationDevice::Bytes& payload,
                         const SimulatedApplicationDevice::Bytes& serial)
{
    return payload.size() >= kSerialNumberSize && serial.size() == kSerialNumberSize &&
           std::equal(serial.begin(), serial.end(), payload.begin());
}

} // namespace

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::individualAddressRead(const Request& request,
                                                                                    const Fault&)
{
    if (!request.broadcast || !_state.programmingMode)
        return {};
    // No payload is needed, as the client learns the address from the source field of the answer.
    return apdu(IndividualAddressResponse);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::individualAddressWrite(const Request& request,
                                                                                     const Fault&)
{
    std::uint16_t address = 0;
    // The address is taken over only from a broadcast in programming mode. From then on onSent
    // compares individual destinations with the new address.
    if (request.broadcast && _state.programmingMode && addressAt(request.payload, 0, address))
        setAddress(address);
    return {};
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::individualAddressSerialNumberRead(const Request& request,
                                                                                                const Fault& fault)
{
    // The fault answers any broadcast of this service, even one without a serial number, and still
    // names the device's own.
    if (!request.broadcast || (!fault.otherObject && !carriesSerialNumber(request.payload, _state.serialNumber)))
        return {};
    // Serial number, domain address 0, reserved word 0.
    Bytes payload = _state.serialNumber;
    // Grows the six octets to ten; the added four are the two zero words.
    payload.resize(kSerialNumberSize + 4, 0);
    return apdu(IndividualAddressSerialNumberResponse, 0, payload);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::individualAddressSerialNumberWrite(const Request& request,
                                                                                                 const Fault&)
{
    std::uint16_t address = 0;
    // Needs at least eight octets, the serial number in 0 to 5 and the address in 6 and 7. The
    // serial number selects the device, so programming mode is not required.
    if (request.broadcast && carriesSerialNumber(request.payload, _state.serialNumber) &&
        addressAt(request.payload, kSerialNumberSize, address))
        setAddress(address);
    return {};
}

} // namespace tarvo::test
