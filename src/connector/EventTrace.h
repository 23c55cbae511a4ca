#pragma once

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo::connector {

class Connector;
class SlotGate;

/// Watches one connector's event signal: every event code (its low 32 bits, as a
/// signed int) goes to the decoders, or is logged as "Event {}" while there are none.
/// Decoders run without a lock, concurrently when several threads emit; the decoder
/// list may change only while the trace is not connected. disconnect() and the
/// destructor wait for a decoder call running on another thread.
class EventTrace
{
public:
    using Decoder = std::function<void(int)>;

    EventTrace();
    explicit EventTrace(Connector& connector);
    ~EventTrace();

    EventTrace(const EventTrace&) = delete;
    EventTrace& operator=(const EventTrace&) = delete;

    void connect(Connector& connector);
    void disconnect();
    void addDecoder(Decoder decoder);

private:
    std::shared_ptr<std::vector<Decoder>> _decoders;
    std::shared_ptr<SlotGate> _gate;
    boost::signals2::scoped_connection _connection;
};

} // namespace tarvo::connector
