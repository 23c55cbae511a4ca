/*
 * Carries either a packet or an event number, fixed by the constructor used. isEventNotification()
 * tells which: an event has a null packet and direction 0, which alone also means received; a
 * packet has event 0.
 */
#include "connector/PacketNotification.h"

namespace tarvo::connector {

PacketNotification::PacketNotification(unsigned long event) : isEvent_(true), event_(event), direction_(0)
{
}

PacketNotification::PacketNotification(std::shared_ptr<Packet> packet, int direction)
    : isEvent_(false), event_(0), direction_(direction), packet_(std::move(packet))
{
}

bool PacketNotification::isEventNotification() const
{
    return isEvent_;
}

std::shared_ptr<Packet> PacketNotification::getPacket() const
{
    return packet_;
}

int PacketNotification::getDirection() const
{
    return direction_;
}

unsigned long PacketNotification::getEvent() const
{
    return event_;
}

} // namespace tarvo::connector
