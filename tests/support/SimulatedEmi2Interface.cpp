/*
 * Plays the device inside an EMI2 interface. Connection and PEI requests are handled directly,
 * while a connected data request is decoded to its APCI and passed to a responder that returns a
 * complete indication or nothing. That indication and a confirmation copied from the request then
 * go out in a configurable order. Properties, load states, scripted load answers and the last PEI
 * switch share one mutex; the methods ending in Unsafe expect the caller to hold it.
 */
#include "support/SimulatedEmi2Interface.h"

#include <algorithm>

namespace tarvo::test {

namespace {

constexpr std::uint8_t kTConnectCon = 0x86;
constexpr std::uint8_t kTDisconnectCon = 0x88;
constexpr std::uint8_t kTDataConnectedCon = 0x8E;
constexpr std::uint8_t kPeiIdentifyCon = 0xA8;

constexpr std::uint16_t kDescriptorRead = 0x300;
constexpr std::uint16_t kDescriptorResponse = 0x340;
constexpr std::uint16_t kPropertyRead = 0x3D5;
constexpr std::uint16_t kPropertyResponse = 0x3D6;
constexpr std::uint16_t kMemoryRead = 0x200;
constexpr std::uint16_t kMemoryResponse = 0x240;

/// Code, control, source, destination, length octet, TPCI/APCI: the payload starts after.
constexpr std::size_t kPayload = 9;
constexpr std::uint16_t kOwnAddress = 0x1105;

/// The services whose APCI leaves six bits for data (memory, device descriptor, restart).
bool isShortApci(std::uint16_t apci)
{
    // The top four of the ten bits name the service: 0x280 >> 6 is 10, a memory write with data
    // bits, while 0x3D7 >> 6 is 15 and needs all ten bits.
    const unsigned int service = apci >> 6;
    return service == 8 || service == 9 || service == 10 || service == 12 || service == 13 || service == 14;
}

std::vector<std::uint8_t> control(std::uint8_t code)
{
    return {code, 0x00, 0x00, 0x00, 0x00, 0x00};
}

std::vector<std::uint8_t> indication(std::uint16_t apci, std::uint8_t apciData,
                                     const std::vector<std::uint8_t>& payload)
{
    // The length nibble counts the payload plus the APCI octet, so a two-octet descriptor gives
    // 0x63. The APCI is split over the last two octets: 0x340 goes out as 0x43 0x40.
    std::vector<std::uint8_t> ind{SimulatedEmi2Interface::TDataConnectedInd,
                                  0xB0,
                                  static_cast<std::uint8_t>(kOwnAddress >> 8),
                                  static_cast<std::uint8_t>(kOwnAddress & 0xFF),
                                  0x00,
                                  0x00,
                                  static_cast<std::uint8_t>(0x60 | ((payload.size() + 1) & 0x0F)),
                                  static_cast<std::uint8_t>(0x40 | (apci >> 8)),
                                  static_cast<std::uint8_t>((apci & 0xFF) | (apciData & 0x3F))};
    ind.insert(ind.end(), payload.begin(), payload.end());
    return ind;
}

/// The property header of a response: object index, property id, count and start index.
std::vector<std::uint8_t> propertyHeader(const std::vector<std::uint8_t>& request, unsigned int count)
{
    // Callers must have checked that the request holds four octets. Only the count in the high
    // nibble of the third one changes: 0x10 with count 0 becomes 0x00, and the start index stays.
    std::vector<std::uint8_t> header(request.begin(), request.begin() + 4);
    header[2] = static_cast<std::uint8_t>((count << 4) | (header[2] & 0x0F));
    return header;
}

} // namespace

void SimulatedEmi2Interface::setProperty(std::uint8_t objectIndex, std::uint8_t propertyId,
                                         std::vector<std::uint8_t> value, Write mode)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _properties[{objectIndex, propertyId}] = Property{std::move(value), mode};
}

