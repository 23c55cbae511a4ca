#pragma once

#include <memory>

namespace tarvo::connector {

class Packet;

/// One item of news about a connector: a packet with its direction, or an event number.
class PacketNotification
{
public:
    explicit PacketNotification(unsigned long event);
    PacketNotification(std::shared_ptr<Packet> packet, int direction);

    bool isEventNotification() const;
    std::shared_ptr<Packet> getPacket() const;
    int getDirection() const;
    unsigned long getEvent() const;

private:
    bool isEvent_;
    unsigned long event_;
    int direction_;
    std::shared_ptr<Packet> packet_;
};

} // namespace tarvo::connector
