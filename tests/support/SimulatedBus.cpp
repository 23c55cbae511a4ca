/*
 * Runs a KNX bus in memory on its own thread. Telegrams passed to transmit are offered to the
 * models in the order they were added, until one returns true. A model answers through a callback
 * that queues a cEMI frame with its due time, and the thread hands the frame to the port when that
 * time has come. The models here confirm L_Data requests, answer property and function property
 * services from a table, and play scripted answers of remote devices. The bus lock is released
 * while a model or the port runs, so both may call back into the bus.
 */
#include "support/SimulatedBus.h"

#include "support/SimulatedTransportDevice.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"

#include <algorithm>

namespace tarvo::test {

namespace {

// Message codes, octet 0 of a cEMI frame: the models react to the Req codes and put the Con and
// Ind codes into their answers.
constexpr std::uint8_t kLDataReq = 0x11;
constexpr std::uint8_t kLDataCon = 0x2E;
constexpr std::uint8_t kLDataInd = 0x29;
constexpr std::uint8_t kPropReadReq = 0xFC;
constexpr std::uint8_t kPropReadCon = 0xFB;
constexpr std::uint8_t kPropWriteReq = 0xF6;
constexpr std::uint8_t kPropWriteCon = 0xF5;
constexpr std::uint8_t kErrorVoidData = 7;
constexpr std::uint8_t kFuncPropCommandReq = 0xF8;
constexpr std::uint8_t kFuncPropStateReadReq = 0xF9;
constexpr std::uint8_t kFuncPropCon = 0xFA;
/// Message code, object type, instance and property id of a function-property telegram.
constexpr std::size_t kFuncPropHeader = 5;

/// Offset of the first control field in a cEMI L_Data frame (after the additional info).
std::size_t controlOffset(const std::vector<std::uint8_t>& cemi)
{
    // Octet 1 is the length of the additional information: 0 puts the control field at offset 2, 4
    // puts it at 6. The result can lie beyond the end of a short frame, so callers compare it with
    // the size before reading.
    return cemi.size() > 1 ? 2u + cemi[1] : cemi.size();
}

} // namespace

// Bus

SimulatedBus::SimulatedBus(access::KnxPort& port) : _port(port), _thread([this] { run(); }) {}

SimulatedBus::~SimulatedBus()
{
    stop();
}

void SimulatedBus::stop()
{
    {
        // Set under the lock, so that the thread cannot check the flag, miss the notification and
        // then wait for good. Telegrams and answers still queued are dropped.
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    // A thread cannot join itself, so a stop from the bus thread only sets the flag, and the loop
    // ends once the current step returns.
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

void SimulatedBus::addModel(std::shared_ptr<SimulatedDeviceModel> model)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _models.push_back(std::move(model));
}

void SimulatedBus::transmit(const std::vector<std::uint8_t>& cemi)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Two copies: `_sent` is the lasting record for sent() and waitIdle, `_pendingSent` the
        // queue the thread empties.
        _sent.push_back(cemi);
        _pendingSent.push_back(cemi);
    }
    _changed.notify_all();
}

void SimulatedBus::inject(std::vector<std::uint8_t> cemi, std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _due.emplace(std::chrono::steady_clock::now() + delay, std::move(cemi));
    }
    _changed.notify_all();
}

std::vector<std::vector<std::uint8_t>> SimulatedBus::sent() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sent;
}

bool SimulatedBus::waitIdle(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The count keeps a caller from seeing an idle bus before its telegram has even been sent.
    // `_busy` covers the step where a telegram or answer has left its queue but is still being
    // handled. An answer due later than the limit makes this return false.
    return _changed.wait_for(lock, limit, [&] {
        return _sent.size() >= count && _pendingSent.empty() && _due.empty() && !_busy;
    });
}

void SimulatedBus::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stop)
    {
        // Sent telegrams go first: a due answer waits until every pending telegram has been
        // offered to the models.
        if (!_pendingSent.empty())
        {
            std::vector<std::uint8_t> cemi = std::move(_pendingSent.front());
            _pendingSent.erase(_pendingSent.begin());
            // A copy, because addModel may change the list while the lock is released; a model
            // added meanwhile sees the next telegram.
            const auto models = _models;
            _busy = true;
            lock.unlock();
            const SimulatedAnswer answer = [this](std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay) {
                inject(std::move(bytes), delay);
            };
            for (const auto& model : models)
                if (model->onSent(cemi, answer))
                    break;
            lock.lock();
            _busy = false;
            _changed.notify_all();
            continue;
        }
        if (!_due.empty() && _due.begin()->first <= std::chrono::steady_clock::now())
        {
            std::vector<std::uint8_t> bytes = std::move(_due.begin()->second);
            _due.erase(_due.begin());
            _busy = true;
            lock.unlock();
            // Delivered without the lock, so that a receiver may transmit from this thread without
            // blocking on it.
            _port.routeRx(std::make_shared<access::KnxPacket>(bytes));
            lock.lock();
            _busy = false;
            _changed.notify_all();
            continue;
        }
        if (_due.empty())
            _changed.wait(lock);
        else
            _changed.wait_until(lock, _due.begin()->first);
    }
}

