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