std::vector<std::uint8_t> SimulatedEmi2Interface::property(std::uint8_t objectIndex, std::uint8_t propertyId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto entry = _properties.find({objectIndex, propertyId});
    return entry == _properties.end() ? std::vector<std::uint8_t>() : entry->second.value;
}

void SimulatedEmi2Interface::answerLoadEvent(std::uint8_t event, std::vector<std::uint8_t> answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _loadAnswers[event] = std::move(answer);
}

std::uint8_t SimulatedEmi2Interface::loadState(std::uint8_t objectIndex) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto state = _loadStates.find(objectIndex);
    // An object without a recorded load state reports 1, the same as after a completed load.
    return state == _loadStates.end() ? 1 : state->second;
}

std::vector<std::uint8_t> SimulatedEmi2Interface::peiSwitch() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _peiSwitch;
}

int SimulatedEmi2Interface::apciOf(const std::vector<std::uint8_t>& wire)
{
    if (wire.size() < kPayload ||
        (wire[0] != TDataConnectedReq && wire[0] != TDataConnectedInd && wire[0] != kTDataConnectedCon))
        return -1;
    // The mask drops the transport bits of the first octet: 0x42 0x84 gives 0x284, returned as
    // 0x280. The 4 in the data bits is picked up separately in onSent.
    const auto apci = static_cast<std::uint16_t>(((wire[7] & 0x03) << 8) | wire[8]);
    return isShortApci(apci) ? apci & 0x3C0 : apci;
}

bool SimulatedEmi2Interface::onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer)
{
    if (wire.empty())
        return false;
    const auto now = std::chrono::milliseconds(0);
    switch (wire[0])
    {
    // With acceptConnect off the request is still consumed, but the sender gets no confirmation.
    case TConnectReq:
        if (acceptConnect)
            answer(control(kTConnectCon), now);
        return true;
    case TDisconnectReq:
        answer(control(kTDisconnectCon), now);
        return true;
    case PeiSwitchReq: {
        std::lock_guard<std::mutex> lock(_mutex);
        _peiSwitch = wire;
        return true;
    }
    case PeiIdentifyReq:
        answer({kPeiIdentifyCon, static_cast<std::uint8_t>(kOwnAddress >> 8),
                static_cast<std::uint8_t>(kOwnAddress & 0xFF), 0x00, 0xC5, 0x00, 0x00, 0x00, 0x01},
               now);
        return true;
    case TDataConnectedReq:
        break;
    default:
        return false;
    }
    const int apci = apciOf(wire);
    if (apci < 0)
        return false;
    const std::uint8_t apciData = isShortApci(static_cast<std::uint16_t>(apci)) ? wire[8] & 0x3F : 0;
    std::vector<std::uint8_t> response;
    {
        // The lock covers only the building of the response, so the answer callback below runs
        // without _mutex held.
        std::lock_guard<std::mutex> lock(_mutex);
        response = respondUnsafe(static_cast<std::uint16_t>(apci), apciData,
                                 std::vector<std::uint8_t>(wire.begin() + kPayload, wire.end()));
    }
    std::vector<std::uint8_t> con = wire;
    con[0] = kTDataConnectedCon;
    // The data bits are already stripped from apci, so 0x280 withholds the confirmation of memory
    // writes of any length. A response still goes out without it.
    const bool confirm = unconfirmedApci != apci;
    // Both telegrams have zero delay, so the order of the answer calls alone decides which is
    // handed over first.
    if (!response.empty() && indicationFirst)
        answer(response, now);
    if (confirm)
        answer(con, now);
    if (!response.empty() && !indicationFirst)
        answer(response, now);
    return true;
}

