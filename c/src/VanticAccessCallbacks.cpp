/*
 * Carries telegrams, events and trace data from an open port to functions the host has registered.
 * Signal handlers go through dispatch, which pins the facade for the length of the call, then
 * through onPacket, onSecPacket or onEvent, which copy the registered entries under _callbackMutex
 * and call them after unlocking. Removal follows the same pattern: unlink under the lock, then
 * close the gate outside it. The packet trace takes a separate path, with a decoder instead of a
 * gate.
 */
#include "VanticAccess.h"

#include "VanticAccessHolder.h"
#include "VanticCallbackScope.h"
#include "access/core/KnxPacket.h"
#include "connector/Packet.h"
#include "connector/SlotGate.h"
#include "stack/core/AbstractStack.h"

#include <memory>
#include <utility>
#include <vector>

using tarvo::access::KnxPort;

namespace {

/// The gate of a host function: a removal made inside a callback does not wait for a call on
/// the other notification worker, which may itself be waiting for the callback that removes.
std::shared_ptr<tarvo::connector::SlotGate> hostGate()
{
    return std::make_shared<tarvo::connector::SlotGate>(tarvo::connector::SlotGate::InsideACallNoWait);
}

} // namespace

// Stores the function under a fresh key from the counter that also numbers the facades. Both
// pointers are checked first, so a bad argument draws no key and changes nothing.
int VanticAccess::registerTelegramCallback(TelegramFunction function, void* userData, int kind, unsigned int* key)
{
    return VanticBoundary::status([=] {
        VanticBoundary::checkPointer(function, "callback");
        VanticBoundary::checkPointer(key, "key");
        auto gate = hostGate();
        // Held until the entry is stored. Since callback needs the same mutex to copy entries, the
        // host's key is already written when the first telegram can reach the function.
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        unsigned int drawn = 0;
        // A key still registered when the counter comes round again is skipped.
        do
            drawn = VanticAccessHolder::getNextCallbackKey();
        while (_telegramCallbacks.count(drawn) != 0);
        *key = drawn;
        _telegramCallbacks[drawn] = TelegramCallbackEntry{kind, userData, function, std::move(gate)};
    });
}

// An unknown or already removed key is not an error: the lambda just returns.
int VanticAccess::removeTelegramCallback(unsigned int key)
{
    return VanticBoundary::status([=] {
        std::shared_ptr<tarvo::connector::SlotGate> gate;
        {
            Poco::FastMutex::ScopedLock lock(_callbackMutex);
            const auto entry = _telegramCallbacks.find(key);
            if (entry == _telegramCallbacks.end())
                return;
            // The gate is taken out before the erase and closed after the lock ends. Closing may
            // wait for a running call, and that call may itself need _callbackMutex to register or
            // remove something, so closing under the lock could deadlock.
            gate = std::move(entry->second.gate);
            _telegramCallbacks.erase(entry);
        }
        gate->close();
    });
}

// Replaces the single event function; null removes it. Function, user data and gate change
// together under the lock, so a non-null function always comes with a gate, which onEvent relies
// on.
int VanticAccess::setEventCallback(EventFunction function, void* userData)
{
    return VanticBoundary::status([=] {
        auto gate = function != nullptr ? hostGate() : nullptr;
        {
            Poco::FastMutex::ScopedLock lock(_callbackMutex);
            _eventCallback = function;
            _eventUserData = userData;
            // After the swap the local holds the previous gate, or null if there was none, and
            // that is the one closed below.
            gate.swap(_eventGate);
        }
        if (gate)
            gate->close();
    });
}

int VanticAccess::connectPacketTrace()
{
    return onOpenPort([this](KnxPort& port) { _packetTrace.connect(port); });
}

int VanticAccess::disconnectPacketTrace()
{
    return underPortMutex([this] { _packetTrace.disconnect(); });
}

int VanticAccess::setPacketTraceCallback(TraceFunction function, void* userData)
{
    return VanticBoundary::status([=] {
        if (function == nullptr)
        {
            _packetTrace.setDecoder({});
            return;
        }
        // The trace does not pass through dispatch, so the lambda opens its own callback scope and
        // keeps exceptions of the host function inside. It holds copies of the function and user
        // data.
        _packetTrace.setDecoder([function, userData](const unsigned char* bytes, unsigned long length, int direction) {
            const VanticCallbackScope scope;
            VanticBoundary::silent([&] { function(bytes, static_cast<unsigned int>(length), direction, userData); });
        });
    });
}

