#pragma once

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

namespace tarvo::connector {

class Connector;
class Packet;
class SlotGate;

/// Switches a connector's signals on for its lifetime, holds at most one slot connection
/// on one of its packet signals, and on destruction ends that slot and puts the signal
/// state back as it found it.
///
/// The connected function runs on the thread that emits the signals (normally the
/// connector's notification worker). The destructor waits for a call of the function
/// that is already running there, so what the function refers to only has to outlive
/// the guard. A guard is used by the thread that made it.
class ScopedConnectorSignals
{
public:
    explicit ScopedConnectorSignals(Connector& connector);
    ~ScopedConnectorSignals();

    ScopedConnectorSignals(const ScopedConnectorSignals&) = delete;
    ScopedConnectorSignals& operator=(const ScopedConnectorSignals&) = delete;

    /// The packet signal: (packet, direction 0 received / 1 sent).
    void connect(std::function<void(std::shared_ptr<Packet>, int)> function);
    /// The sent-packet signal.
    void connectTx(std::function<void(std::shared_ptr<Packet>)> function);
    /// The received-packet signal.
    void connectRx(std::function<void(std::shared_ptr<Packet>)> function);

private:
    /// Ends the current connection and waits for its running call.
    void release();
    template <typename Signal, typename Function>
    void attach(Signal& signal, Function function);

    Connector& _connector;
    bool _previousState;
    boost::signals2::scoped_connection _connection;
    std::shared_ptr<SlotGate> _gate;
};

} // namespace tarvo::connector