std::vector<std::uint8_t> SimulatedEmi2Interface::respondUnsafe(std::uint16_t apci, std::uint8_t apciData,
                                                                const std::vector<std::uint8_t>& payload)
{
    switch (apci)
    {
    case kDescriptorRead: {
        // Reading the atomic once keeps both octets from the same mask version if a test changes
        // it meanwhile; 0x0025 goes out as 0x00 0x25.
        const std::uint16_t mask = maskVersion;
        return indication(kDescriptorResponse, 0,
                          {static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask & 0xFF)});
    }
    case kPropertyRead: {
        if (payload.size() < 4)
            return {};
        const auto entry = _properties.find({payload[0], payload[1]});
        if (entry == _properties.end())
            return indication(kPropertyResponse, 0, propertyHeader(payload, 0));
        // The whole stored value goes out as one element, whatever count was requested.
        std::vector<std::uint8_t> response = propertyHeader(payload, 1);
        response.insert(response.end(), entry->second.value.begin(), entry->second.value.end());
        return indication(kPropertyResponse, 0, response);
    }
    case PropertyWrite:
        return payload.size() < 4 ? std::vector<std::uint8_t>() : propertyWriteUnsafe(payload);
    case kMemoryRead: {
        if (payload.size() < 2)
            return {};
        const auto address = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
        // The response repeats the address. A denied one carries nothing more and has count 0;
        // only the start address is tested.
        std::vector<std::uint8_t> response(payload.begin(), payload.begin() + 2);
        if (memory.isDenied(address))
            return indication(kMemoryResponse, 0, response);
        const std::vector<std::uint8_t> cells = memory.get(address, apciData);
        response.insert(response.end(), cells.begin(), cells.end());
        return indication(kMemoryResponse, apciData, response);
    }
    case MemoryWrite: {
        if (payload.size() < 2)
            return {};
        memory.write(static_cast<std::uint16_t>((payload[0] << 8) | payload[1]),
                     std::vector<std::uint8_t>(payload.begin() + 2, payload.end()));
        return {};
    }
    // Restart ends here too: an empty response means the request is confirmed but brings no
    // indication.
    default:
        return {};
    }
}

std::vector<std::uint8_t> SimulatedEmi2Interface::propertyWriteUnsafe(const std::vector<std::uint8_t>& payload)
{
    const std::vector<std::uint8_t> value(payload.begin() + 4, payload.end());
    if (payload[1] == LoadStateControl && !value.empty())
    {
        // Load events: 1 starts loading (state 2), 2 completes it (state 1), 4 unloads (0).
        const std::uint8_t event = value[0];
        // Events other than these three lead to state 3.
        const std::uint8_t state = event == 1 ? 2 : event == 2 ? 1 : event == 4 ? 0 : 3;
        const auto scripted = _loadAnswers.find(event);
        const std::vector<std::uint8_t> reported =
            scripted == _loadAnswers.end() ? std::vector<std::uint8_t>{state} : scripted->second;
        // The first octet reported becomes the state, so scripting 3 for event 2 leaves the object
        // in state 3 instead of 1. An empty script answers with count 0 and keeps the earlier
        // state.
        if (!reported.empty())
            _loadStates[payload[0]] = reported[0];
        std::vector<std::uint8_t> response = propertyHeader(payload, reported.empty() ? 0 : 1);
        response.insert(response.end(), reported.begin(), reported.end());
        return indication(kPropertyResponse, 0, response);
    }
    // Indexing creates a missing entry with the default mode Stores, so writing an unknown
    // property adds it. Refusal has to be set up through setProperty beforehand.
    Property& entry = _properties[{payload[0], payload[1]}];
    if (entry.mode == Write::Refuses)
        return indication(kPropertyResponse, 0, propertyHeader(payload, 0));
    if (entry.mode == Write::Stores)
        entry.value = value;
    // The answer carries the value just written, not the stored one, so in mode Ignores the write
    // looks successful while property() still returns the old value.
    std::vector<std::uint8_t> response = propertyHeader(payload, 1);
    response.insert(response.end(), value.begin(), value.end());
    return indication(kPropertyResponse, 0, response);
}

} // namespace tarvo::test
