#include "kernel/tl/TransportLayerConnection.h"

#include "connector/PoolTimer.h"
#include "kernel/core/ProtocolLayerOwner.h"
#include "kernel/core/ProtocolPacket.h"

#include <Poco/Exception.h>

namespace tarvo::kernel::tl {

namespace {

constexpr std::uint8_t kSequenceModulo = 16;

std::uint8_t next(std::uint8_t number)
{
    return static_cast<std::uint8_t>((number + 1) % kSequenceModulo);
}

} // namespace

TransportLayerConnection::TransportLayerConnection(unsigned int address, ProtocolLayerOwner* stack, TransportLayerTimeouts timeouts)
    : _connectionAddress(address),
      _stack(stack),
      _connectionTimer(timeouts.connection),
      _acknowledgeTimer(timeouts.acknowledge)
{
}

TransportLayerConnection::~TransportLayerConnection()
{
    _acknowledgeTimer.stop();
    _connectionTimer.stop();
}

void TransportLayerConnection::setState(int state)
{
    _state = state;
}

int TransportLayerConnection::getState() const
{
    return _state;
}

bool TransportLayerConnection::isClosed() const
{
    return _state == Closed;
}

void TransportLayerConnection::resetSequenceNumberTx()
{
    _sequenceNumberTx = 0;
}

void TransportLayerConnection::incrementSequenceNumberTx()
{
    _sequenceNumberTx = next(_sequenceNumberTx);
}

void TransportLayerConnection::setSequenceNumberTx(std::uint8_t number)
{
    _sequenceNumberTx = static_cast<std::uint8_t>(number % kSequenceModulo);
}

std::uint8_t TransportLayerConnection::getSequenceNumberTx() const
{
    return _sequenceNumberTx;
}

void TransportLayerConnection::resetSequenceNumberRx()
{
    _sequenceNumberRx = 0;
}

void TransportLayerConnection::incrementSequenceNumberRx()
{
    _sequenceNumberRx = next(_sequenceNumberRx);
}

void TransportLayerConnection::setSequenceNumberRx(std::uint8_t number)
{
    _sequenceNumberRx = static_cast<std::uint8_t>(number % kSequenceModulo);
}

std::uint8_t TransportLayerConnection::getSequenceNumberRx() const
{
    return _sequenceNumberRx;
}

void TransportLayerConnection::resetRepeatCount()
{
    _repeatCount = 0;
}

void TransportLayerConnection::incrementRepeatCount()
{
    ++_repeatCount;
}

void TransportLayerConnection::setRepeatCount(std::uint8_t count)
{
    _repeatCount = count;
}

std::uint8_t TransportLayerConnection::getRepeatCount() const
{
    return _repeatCount;
}

void TransportLayerConnection::setConnectionAddress(unsigned int address)
{
    _connectionAddress = address;
}

unsigned int TransportLayerConnection::getConnectionAddress() const
{
    return _connectionAddress;
}

void TransportLayerConnection::setEverSeenSignOfLife(bool seen)
{
    _everSeenSignOfLife = seen;
}

bool TransportLayerConnection::getEverSeenSignOfLife() const
{
    return _everSeenSignOfLife;
}

void TransportLayerConnection::setDataRequest(std::shared_ptr<ProtocolPacket> request)
{
    _dataRequest = std::move(request);
}

std::shared_ptr<ProtocolPacket> TransportLayerConnection::getDataRequest() const
{
    return _dataRequest;
}

void TransportLayerConnection::setProtocolStack(ProtocolLayerOwner* stack)
{
    _stack = stack;
}

ProtocolLayerOwner& TransportLayerConnection::getProtocolStack() const
{
    if (!_stack)
        throw Poco::NullPointerException("protocolStack_");
    return *_stack;
}

// Timers

void TransportLayerConnection::startConnectionTimer()
{
    stopConnectionTimer();
    connector::startTimer(_connectionTimer, [this] { onConnectionTimer(); });
}

void TransportLayerConnection::stopConnectionTimer()
{
    _connectionTimer.stop();
}

void TransportLayerConnection::restartConnectionTimer()
{
    stopConnectionTimer();
    startConnectionTimer();
}

void TransportLayerConnection::startAcknowledgeTimer()
{
    stopAcknowledgeTimer();
    connector::startTimer(_acknowledgeTimer, [this] { onAcknowledgeTimer(); });
}

void TransportLayerConnection::stopAcknowledgeTimer()
{
    _acknowledgeTimer.stop();
}

void TransportLayerConnection::onConnectionTimer()
{
    postTimerEvent(getProtocolStack(), _connectionAddress, ConnectionTimeout);
}

void TransportLayerConnection::onAcknowledgeTimer()
{
    postTimerEvent(getProtocolStack(), _connectionAddress, AcknowledgeTimeout);
}

void TransportLayerConnection::postTimerEvent(ProtocolLayerOwner& stack, unsigned int address, std::uint8_t kind)
{
    auto event = std::make_shared<ProtocolPacket>(ProtocolPacket::TimerEvent, address,
                                                  static_cast<int>(ProtocolPacket::Transmit));
    event->setBuffer({kind});
    stack.addToQueue(std::move(event));
}

} // namespace tarvo::kernel::tl