// Confirmations

bool SimulatedConfirmations::onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer)
{
    if (cemi.empty() || cemi[0] != kLDataReq)
        return false;
    if (confirm)
    {
        std::vector<std::uint8_t> con = cemi;
        con[0] = kLDataCon;
        const std::size_t ctrl = controlOffset(con);
        bool unacknowledged = negative;
        // Only frames to individual addresses (address type bit clear) that are long enough to
        // hold the destination are checked against the devices; group telegrams and broadcasts
        // follow `negative` alone.
        if (negativeToFreeAddresses && con.size() >= ctrl + 6 && (con[ctrl + 1] & 0x80) == 0)
        {
            const auto destination = static_cast<std::uint16_t>((con[ctrl + 4] << 8) | con[ctrl + 5]);
            unacknowledged = unacknowledged || !isHeld(destination);
        }
        // Bit 0 of the first control field is the confirm flag, 1 for an error. It is cleared
        // explicitly for a positive confirmation, whatever the request carried.
        if (ctrl < con.size())
            con[ctrl] = static_cast<std::uint8_t>(unacknowledged ? (con[ctrl] | 0x01) : (con[ctrl] & ~0x01));
        answer(std::move(con), delay);
    }
    // Remote devices still see the telegram on the bus.
    return false;
}

void SimulatedConfirmations::addDevice(std::shared_ptr<const SimulatedTransportDevice> device)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _devices.push_back(std::move(device));
}

// Asks the devices for their address with each telegram instead of keeping it, since a device can
// be given a new one during a test.
bool SimulatedConfirmations::isHeld(std::uint16_t address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::any_of(_devices.begin(), _devices.end(),
                       [address](const auto& device) { return device->getAddress() == address; });
}

// Property table

void SimulatedPropertyTable::set(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t elementSize,
                                 std::vector<std::uint8_t> elements, bool writable)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _entries[{objectType, propertyId}] = Entry{elementSize, std::move(elements), writable};
}

// The result is empty both for an unknown property and for one without elements.
std::vector<std::uint8_t> SimulatedPropertyTable::get(std::uint16_t objectType, std::uint8_t propertyId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _entries.find({objectType, propertyId});
    return it == _entries.end() ? std::vector<std::uint8_t>() : it->second.elements;
}

void SimulatedPropertyTable::setFunction(std::uint16_t objectType, std::uint8_t propertyId, Function function)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _functions[{objectType, propertyId}] = std::move(function);
}

std::vector<std::vector<std::uint8_t>> SimulatedPropertyTable::functionInputs(std::uint16_t objectType,
                                                                              std::uint8_t propertyId) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _functions.find({objectType, propertyId});
    return it == _functions.end() ? std::vector<std::vector<std::uint8_t>>() : it->second.inputs;
}

bool SimulatedPropertyTable::onFunction(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer)
{
    if (cemi.size() < kFuncPropHeader)
        return false;
    const auto objectType = static_cast<std::uint16_t>((cemi[1] << 8) | cemi[2]);
    std::vector<std::uint8_t> reply(cemi.begin(), cemi.begin() + kFuncPropHeader);
    reply[0] = kFuncPropCon;
    std::lock_guard<std::mutex> lock(_mutex);
    // The object instance (octet 3) takes no part in the lookup and is only echoed. An unknown
    // function returns false, leaving the telegram to the next model, whereas an unknown property
    // is answered negatively.
    const auto it = _functions.find({objectType, cemi[4]});
    if (it == _functions.end())
        return false;
    Function& function = it->second;
    // Recorded before the reply is built, because an echoing function takes its output from the
    // last input.
    function.inputs.emplace_back(cemi.begin() + kFuncPropHeader, cemi.end());
    reply.push_back(function.returnCode);
    const std::vector<std::uint8_t>& data = function.echoInput ? function.inputs.back() : function.output;
    reply.insert(reply.end(), data.begin(), data.end());
    answer(reply, std::chrono::milliseconds(0));
    return true;
}

