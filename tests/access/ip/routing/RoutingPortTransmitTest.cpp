/*
 * Checks what a RoutingPort does with outgoing telegrams: the service type chosen for the frame,
 * the rewriting to L_Data.ind, and a send that fails because the port is not open. The first two
 * tests run tables of raw cEMI octets through one port method and compare the result as hex text.
 * The last one sends again from inside the log channel, while the first send is still reporting
 * its error, to show that the port does not block itself.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;

// Which service type carries a telegram.

/// An APDU of a 10-bit APCI from its TPCI octet.
Bytes apdu10(std::uint16_t apci, const Bytes& rest)
{
    // Gives the APCI in two octets, high bits first, with the TPCI bits left at 0: 0x3EE becomes
    // 03 EE.
    Bytes bytes{static_cast<std::uint8_t>(apci >> 8), static_cast<std::uint8_t>(apci & 0xFF)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes systemNetworkParameterRead(std::uint16_t objectType, std::uint16_t pid, const Bytes& testInfo)
{
    // Object type in 16 bits, then the PID in 12 bits and four zero bits. PID 12 is written as 00
    // C0.
    Bytes rest{static_cast<std::uint8_t>(objectType >> 8), static_cast<std::uint8_t>(objectType & 0xFF),
               static_cast<std::uint8_t>(pid >> 4), static_cast<std::uint8_t>((pid & 0x0F) << 4)};
    rest.insert(rest.end(), testInfo.begin(), testInfo.end());
    return cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x1C8, rest));
}

Bytes secured(std::uint8_t scf)
{
    // 13 octets follow the APCI, which makes an APDU of 15 octets and an NPDU length of 14.
    Bytes rest{scf};
    rest.insert(rest.end(), 6 + 2 + 4, 0x00); // sequence number, data, authentication code
    return cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3F1, rest));
}

TEST(RoutingPortWrapping, ServiceTypePerTelegram)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        std::uint16_t serviceType;
    };
    // A system broadcast is recognised either by control field 1 or, for a plain broadcast, by the
    // APDU. The near misses matter most: another test info, object type or PID, or a cut APDU,
    // must fall back to the ordinary indication. Telegrams too short to be inspected are still
    // wrapped as indications and not refused.
    const Case cases[] = {
        {"group telegram", groupWrite(0x11, 0xBC), RoutingIndication},
        {"system broadcast", groupWrite(0x11, 0xAC), RoutingSystemBroadcast},
        {"broadcast without APDU", cemi(0x11, 0xB0, 0xE0, 0, 0, {0x00}), RoutingIndication},
        {"system network parameter read of PID 11, test 01", systemNetworkParameterRead(0, 11, {0x01}),
         RoutingSystemBroadcast},
        {"... test 02", systemNetworkParameterRead(0, 11, {0x02}), RoutingIndication},
        {"... two octets of test info", systemNetworkParameterRead(0, 11, {0x01, 0x00}), RoutingIndication},
        {"... object type 1", systemNetworkParameterRead(1, 11, {0x01}), RoutingIndication},
        {"... PID 12", systemNetworkParameterRead(0, 12, {0x01}), RoutingIndication},
        {"domain address serial number write", cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3EE, Bytes(10, 0x01))),
         RoutingSystemBroadcast},
        {"... cut", cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3EE, Bytes(3, 0x01))), RoutingIndication},
        {"secured, tool access, algorithm 1, system broadcast, S-A_Data", secured(0x98), RoutingSystemBroadcast},
        {"secured, service 2", secured(0x9A), RoutingSystemBroadcast},
        {"secured, bit 2 not looked at", secured(0x9C), RoutingSystemBroadcast},
        {"secured, service 1", secured(0x99), RoutingIndication},
        {"secured, no tool access", secured(0x18), RoutingIndication},
        {"secured, algorithm 0", secured(0x88), RoutingIndication},
        {"secured, not a system broadcast", secured(0x90), RoutingIndication},
        {"local management", hex("FC 00 0B 01 01 10 01"), RoutingIndication},
        {"shorter than a link frame", hex("11 00 BC E0"), RoutingIndication},
        {"empty", {}, RoutingIndication},
    };
    // One port serves all rows, so the choice must depend on the telegram and not on the one
    // wrapped before it.
    RoutingPort port;
    for (const Case& c : cases)
    {
        const auto frame = port.wrapKnxPacket(std::make_shared<KnxPacket>(c.telegram));
        const Bytes& bytes = frame->getBuffer();
        ASSERT_EQ(6 + c.telegram.size(), bytes.size()) << c.name;
        EXPECT_EQ(hexText(ScriptedRouter::frame(c.serviceType, c.telegram)), hexText(bytes)) << c.name;
    }
}

TEST(RoutingPortAdapting, TelegramsGoOutAsLDataInd)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        Bytes adapted;
    };
    // The rows keep destination and payload the same on both sides, so a change to any octet other
    // than message code, control field 1 or source shows up as a failure.
    const Case cases[] = {
        {"L_Data.req from 0 gets the port's address and the repeat flag", groupWrite(0x11, 0x9C, 0x0000),
         groupWrite(0x29, 0xBC, 0xFF12)},
        {"L_Data.req with a source keeps it", groupWrite(0x11, 0x9C, 0x1105), groupWrite(0x29, 0xBC, 0x1105)},
        {"L_Data.ind", groupWrite(0x29, 0x90, 0x0000), groupWrite(0x29, 0xB0, 0xFF12)},
        {"L_Raw.req", groupWrite(0x10, 0x9C, 0x1105), groupWrite(0x29, 0xBC, 0x1105)},
        {"local management unchanged", hex("FC 00 0B 01 01 10 01"), hex("FC 00 0B 01 01 10 01")},
        {"cut telegram unchanged", hex("11 00 BC"), hex("11 00 BC")},
    };
    RoutingPort port;
    for (const Case& c : cases)
    {
        const auto adapted = port.createAdaptedTelegram(std::make_shared<KnxPacket>(c.telegram));
        EXPECT_EQ(hexText(c.adapted), hexText(adapted->getBuffer())) << c.name;
    }
}

TEST(RoutingPortTransmitFailure, ALogChannelThatSendsAgainOnTheErrorRecordIsNotBlocked)
{
    // Held by a pointer so that the port can be given up without being destroyed if the send
    // hangs.
    auto owned = std::make_unique<RoutingPort>();
    RoutingPort& port = *owned;
    const auto telegram = std::make_shared<KnxPacket>(groupWrite());
    std::atomic<int> records{0};
    // A log consumer that answers a failed send with another send on the same port.
    LogCapture log({"knx.access.RoutingPort"}, Poco::Message::PRIO_INFORMATION,
                   new ReactingChannel("Error in txImpl, ", [&] {
                       // Only the first record triggers a second send. That send fails too and
                       // writes its own record, which finds the counter at 1 and ends the chain;
                       // without the counter the sends would nest without end.
                       if (records++ == 0)
                       {
                           // The exception is caught here, so it does not travel through the log
                           // channel into the outer send.
                           EXPECT_THROW(port.send(telegram), access::PortOpenException);
                       }
                   }));
    // The outer send gets five seconds. It would not return if the port held its lock while
    // logging and the nested send had to wait for that lock.
    const bool returned =
        returnsWithin([&] { EXPECT_THROW(port.send(telegram), access::PortOpenException); }, 5000);
    if (!returned)
        static_cast<void>(owned.release()); // the send left behind still holds the port's lock
    ASSERT_TRUE(returned) << "the failed send hangs in the log channel";
    // One record from the outer send and one from the nested send.
    EXPECT_EQ(log.count("Error in txImpl, "), 2u);
    EXPECT_EQ(port.getLastErrorCode(), 0x1002u);
}

} // namespace
} // namespace tarvo::test::routing
