/*
 * Tests two static helpers for KNXnet/IP datagrams: one accepts or rejects a datagram by its
 * header, the other prints it as hex text with key octets masked. Both tests are tables of whole
 * datagrams, and the name of a row is printed when it fails.
 */
#include "access/ip/details/KnxNetIpDatagram.h"

#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

using tarvo::access::KnxNetIpDatagram;
using tarvo::test::Bytes;
using tarvo::test::hex;

TEST(KnxNetIpDatagram, CheckTable)
{
    const std::vector<std::uint8_t> versions{0x10};
    struct Case
    {
        const char* name;
        Bytes datagram;
        bool valid;
    };
    // The valid row has 10 octets and says 00 0A in its total length; the next rows alter one
    // header field each, so every rejection has a single cause.
    const Case cases[] = {
        {"one frame", hex("06 10 04 21 00 0A 04 01 00 00"), true},
        {"version 0x20", hex("06 20 04 21 00 0A 04 01 00 00"), false},
        {"total length one over the size", hex("06 10 04 21 00 0B 04 01 00 00"), false},
        {"total length one under the size", hex("06 10 04 21 00 09 04 01 00 00"), false},
        {"header length 5", hex("05 10 04 21 00 0A 04 01 00 00"), false},
        {"header length 8", hex("08 10 04 21 00 0A 04 01 00 00"), false},
        {"empty", Bytes(), false},
        {"5 octets", hex("06 10 04 21 00"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnxNetIpDatagram::check(c.datagram, versions), c.valid) << c.name;
    // Version 0x20 passes once it is in the list, and a bare header of six octets is enough when
    // its total length says 00 06.
    EXPECT_TRUE(KnxNetIpDatagram::check(hex("06 20 04 21 00 06"), {0x10, 0x20}));
}

TEST(KnxNetIpDatagram, DumpHidesTheKeysOfACarriedTelegram)
{
    struct Case
    {
        const char* name;
        Bytes datagram;
        const char* dump;
    };
    // Just the last four octets, the key, turn into **; the level or zero octet before them stays.
    // The carried telegram begins at octet 10 behind a connection header, but at octet 6 in a
    // routing indication, so the position of the key depends on the service type.
    const Case cases[] = {
        {"key write in a tunnelling request",
         hex("06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 12 34 56 78"),
         "06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"authorize request in a device configuration request",
         hex("06 10 03 10 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D1 00 12 34 56 78"),
         "06 10 03 10 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D1 00 ** ** ** **"},
        {"key write in a routing indication", hex("06 10 05 30 00 16 29 00 B0 60 11 01 11 05 06 43 D3 01 12 34 56 78"),
         "06 10 05 30 00 16 29 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"an acknowledgement", hex("06 10 04 21 00 0A 04 01 00 00"), "06 10 04 21 00 0A 04 01 00 00"},
        {"a request cut in its connection header", hex("06 10 04 20 00 1A 04"), "06 10 04 20 00 1A 04"},
    };
    // dump() needs no valid datagram: the last row has 7 octets while its header claims 0x1A, 26,
    // and is printed as it is.
    for (const Case& c : cases)
        EXPECT_EQ(KnxNetIpDatagram::dump(c.datagram), c.dump) << c.name;
}
