/*
 * Keeps at most one slot on a connector's packet signals and holds the signals switched on
 * meanwhile. attach() wraps the function in a SlotGate that the slot shares, and release()
 * disconnects first and then closes the gate, which waits out a call running on another thread.
 * The destructor releases before it restores the signal state.
 */
#include "connector/ScopedConnectorSignals.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "connector/SlotGate.h"

namespace tarvo::connector {

ScopedConnectorSignals::ScopedConnectorSignals(Connector& connector)
    : _connector(connector)
    , _previousState(connector.areSignalsEnabled())
{
    _connector.enableSignals(true);
}

ScopedConnectorSignals::~ScopedConnectorSignals()
{
    release();
    try
    {
        _connector.enableSignals(_previousState);
    }
    catch (...)
    {
    }
}

void ScopedConnectorSignals::release()
{
    _connection.disconnect();
    if (_gate)
        _gate->close();
    _gate.reset();
}

template <typename Signal, typename Function>
void ScopedConnectorSignals::attach(Signal& signal, Function function)
{
    auto gate = std::make_shared<SlotGate>();
    boost::signals2::connection connection =
        signal.connect([gate, function = std::move(function)](auto... arguments) {
            gate->call([&] { function(std::move(arguments)...); });
        });
    // The new slot is connected before the old one is released, so a connect that throws leaves
    // the old one in place; for a moment both can be called.
    release();
    _connection = connection;
    _gate = std::move(gate);
}

void ScopedConnectorSignals::connect(std::function<void(std::shared_ptr<Packet>, int)> function)
{
    attach(_connector.getPacketSignal(), std::move(function));
}

void ScopedConnectorSignals::connectTx(std::function<void(std::shared_ptr<Packet>)> function)
{
    attach(_connector.getPacketSignalTx(), std::move(function));
}

void ScopedConnectorSignals::connectRx(std::function<void(std::shared_ptr<Packet>)> function)
{
    attach(_connector.getPacketSignalRx(), std::move(function));
}

} // namespace tarvo::connector
