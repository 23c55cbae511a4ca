#include "support/SimulatedApplicationDevice.h"

#include "support/SimulatedBus.h"

#include "knx/ApciCodes.h"

#include <algorithm>
#include <iterator>

namespace tarvo::test {

namespace {

constexpr std::uint8_t kLDataReq = 0x11;
constexpr std::uint8_t kBroadcastFlag = 0x10; // control field 1: 1 broadcast, 0 system broadcast
constexpr std::uint8_t kErrorDescriptorType = 0x3F;
constexpr std::uint8_t kRfItemType = 0x02;
constexpr std::uint8_t kRfItemLength = 8;
constexpr std::uint8_t kRfFrameNumbers = 8;
constexpr std::size_t kSixBytes = 6;

/// Service, data bits and payload of an APDU (APCI octets first, TPCI bits ignored).
void readApdu(SimulatedApplicationDevice::Request& request, const std::uint8_t* first, const std::uint8_t* last)
{
    const auto apci = static_cast<std::uint16_t>(((first[0] & 0x03) << 8) | first[1]);
    if (knx::ApciCodes::isShortApci(apci))
    {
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
    return static_cast<std::uint8_t>(fault.otherObject ? asked + 1 : asked);
}

/// The elements [start, start + count) of a property (element 0: the current count), or
/// nothing when they do not exist.
bool readElements(const SimulatedApplicationDevice::Property& property, unsigned int count, unsigned int start,
                  SimulatedApplicationDevice::Bytes& data)
{
    const std::size_t size = property.elementSize == 0 ? 1 : property.elementSize;
    const std::size_t current = property.elements.size() / size;
    if (start == 0)
    {
        if (count != 1)
            return false;
        data = {static_cast<std::uint8_t>(current >> 8), static_cast<std::uint8_t>(current & 0xFF)};
        return true;
    }
    if (count == 0 || start + count - 1 > current)
        return false;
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
        if (count != 1 || data.size() != 2)
            return false;
        const std::size_t current = static_cast<std::size_t>((data[0] << 8) | data[1]);
        if (current > property.maxElements)
            return false;
        property.elements.resize(current * size);
        return true;
    }
    const std::size_t last = start + count - 1;
    if (count == 0 || data.size() != count * size || last > property.maxElements)
        return false;
    if (property.elements.size() < last * size)
        property.elements.resize(last * size);
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        const std::uint8_t mask = property.writeMask.empty() ? 0xFF : property.writeMask[i % property.writeMask.size()];
        property.elements[(start - 1) * size + i] = static_cast<std::uint8_t>(data[i] & mask);
    }
    return true;
}

/// The telegram with the additional information (an indication built without any).
SimulatedApplicationDevice::Bytes withAdditionalInfo(SimulatedApplicationDevice::Bytes cemi,
                                                     const SimulatedApplicationDevice::Bytes& info)
{
    cemi[1] = static_cast<std::uint8_t>(info.size());
    cemi.insert(cemi.begin() + 2, info.begin(), info.end());
    return cemi;
}

std::uint16_t wordAt(const SimulatedApplicationDevice::Bytes& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

} // namespace

// The application services the device answers, one row each.
const SimulatedApplicationDevice::Service SimulatedApplicationDevice::Services[] = {
    {DeviceDescriptorRead, &SimulatedApplicationDevice::deviceDescriptorRead},
    // Properties, function properties, authorisation and keys.
    {PropertyValueRead, &SimulatedApplicationDevice::propertyValue},
    {PropertyValueWrite, &SimulatedApplicationDevice::propertyValue},
    {PropertyDescriptionRead, &SimulatedApplicationDevice::propertyDescriptionRead},
    {FunctionPropertyCommand, &SimulatedApplicationDevice::functionProperty},
    {FunctionPropertyStateRead, &SimulatedApplicationDevice::functionProperty},
    {AuthorizeRequest, &SimulatedApplicationDevice::authorizeRequest},
    {KeyWrite, &SimulatedApplicationDevice::keyWrite},
    // Domain address and network parameters.
    {DomainAddressWrite, &SimulatedApplicationDevice::domainAddressWrite},
    {DomainAddressRead, &SimulatedApplicationDevice::domainAddressRead},
    {DomainAddressSerialNumberRead, &SimulatedApplicationDevice::domainAddressSerialNumberRead},
    {DomainAddressSerialNumberWrite, &SimulatedApplicationDevice::domainAddressSerialNumberWrite},
    {SystemNetworkParameterRead, &SimulatedApplicationDevice::systemNetworkParameterRead},
    {SystemNetworkParameterWrite, &SimulatedApplicationDevice::networkParameterWrite},
    {NetworkParameterWrite, &SimulatedApplicationDevice::networkParameterWrite},
};

SimulatedApplicationDevice::SimulatedApplicationDevice(std::uint16_t address) : SimulatedTransportDevice(address)
{
    _state.serialNumber = {0x00, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(address >> 8),
                           static_cast<std::uint8_t>(address & 0xFF)};
    _state.descriptors = {{0, {0x07, 0x05}},
                          {2, {0x00, 0x01, 0x00, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}};
    respond = [this](const Bytes& apdu) { return answerConnected(apdu); };
    respondDelay = [this](const Bytes& apdu) { return connectedDelay(apdu); };
}

bool SimulatedApplicationDevice::onSent(const Bytes& cemi, const SimulatedAnswer& answer)
{
    if (cemi.size() < 2 || cemi[0] != kLDataReq)
        return false;
    const std::size_t ctrl = 2u + cemi[1];
    const std::size_t tpdu = ctrl + 7;
    if (cemi.size() <= tpdu)
        return false;
    const bool group = (cemi[ctrl + 1] & 0x80) != 0;
    const auto destination = static_cast<std::uint16_t>((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]);
    const bool unnumberedData = (cemi[tpdu] & 0xC0) == 0;
    if (group && destination != 0)
        return false;
    if (!group && destination != getAddress())
        return false;
    if (!group && !unnumberedData)
        return SimulatedTransportDevice::onSent(cemi, answer);
    if (!unnumberedData || cemi.size() < tpdu + 2)
        return !group;

    Request request;
    request.client = static_cast<std::uint16_t>((cemi[ctrl + 2] << 8) | cemi[ctrl + 3]);
    request.broadcast = group;
    request.systemBroadcast = group && (cemi[ctrl] & kBroadcastFlag) == 0;
    readApdu(request, cemi.data() + tpdu, cemi.data() + cemi.size());

    Fault fault;
    Bytes reply;
    std::vector<Bytes> infos;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        reply = answerTo(request, fault);
        for (unsigned int copy = 0; !reply.empty() && copy < fault.copies; ++copy)
            infos.push_back(answerInfoFor(request));
    }
    if (!reply.empty())
    {
        const std::uint16_t sender = fault.sender != 0 ? fault.sender : getAddress();
        Bytes indication = SimulatedRemoteDevices::indication(sender, group ? 0 : request.client, reply, group);
        if (request.systemBroadcast)
            indication[2] = static_cast<std::uint8_t>(indication[2] & ~kBroadcastFlag);
        for (const Bytes& info : infos)
            answer(withAdditionalInfo(indication, info), fault.delay);
    }
    // A broadcast is for every device on the bus.
    return !group;
}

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

unsigned int SimulatedApplicationDevice::requests(std::uint16_t apci) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _requests.find(apci);
    return it == _requests.end() ? 0 : it->second;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::apdu(std::uint16_t apci, std::uint8_t data,
                                                                   const Bytes& payload)
{
    Bytes bytes{static_cast<std::uint8_t>((apci >> 8) & 0x03),
                static_cast<std::uint8_t>((apci & 0xFF) | (data & 0x3F))};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerTo(const Request& request, Fault& fault)
{
    ++_requests[request.apci];
    const auto scripted = _faults.find(request.apci);
    fault = scripted == _faults.end() ? Fault{} : scripted->second;
    if (fault.silent)
        return {};
    const auto service = std::find_if(std::begin(Services), std::end(Services),
                                      [&](const Service& row) { return row.apci == request.apci; });
    if (service == std::end(Services))
        return {};
    Bytes reply = (this->*(service->handler))(request, fault);
    if (fault.truncate >= 0 && reply.size() > static_cast<std::size_t>(fault.truncate))
        reply.resize(static_cast<std::size_t>(fault.truncate));
    return reply;
}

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
    if (fault.otherObject)
        type = type == 0 ? 2 : 0;
    const auto descriptor = _state.descriptors.find(type);
    if (fault.negative || descriptor == _state.descriptors.end())
        return apdu(DeviceDescriptorResponse, kErrorDescriptorType);
    return apdu(DeviceDescriptorResponse, type, descriptor->second);
}

// Properties, function properties, authorisation and keys

SimulatedApplicationDevice::Property* SimulatedApplicationDevice::findProperty(std::uint8_t objectIndex,
                                                                               std::uint8_t propertyId)
{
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
    const unsigned int count = p[2] >> 4;
    const unsigned int start = static_cast<unsigned int>(((p[2] & 0x0F) << 8) | p[3]);
    Property* property = findProperty(p[0], p[1]);
    const bool write = request.apci == PropertyValueWrite;
    // A write answers what the property holds afterwards.
    Bytes data;
    const bool done = !fault.negative && property != nullptr &&
                      (!write || writeElements(*property, count, start, Bytes(p.begin() + 4, p.end()))) &&
                      readElements(*property, count, start, data);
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
            if (id != 0 ? it->first == id : position == index)
            {
                property = &it->second;
                id = static_cast<std::uint8_t>(it->first);
                index = position;
                break;
            }
        }
    }
    Bytes answer{answeredObject(p[0], fault), id, index, 0, 0, 0, 0};
    if (property != nullptr && !fault.negative)
    {
        answer[3] = static_cast<std::uint8_t>((property->writable ? 0x80 : 0x00) | (property->type & 0x3F));
        answer[4] = static_cast<std::uint8_t>((property->maxElements >> 8) & 0x0F);
        answer[5] = static_cast<std::uint8_t>(property->maxElements & 0xFF);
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
        if (std::equal(key.second.begin(), key.second.end(), p.begin() + 1))
        {
            level = key.first;
            break;
        }
    }
    _state.accessLevel = level;
    return apdu(AuthorizeResponse, 0, {fault.negative ? std::uint8_t{0xFF} : level});
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::keyWrite(const Request& request, const Fault& fault)
{
    const Bytes& p = request.payload;
    if (p.size() < 5)
        return {};
    const std::uint8_t level = p[0];
    if (fault.negative || level < _state.accessLevel || level >= FreeLevel)
        return apdu(KeyResponse, 0, {0xFF});
    std::copy(p.begin() + 1, p.begin() + 5, _state.keys[level].begin());
    return apdu(KeyResponse, 0, {static_cast<std::uint8_t>(fault.otherObject ? level + 1 : level)});
}

