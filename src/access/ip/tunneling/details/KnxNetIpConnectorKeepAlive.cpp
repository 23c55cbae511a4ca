#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "connector/CallbackThreadManager.h"
#include "knx/ChannelIdValidator.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

// Keeping the channel alive: the timer, its rule for when a connection state is due, and the
// exchange with the bus state it reports.

namespace tarvo::access {

namespace {

using ConnectionStateResponse = knx::ChannelIdValidator<knx::ConnectionStateResponseFrame>;

} // namespace

void KnxNetIpConnector::startKeepAliveTimer()
{
    _keepAliveTimer.stop();
    _keepAliveTimer.setStartInterval(_timeouts.keepAliveTick);
    _keepAliveTimer.setPeriodicInterval(_timeouts.keepAliveTick);
    connector::startTimer(_keepAliveTimer,
                          Poco::TimerCallback<KnxNetIpConnector>(*this, &KnxNetIpConnector::onKeepAliveTimer));
    const Poco::Clock::ClockVal current = now();
    _lastReceive.store(current - _timeouts.idleReceive * 1000);
    _lastKeepAlive.store(current - _timeouts.keepAliveInterval * 1000);
}

void KnxNetIpConnector::stopKeepAliveTimer()
{
    _keepAliveTimer.restart(0);
}

void KnxNetIpConnector::onKeepAliveTimer(Poco::Timer& timer)
{
    if (!_connected.load())
    {
        timer.restart(0);
        return;
    }
    if (!getTransportLayer())
    {
        poco_error(connectorLogger(), "onKeepAliveTimer but transportLayer_ null -> ignore");
        return;
    }
    const Poco::Clock::ClockVal current = now();
    const bool intervalDue = current - _lastKeepAlive.load() >= _timeouts.keepAliveInterval * 1000;
    const bool idle = current - _lastReceive.load() >= _timeouts.idleReceive * 1000;
    if (!intervalDue && (isTcp() || !idle))
        return;
    doKeepAlive();
}

void KnxNetIpConnector::doKeepAlive()
{
    // A tick that waited while the channel ended has nothing to keep alive.
    if (!_connected.load())
        return;
    try
    {
        ConnectionStateResponse response(_channelId.load());
        // A channel that an exchange before ended: that caller raises the end.
        if (!processConnectionstate(response))
            return;
        const std::uint8_t status = response.getBody().getStatusCode();
        validateStatusCode(status);
        sendKnxBusStateSignal(status);
        _lastKeepAlive.store(now());
    }
    catch (const Poco::Exception& e)
    {
        // A keep-alive that waited for the control semaphore while another caller disconnected
        // fails on the closed socket: that caller raises the end.
        if (!_connected.load())
            return;
        poco_error(connectorLogger(), fmt::format("Error doKeepAlive {} (channel id {})", e.displayText(), _channelId.load()));
        tryDisconnectLogical();
    }
}

void KnxNetIpConnector::sendKnxBusStateSignal(std::uint8_t status)
{
    if (status == KnxNetIpStatus::NoError)
        routeEvent(EventBusConnected);
    else if (status == KnxNetIpStatus::KnxConnectionError)
        routeEvent(EventBusDisconnected);
}
} // namespace tarvo::access
