/*
 * Checks that a packet keeps its own copy of the frame, reports KNXnet/IP as its protocol
 * property, and has an empty buffer when default-built.
 */
#include "access/ip/details/KnxNetIpPacket.h"
#include "connector/Packet.h"

#include <gtest/gtest.h>

#include <vector>

using tarvo::access::KnxNetIpPacket;

TEST(KnxNetIpPacket, OwnsACopyAndNamesItsProtocol)
{
    std::vector<std::uint8_t> frame{0x06, 0x10, 0x04, 0x20, 0x00, 0x06};
    KnxNetIpPacket packet(frame);
    frame[0] = 0xFF;
    EXPECT_EQ(packet.getBuffer()[0], 0x06);
    EXPECT_EQ(packet.getPropertyCollection().getProperty(tarvo::connector::Packet::Protocol).toString(), "KNXnet/IP");
    EXPECT_TRUE(KnxNetIpPacket().getBuffer().empty());
}