// Domain address and network parameters

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::answerInfoFor(const Request& request)
{
    if (!_state.answerInfo.empty())
        return _state.answerInfo;
    if (!_state.rf)
        return {};
    Bytes address = request.systemBroadcast ? _state.serialNumber : _state.domainAddress;
    address.resize(kSixBytes);
    Bytes item{kRfItemType, kRfItemLength, 0x00};
    item.insert(item.end(), address.begin(), address.end());
    item.push_back(_state.rfFrameNumber);
    _state.rfFrameNumber = static_cast<std::uint8_t>((_state.rfFrameNumber + 1) % kRfFrameNumbers);
    return item;
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressRead(const Request&, const Fault&)
{
    if (!_state.programmingMode)
        return {};
    return apdu(DomainAddressResponse, 0, _state.domainAddress);
}

SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressWrite(const Request& request,
                                                                                 const Fault&)
{
    if (_state.programmingMode && request.payload.size() == kSixBytes)
        _state.domainAddress = request.payload;
    return {};
}

/// With the fault `otherObject` the device answers whatever serial number was asked, with its own.
SimulatedApplicationDevice::Bytes SimulatedApplicationDevice::domainAddressSerialNumberRead(const Request& request,
                                                                                            const Fault& fault)
{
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
    const auto parameter = _state.systemNetworkParameters.find({wordAt(payload, 0), wordAt(payload, 2) >> 4});
    if (parameter == _state.systemNetworkParameters.end())
        return {};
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
    _state.networkParameterWrites.push_back(std::move(write));
    return {};
}

} // namespace tarvo::test
