#include "connector/PacketTrace.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "connector/SlotGate.h"
#include "utility/HexDump.h"
#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvo::connector {

namespace {

constexpr char TelegramKey[] = "qcl.telegram";

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.PacketTrace");
    return instance;
}

bool traceTag(const std::shared_ptr<Packet>& packet)
{
    const utility::PropertyCollection decoded = packet->decode();
    if (!decoded.hasPropertyKey(TelegramKey))
        return false;
    poco_information(logger(), decoded.getProperty(TelegramKey).convert<std::string>());
    return true;
}

} // namespace

/// What the trace's slot needs; shared with the slot, so that a call that is still on
/// its way when the trace goes finds a valid, retired state.
class PacketTrace::State
{
public:
    using Decoders = std::vector<Decoder>;

    void onPacket(unsigned long generation, const std::shared_ptr<Packet>& packet, int direction)
    {
        Poco::Mutex::ScopedLock lock(_packetLock);
        if (generation != _generation.load() || !packet)
            return;
        const unsigned long size = packet->size();
        if (size == 0)
        {
            if (!traceTag(packet))
            {
                poco_warning(logger(), "PacketTrace Decoder, received empty packet");
            }
            return;
        }
        std::vector<unsigned char> bytes(size, 0);
        packet->writeToBuffer(bytes.data(), size);
        const Current current = snapshot();
        if (current.decoders->empty())
        {
            poco_information(logger(), fmt::format("{}{}", direction == 0 ? "Rx : " : "Tx : ",
                                                   packet->isHiddenInDumps()
                                                       ? utility::HexDump::hidden(bytes.size())
                                                       : utility::HexDump::masked(bytes.data(), bytes.size())));
            return;
        }
        current.gate->call([&] {
            for (const auto& decoder : *current.decoders)
            {
                try
                {
                    decoder(bytes.data(), size, direction);
                }
                catch (const Poco::Exception& e)
                {
                    poco_warning(logger(), fmt::format("PacketTrace Decoder error {}", e.displayText()));
                }
            }
        });
    }

    /// One more decoder in the list; the running decoders stay, so nothing waits.
    void add(Decoder decoder)
    {
        std::lock_guard<std::mutex> lock(_listMutex);
        auto next = std::make_shared<Decoders>(*_current.decoders);
        next->push_back(std::move(decoder));
        _current.decoders = std::move(next);
    }

    /// A new list through a new gate; the gate of the old one is closed (SlotGate's rule says
    /// what that waits for).
    void replace(Decoders decoders)
    {
        Current replaced{std::make_shared<const Decoders>(std::move(decoders)), makeGate()};
        {
            std::lock_guard<std::mutex> lock(_listMutex);
            std::swap(_current, replaced);
        }
        replaced.gate->close();
    }

    /// A new connection: calls made through older ones do nothing from now on.
    unsigned long nextGeneration() { return ++_generation; }

    /// Waits for a packet being traced on another thread.
    void settle() { Poco::Mutex::ScopedLock lock(_packetLock); }

private:
    /// The decoders and the gate every call of them goes through.
    struct Current
    {
        std::shared_ptr<const Decoders> decoders;
        std::shared_ptr<SlotGate> gate;
    };

    static std::shared_ptr<SlotGate> makeGate() { return std::make_shared<SlotGate>(SlotGate::InsideACallNoWait); }

    Current snapshot() const
    {
        std::lock_guard<std::mutex> lock(_listMutex);
        return _current;
    }

    Poco::Mutex _packetLock;           // one packet at a time; recursive
    mutable std::mutex _listMutex;     // _current; never held while a decoder runs
    Current _current{std::make_shared<const Decoders>(), makeGate()};
    std::atomic<unsigned long> _generation{0};
};

PacketTrace::PacketTrace()
    : _state(std::make_shared<State>())
{
}

PacketTrace::PacketTrace(Connector& connector)
    : PacketTrace()
{
    connect(connector);
}

PacketTrace::~PacketTrace()
{
    disconnect();
    _state->settle();
}

void PacketTrace::connect(Connector& connector)
{
    const unsigned long generation = _state->nextGeneration();
    _connection = connector.getPacketSignal().connect(
        [state = _state, generation](std::shared_ptr<Packet> packet, int direction) {
            state->onPacket(generation, packet, direction);
        });
}

void PacketTrace::disconnect()
{
    _connection.disconnect();
    _state->nextGeneration();
}

void PacketTrace::addDecoder(Decoder decoder)
{
    _state->add(std::move(decoder));
}

void PacketTrace::clearDecoders()
{
    _state->replace({});
}

void PacketTrace::setDecoder(Decoder decoder)
{
    PacketTrace::State::Decoders decoders;
    if (decoder)
        decoders.push_back(std::move(decoder));
    _state->replace(std::move(decoders));
}

bool PacketTrace::traceBufferlessPacket(std::shared_ptr<Packet> packet, int)
{
    return packet && traceTag(packet);
}

} // namespace tarvo::connector