// Closes the gates but leaves the entries in place. Gates are copied first so that none is closed
// while _callbackMutex is held.
void VanticAccess::endCallbacks()
{
    std::vector<std::shared_ptr<tarvo::connector::SlotGate>> gates;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        for (const auto& entry : _telegramCallbacks)
            gates.push_back(entry.second.gate);
        if (_eventGate)
            gates.push_back(_eventGate);
    }
    for (const auto& gate : gates)
        gate->close();
    _packetTrace.setDecoder({});
}

// The common entry for signal handlers. If the facade is already gone, the lock yields null and
// the signal is dropped; otherwise the shared pointer keeps it alive until the handler returns.
template <typename Argument>
void VanticAccess::dispatch(const std::weak_ptr<VanticAccess>& facade, void (VanticAccess::*handler)(Argument),
                            Argument argument) noexcept
{
    // The scope outlives the holder, so a facade let go here is disposed of later.
    const VanticCallbackScope scope;
    VanticBoundary::silent([&] {
        if (const auto held = facade.lock())
            ((*held).*handler)(std::move(argument));
    });
}

void VanticAccess::connectSignals(KnxPort& port)
{
    using PacketPtr = std::shared_ptr<tarvo::connector::Packet>;
    // Weak, so that a connected signal does not keep the facade alive. This needs a facade owned
    // by a shared_ptr, as VanticAccessHolder::create makes it; otherwise the pointer is empty and
    // dispatch drops everything.
    const std::weak_ptr<VanticAccess> self = weak_from_this();
    _portPacketConnection = port.getPacketSignalRx().connect(
        [self](PacketPtr packet) { dispatch(self, &VanticAccess::onSecPacket, std::move(packet)); });
    _stackPacketConnection = port.getStack()->getPacketSignalRx().connect(
        [self](PacketPtr packet) { dispatch(self, &VanticAccess::onPacket, std::move(packet)); });
    _eventConnection =
        port.getEventSignal().connect([self](unsigned long event) { dispatch(self, &VanticAccess::onEvent, event); });
}

void VanticAccess::disconnectSignals()
{
    _portPacketConnection.disconnect();
    _stackPacketConnection.disconnect();
    _eventConnection.disconnect();
}

// Packets from the stack that do not convert to a KNX packet are ignored.
void VanticAccess::onPacket(std::shared_ptr<tarvo::connector::Packet> packet)
{
    if (const auto telegram = tarvo::access::KnxPacket::convert(packet))
        callback(telegram->getBuffer(), ReceivedTelegram);
}

// Listens at the port rather than the stack and passes on only telegrams that isDataSec accepts,
// so a callback of the other kind is not called from here.
void VanticAccess::onSecPacket(std::shared_ptr<tarvo::connector::Packet> packet)
{
    const auto telegram = tarvo::access::KnxPacket::convert(packet);
    if (!telegram)
        return;
    const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
    if (isDataSec(bytes.data(), static_cast<unsigned int>(bytes.size())))
        callback(bytes, DataSecureTelegram);
}

void VanticAccess::onEvent(unsigned long event)
{
    EventFunction function = nullptr;
    void* userData = nullptr;
    std::shared_ptr<tarvo::connector::SlotGate> gate;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        function = _eventCallback;
        userData = _eventUserData;
        gate = _eventGate;
    }
    if (function != nullptr)
        gate->call([&] { function(_handle, static_cast<unsigned int>(event), userData); });
}

void VanticAccess::callback(const std::vector<unsigned char>& telegram, int kind)
{
    if (telegram.empty())
        return;
    // Entries are copied so that a host function may register or remove callbacks without meeting
    // the held mutex. A removal after the copy no longer affects this list; the shared gate is the
    // link between the two.
    std::vector<TelegramCallbackEntry> callbacks;
    {
        Poco::FastMutex::ScopedLock lock(_callbackMutex);
        for (const auto& entry : _telegramCallbacks)
        {
            if (entry.second.kind == kind)
                callbacks.push_back(entry.second);
        }
    }
    const auto length = static_cast<unsigned int>(telegram.size());
    for (const TelegramCallbackEntry& entry : callbacks)
    {
        entry.gate->call([&] {
            // Wrapped for each entry, because an exception reaching the wrapper in dispatch would
            // end the loop and skip the remaining callbacks.
            VanticBoundary::silent([&] { entry.function(telegram.data(), length, entry.userData); });
        });
    }
}
