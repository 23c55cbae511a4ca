/*
 * Holds what a packet gathers on its way through the layers and lets its sender block until the
 * work is over. The error code alone decides between good and bad; message and owner are only
 * detail. The result must be written before setEvent(), because the waiter reads the code as soon
 * as it wakes. Giving up is a separate atomic flag that neither wakes the waiter nor sets an
 * error.
 */
#include "kernel/core/ProtocolPacket.h"

#include "access/core/KnxPacket.h"
#include "kernel/core/ProtocolLayer.h"

#include <Poco/Exception.h>

namespace tarvo::kernel {

ProtocolPacket::ProtocolPacket() = default;

// Type and direction keep their defaults, a telegram being transmitted, so a received packet built
// this way still needs setDirection().
ProtocolPacket::ProtocolPacket(std::shared_ptr<access::KnxPacket> knxPacket)
    : _knxPacket(std::move(knxPacket))
{
}

ProtocolPacket::ProtocolPacket(int type, unsigned int connectionNumber, int direction)
    : _type(type),
      _connectionNumber(connectionNumber),
      _direction(direction)
{
}

ProtocolPacket::~ProtocolPacket() = default;

int ProtocolPacket::getType() const
{
    return _type;
}

unsigned int ProtocolPacket::getConnectionNumber() const
{
    return _connectionNumber;
}

void ProtocolPacket::setConnectionNumber(unsigned int connectionNumber)
{
    _connectionNumber = connectionNumber;
}

int ProtocolPacket::getDirection() const
{
    return _direction;
}

void ProtocolPacket::setDirection(int direction)
{
    _direction = direction;
}

void ProtocolPacket::setError(unsigned int code, std::string message, const ProtocolLayer& owner)
{
    setError(code, std::move(message), owner.getName());
}

void ProtocolPacket::setError(unsigned int code, const ProtocolLayer& owner)
{
    setError(code, std::string(), owner.getName());
}

// The three fields are replaced together. A code of 0 would make the packet good again even with a
// message, so callers must pass a non-zero code for a failure.
void ProtocolPacket::setError(unsigned int code, std::string message, std::string owner)
{
    _errorCode = code;
    _errorMessage = std::move(message);
    _errorOwner = std::move(owner);
}

unsigned int ProtocolPacket::getErrorCode() const
{
    return _errorCode;
}

const std::string& ProtocolPacket::getErrorMessage() const
{
    return _errorMessage;
}

std::string ProtocolPacket::getErrorOwner() const
{
    return _errorOwner;
}

bool ProtocolPacket::isGood() const
{
    return _errorCode == 0;
}

bool ProtocolPacket::isBad() const
{
    return _errorCode != 0;
}

std::shared_ptr<access::KnxPacket> ProtocolPacket::getKnxPacket() const
{
    if (!_knxPacket)
        throw Poco::NullPointerException("knxPacket_");
    return _knxPacket;
}

void ProtocolPacket::setKnxPacket(std::shared_ptr<access::KnxPacket> knxPacket)
{
    _knxPacket = std::move(knxPacket);
}

std::vector<std::uint8_t>& ProtocolPacket::getTelegramBuffer()
{
    return getKnxPacket()->getBuffer();
}

const std::vector<std::uint8_t>& ProtocolPacket::getTelegramBuffer() const
{
    if (!_knxPacket)
        throw Poco::NullPointerException("knxPacket_");
    // Constness does not reach through the shared pointer, so the cast is needed to call
    // getBuffer() on a const packet.
    return static_cast<const access::KnxPacket&>(*_knxPacket).getBuffer();
}

unsigned int ProtocolPacket::waitEvent()
{
    // The event resets itself when a wait succeeds: one setEvent() releases one waiter, and a set
    // that comes before the wait is not lost. A second wait blocks until the event is set again.
    _done.wait();
    return _errorCode;
}

bool ProtocolPacket::tryWaitEvent(long milliseconds)
{
    // After false the packet may still be in work, so its error code is not yet a result.
    return _done.tryWait(milliseconds);
}

void ProtocolPacket::setEvent()
{
    _done.set();
}

void ProtocolPacket::abandon()
{
    _abandoned = true;
}

bool ProtocolPacket::isAbandoned() const
{
    return _abandoned;
}

std::shared_ptr<ProtocolPacket> ProtocolPacket::convert(const std::shared_ptr<connector::Packet>& packet, bool raise)
{
    // The cast gives null for a null packet as well as for one of another type, so both cases
    // raise when asked to.
    auto converted = std::dynamic_pointer_cast<ProtocolPacket>(packet);
    if (!converted && raise)
        raiseException("Packet conversion failed");
    return converted;
}

} // namespace tarvo::kernel
