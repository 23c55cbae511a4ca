#pragma once

#include "connector/Packet.h"

#include <Poco/Event.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {
class KnxPacket;
}

namespace tarvo::kernel {

class ProtocolLayer;

/// What travels through the layers of a protocol stack: one telegram (a KNX packet) or one
/// timer event (its payload in the packet's own bytes), with its direction, the transport
/// connection it concerns, the error a layer set on it, and the completion event on which
/// the thread that queued it waits. Fields are written only by the stack's event worker
/// until it sets the completion event; the waiter reads them afterwards.
class ProtocolPacket : public connector::Packet
{
public:
    enum Type : int
    {
        Telegram = 0,
        TimerEvent = 1
    };

    enum Direction : int
    {
        Receive = 0,
        Transmit = 1
    };

    /// A telegram travelling towards the bus, without its KNX packet yet.
    ProtocolPacket();
    explicit ProtocolPacket(std::shared_ptr<access::KnxPacket> knxPacket);
    ProtocolPacket(int type, unsigned int connectionNumber, int direction);
    ~ProtocolPacket() override;

    int getType() const;
    unsigned int getConnectionNumber() const;
    void setConnectionNumber(unsigned int connectionNumber);
    int getDirection() const;
    void setDirection(int direction);

    /// Overwrites an earlier error; the owner is the layer's name.
    void setError(unsigned int code, std::string message, const ProtocolLayer& owner);
    /// The same with an empty message.
    void setError(unsigned int code, const ProtocolLayer& owner);
    /// For errors that no layer owns (the stack itself releasing a packet it never ran).
    void setError(unsigned int code, std::string message, std::string owner);
    unsigned int getErrorCode() const;
    const std::string& getErrorMessage() const;
    std::string getErrorOwner() const;
    bool isGood() const;
    bool isBad() const;

    /// Poco::NullPointerException "knxPacket_" when there is none (timer events).
    std::shared_ptr<access::KnxPacket> getKnxPacket() const;
    void setKnxPacket(std::shared_ptr<access::KnxPacket> knxPacket);
    std::vector<std::uint8_t>& getTelegramBuffer();
    const std::vector<std::uint8_t>& getTelegramBuffer() const;

    /// Blocks until setEvent(), then returns the error code.
    unsigned int waitEvent();
    /// Waits up to `milliseconds` for setEvent(); true (the event consumed) when it came.
    bool tryWaitEvent(long milliseconds);
    void setEvent();

    /// Marks the telegram as given up by its sender: the stack does not run it any more, and a
    /// pass that runs it gives up its waits (ProtocolStack::abandon). From any thread.
    void abandon();
    bool isAbandoned() const;

    /// The packet as a ProtocolPacket sharing ownership, or null; with `raise` a null result
    /// raises "Packet conversion failed".
    static std::shared_ptr<ProtocolPacket> convert(const std::shared_ptr<connector::Packet>& packet, bool raise);

private:
    int _type = Telegram;
    unsigned int _connectionNumber = 0;
    int _direction = Transmit;
    unsigned int _errorCode = 0;
    std::string _errorMessage;
    std::string _errorOwner;
    std::shared_ptr<access::KnxPacket> _knxPacket;
    Poco::Event _done{true};
    std::atomic<bool> _abandoned{false};
};

} // namespace tarvo::kernel
