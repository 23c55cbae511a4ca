/*
 * Connects a slot to a connector's event signal and passes each code to the decoders in the order
 * they were added. The slot shares ownership of the gate and the decoder list and does not capture
 * the trace itself.
 */
#include "connector/EventTrace.h"

#include "connector/Connector.h"
#include "connector/SlotGate.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.PacketTrace");
    return instance;
}

void traceEvent(const std::vector<EventTrace::Decoder>& decoders, unsigned long event)
{
    // Higher bits are dropped and the rest is read as signed: 0xFFFFFFFF becomes -1, 0x100000005
    // becomes 5.
    const auto code = static_cast<int>(static_cast<std::uint32_t>(event));
    if (decoders.empty())
    {
        poco_information(logger(), fmt::format("Event {}", code));
        return;
    }
    for (const auto& decoder : decoders)
    {
        try
        {
            // A Poco exception is logged and the next decoder still runs; any other type ends the
            // loop.
            decoder(code);
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), fmt::format("EventTrace Decoder error {}", e.displayText()));
        }
    }
}

} // namespace

EventTrace::EventTrace()
    : _decoders(std::make_shared<std::vector<Decoder>>())
{
}

EventTrace::EventTrace(Connector& connector)
    : EventTrace()
{
    connect(connector);
}

EventTrace::~EventTrace()
{
    disconnect();
}

void EventTrace::connect(Connector& connector)
{
    disconnect();
    auto gate = std::make_shared<SlotGate>();
    _connection = connector.getEventSignal().connect([gate, decoders = _decoders](unsigned long event) {
        gate->call([&] { traceEvent(*decoders, event); });
    });
    _gate = std::move(gate);
}

void EventTrace::disconnect()
{
    // Disconnecting first keeps new emissions out; the gate then handles a call already under way,
    // which signals2 does not wait for.
    _connection.disconnect();
    if (_gate)
        _gate->close();
    _gate.reset();
}

void EventTrace::addDecoder(Decoder decoder)
{
    _decoders->push_back(std::move(decoder));
}

} // namespace tarvo::connector