bool SimulatedPropertyTable::onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer)
{
    if (!cemi.empty() && (cemi[0] == kFuncPropCommandReq || cemi[0] == kFuncPropStateReadReq))
        return onFunction(cemi, answer);
    if (cemi.size() < 7 || (cemi[0] != kPropReadReq && cemi[0] != kPropWriteReq))
        return false;
    const auto objectType = static_cast<std::uint16_t>((cemi[1] << 8) | cemi[2]);
    const std::uint8_t propertyId = cemi[4];
    const unsigned int count = cemi[5] >> 4;
    const unsigned int start = ((cemi[5] & 0x0F) << 8) | cemi[6];
    const bool read = cemi[0] == kPropReadReq;
    std::vector<std::uint8_t> reply(cemi.begin(), cemi.begin() + 7);
    reply[0] = read ? kPropReadCon : kPropWriteCon;
    // A negative confirmation has element count 0, keeps the start index and carries one error
    // octet: 0x20 0x03 becomes 0x00 0x03, followed by the error.
    const auto negative = [&] {
        reply[5] = static_cast<std::uint8_t>(reply[5] & 0x0F);
        reply.push_back(kErrorVoidData);
        answer(reply, std::chrono::milliseconds(0));
        return true;
    };
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _entries.find({objectType, propertyId});
    if (it == _entries.end())
        return negative();
    Entry& entry = it->second;
    const std::size_t size = entry.elementSize;
    // Handled before the offset is computed, since start - 1 would wrap around for 0.
    if (start == 0)
    {
        // Element 0: the number of elements, 16 bits.
        if (!read || count != 1)
            return negative();
        const std::size_t elements = entry.elements.size() / size;
        reply.push_back(static_cast<std::uint8_t>(elements >> 8));
        reply.push_back(static_cast<std::uint8_t>(elements & 0xFF));
        answer(reply, std::chrono::milliseconds(0));
        return true;
    }
    // Elements count from 1. Octets 0x20 0x03 mean count 2, start 3; with 2-octet elements that is
    // first 4 and length 4, so a read needs at least 8 stored octets and is otherwise refused
    // whole.
    const std::size_t first = (start - 1) * size;
    const std::size_t length = count * size;
    if (read)
    {
        if (first + length > entry.elements.size())
            return negative();
        reply.insert(reply.end(), entry.elements.begin() + static_cast<std::ptrdiff_t>(first),
                     entry.elements.begin() + static_cast<std::ptrdiff_t>(first + length));
    }
    else
    {
        if (!entry.writable || cemi.size() - 7 != length)
            return negative();
        // A write past the end grows the property and fills the gap with zeros: writing element 3
        // of a 2-octet property that holds one element leaves element 2 as 00 00.
        if (entry.elements.size() < first + length)
            entry.elements.resize(first + length, 0);
        std::copy(cemi.begin() + 7, cemi.end(), entry.elements.begin() + static_cast<std::ptrdiff_t>(first));
        // Changes only the count that the confirmation reports; the elements are already stored.
        if (confirmElementsOverride >= 0)
            reply[5] = static_cast<std::uint8_t>((confirmElementsOverride << 4) | (reply[5] & 0x0F));
    }
    answer(reply, std::chrono::milliseconds(0));
    return true;
}

// Remote devices

void SimulatedRemoteDevices::script(Match match, std::vector<Answer> answers)
{
    // Rules are tried in the order they were scripted and the first match wins, so a general rule
    // hides later, more specific ones.
    std::lock_guard<std::mutex> lock(_mutex);
    _rules.emplace_back(std::move(match), std::move(answers));
}

bool SimulatedRemoteDevices::onSent(const std::vector<std::uint8_t>& cemi, const SimulatedAnswer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& rule : _rules)
    {
        if (!rule.first(cemi))
            continue;
        for (const Answer& scripted : rule.second)
            for (unsigned int copy = 0; copy < scripted.copies; ++copy)
                answer(scripted.cemi, scripted.delay);
        return true;
    }
    return false;
}

std::vector<std::uint8_t> SimulatedRemoteDevices::indication(std::uint16_t source, std::uint16_t destination,
                                                            const std::vector<std::uint8_t>& tpdu, bool group)
{
    // Built without additional information. Bit 7 of the second control field marks a group
    // address, and the hop count is 6 either way. The length octet leaves out the first TPDU
    // octet, so a TPDU of 2 octets gives 1.
    std::vector<std::uint8_t> cemi{kLDataInd,
                                   0x00,
                                   0xBC,
                                   static_cast<std::uint8_t>(group ? 0xE0 : 0x60),
                                   static_cast<std::uint8_t>(source >> 8),
                                   static_cast<std::uint8_t>(source & 0xFF),
                                   static_cast<std::uint8_t>(destination >> 8),
                                   static_cast<std::uint8_t>(destination & 0xFF),
                                   static_cast<std::uint8_t>(tpdu.empty() ? 0 : tpdu.size() - 1)};
    cemi.insert(cemi.end(), tpdu.begin(), tpdu.end());
    return cemi;
}

SimulatedRemoteDevices::Match SimulatedRemoteDevices::request(std::uint16_t destination,
                                                              const std::vector<std::uint8_t>& tpduPrefix)
{
    return [destination, tpduPrefix](const std::vector<std::uint8_t>& cemi) {
        if (cemi.empty() || cemi[0] != kLDataReq)
            return false;
        const std::size_t ctrl = controlOffset(cemi);
        // From the control field to the TPDU: two control octets, source and destination of two
        // each, and the length octet. The size check below therefore covers the destination too.
        // An empty prefix matches whatever is sent to that address.
        const std::size_t tpdu = ctrl + 7;
        if (cemi.size() < tpdu + tpduPrefix.size())
            return false;
        const auto target = static_cast<std::uint16_t>((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]);
        return target == destination && std::equal(tpduPrefix.begin(), tpduPrefix.end(), cemi.begin() + tpdu);
    };
}

} // namespace tarvo::test
