/*
 * Asks the port's link layer directly, without opening it, whether it would take a telegram in. A
 * table covers control flags, destinations, message codes, a cut telegram and additional
 * information, and a second test shows that raw mode lets everything through.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;

// What the link layer lets in.

Bytes withAdditionalInfo(const Bytes& info, std::uint8_t controlField1)
{
    // Octet 1 holds the length, and the inserted octets push control field 1 back. With BE 00 the
    // telegram starts 29 02 BE 00 BC, so a filter that read octet 2 without adding the length
    // would see 0xBE and refuse it.
    Bytes telegram = groupWrite(0x29, controlField1);
    telegram[1] = static_cast<std::uint8_t>(info.size());
    telegram.insert(telegram.begin() + 2, info.begin(), info.end());
    return telegram;
}

TEST(RoutingPortReceiveFilter, LinkLayerRoutesOrdinaryTelegramsForItself)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        bool filterDestination;
        bool route;
    };
    // Against the accepted 0xBC, 0xBE sets bit 0x02, 0xBD sets bit 0x01 and 0xAC clears bit 0x10,
    // and each change alone is enough for a refusal. 0xFF12 is the port's default address, so
    // 0x1106 passes only with the destination filter off.
    const Case cases[] = {
        {"group, 0xBC", groupWrite(0x29, 0xBC), true, true},
        {"group, 0xB0", groupWrite(0x29, 0xB0), true, true},
        {"group, acknowledge request 0xBE", groupWrite(0x29, 0xBE), true, false},
        {"system broadcast 0xAC", groupWrite(0x29, 0xAC), true, false},
        {"confirm flag 0xBD", groupWrite(0x29, 0xBD), true, false},
        {"individual, to the port", cemi(0x29, 0xB0, 0x60, 0x1105, 0xFF12, {0x00, 0x81}), true, true},
        {"individual, to another", cemi(0x29, 0xB0, 0x60, 0x1105, 0x1106, {0x00, 0x81}), true, false},
        {"individual, to another, filter off", cemi(0x29, 0xB0, 0x60, 0x1105, 0x1106, {0x00, 0x81}), false, true},
        {"broadcast", cemi(0x29, 0xB0, 0xE0, 0x1105, 0x0000, {0x00, 0x81}), true, true},
        {"L_Data.req", groupWrite(0x11, 0xBC), true, false},
        {"cut", hex("29 00 BC E0 11"), true, false},
        {"additional information, control field 1 behind it 0xBC", withAdditionalInfo(hex("BE 00"), 0xBC), true,
         true},
        {"additional information, control field 1 behind it 0xBE", withAdditionalInfo(hex("10 00"), 0xBE), true,
         false},
    };
    for (const Case& c : cases)
    {
        RoutingPort port;
        port.setFilterDestination(c.filterDestination);
        EXPECT_EQ(c.route, port.shouldRoute(std::make_shared<KnxPacket>(c.telegram))) << c.name;
    }
}

TEST(RoutingPortReceiveFilter, RawModeRoutesEverything)
{
    RoutingPort port;
    port.setLayer(4);
    // Includes a telegram of two octets, too short to hold a control field.
    for (const Bytes& telegram : {groupWrite(0x29, 0xBE), groupWrite(0x29, 0xAC), hex("29 00")})
        EXPECT_TRUE(port.shouldRoute(std::make_shared<KnxPacket>(telegram))) << hexText(telegram);
    EXPECT_THROW(port.setLayer(2), access::UnsupportedLayerException) << "busmonitor";
}

} // namespace
} // namespace tarvo::test::routing
