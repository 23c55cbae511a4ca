/*
 * Checks the KNX value types for IPv4 addresses and six-byte values, then the formatters that
 * carry such values on the wire. The first tests build a value from text, numbers or raw bytes and
 * compare its other forms. The later ones register four formatters with one composite, read a
 * buffer through it and write the same bytes back. The last test covers a text field of fixed
 * width, where reading and writing treat the final byte differently.
 */
#include "knx/Formatter.h"
#include "knx/IpAddress.h"
#include "knx/IpAddressFormatter.h"
#include "knx/MacAddressFormatter.h"
#include "knx/RfDomainAddressFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/SixByteArray.h"
#include "knx/StringFormatter.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<std::uint8_t>;

TEST(KnxIpAddress, TextAndNumbers)
{
    const IpAddress a("192.168.1.1");
    EXPECT_EQ(a.toString(), "192.168.1.1");
    EXPECT_EQ(a.toUInt(), 0xC0A80101u);
    EXPECT_EQ(IpAddress(0xC0A80101u), a);
    EXPECT_EQ(IpAddress(192, 168, 1, 1), a);
    EXPECT_EQ(a.toVector(), (Bytes{192, 168, 1, 1}));
    EXPECT_LT(IpAddress(10, 0, 0, 255), IpAddress(10, 0, 1, 0));

    // A wrong number of parts gives the default address without an exception, while an empty part
    // throws. Numbers outside an octet keep their low eight bits: 300 - 256 = 44, and -1 becomes
    // 255.
    EXPECT_EQ(IpAddress("1.2.3"), IpAddress());
    EXPECT_EQ(IpAddress("1.2.3.4.5"), IpAddress());
    EXPECT_EQ(IpAddress("1.2.3.300"), IpAddress(1, 2, 3, 44));
    EXPECT_EQ(IpAddress("1.2.3.-1"), IpAddress(1, 2, 3, 255));
    EXPECT_THROW(IpAddress("1.2..4"), Poco::SyntaxException);

    // Multicast covers first octets 224 to 239, so both ends are tested along with the neighbours
    // 223 and 240.
    EXPECT_TRUE(IpAddress("224.0.23.12").isMulticastAddress());
    EXPECT_TRUE(IpAddress("239.255.255.255").isMulticastAddress());
    EXPECT_FALSE(IpAddress("240.0.0.0").isMulticastAddress());
    EXPECT_FALSE(IpAddress("223.255.255.255").isMulticastAddress());

    // The length is a minimum: 16 bytes are accepted and the first four used, 3 are refused. A
    // null pointer fails even with a fitting length.
    const Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(IpAddress(bytes.data(), 16), IpAddress(1, 2, 3, 4));
    EXPECT_THROW(IpAddress(bytes.data(), 3), Poco::RangeException);
    EXPECT_THROW(IpAddress(nullptr, 4), Poco::RangeException);
}

TEST(KnxSixByteArray, ValueAndText)
{
    const SixByteArray s(std::uint64_t{0x0102030405AB});
    EXPECT_EQ(s.toString(":"), "01:02:03:04:05:AB");
    EXPECT_EQ(s.toString(""), "0102030405AB");
    EXPECT_EQ(s.toInteger(), 0x0102030405ABu);
    EXPECT_EQ(s, SixByteArray(1, 2, 3, 4, 5, 0xAB));
    // The seventh byte, 0xFF, lies above bit 47 and is dropped.
    EXPECT_EQ(SixByteArray(std::uint64_t{0xFF0102030405AB}), s);
    EXPECT_EQ(std::vector<std::uint8_t>(s), (Bytes{1, 2, 3, 4, 5, 0xAB}));
    EXPECT_LT(SixByteArray(std::uint64_t{0x00FFFFFFFFFF}), SixByteArray(std::uint64_t{0x010000000000}));
    // The difference is signed, so 1 - 3 gives -2 and does not wrap as the increments and
    // decrements do.
    EXPECT_EQ(SixByteArray(std::uint64_t{1}) - SixByteArray(std::uint64_t{3}), -2);
}

TEST(KnxSixByteArray, ArithmeticWrapsAt48Bits)
{
    SixByteArray a(std::uint64_t{0xFF});
    EXPECT_EQ((++a).toInteger(), 0x100u);
    SixByteArray top(std::uint64_t{0xFFFFFFFFFFFF});
    EXPECT_EQ((++top).toInteger(), 0u);
    SixByteArray zero;
    EXPECT_EQ((--zero).toInteger(), 0xFFFFFFFFFFFFu);
    // 0xFFFFFFFFFFFE + 3 passes 2^48 by one, which leaves 1.
    SixByteArray b(std::uint64_t{0xFFFFFFFFFFFE});
    EXPECT_EQ((b += 3).toInteger(), 1u);
}

TEST(KnxSixByteArray, ExpectsSixBytes)
{
    // Pointer and length accept a longer buffer and take its first six bytes, whereas a vector
    // must hold exactly six.
    const Bytes seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(SixByteArray(seven.data(), seven.size()), SixByteArray(1, 2, 3, 4, 5, 6));
    expectFailure<Poco::RangeException>([&] { SixByteArray{seven}; }, "Expected 6 bytes");
    expectFailure<Poco::RangeException>([] { SixByteArray{Bytes(5, 0)}; }, "Expected 6 bytes");
    expectFailure<Poco::RangeException>([&] { SixByteArray(seven.data(), 5); }, "Expected 6 bytes");
    expectFailure<Poco::RangeException>([] { SixByteArray(nullptr, 6); }, "Expected 6 bytes");
    EXPECT_EQ(SixByteArray(Bytes{6, 5, 4, 3, 2, 1}).toInteger(), 0x060504030201u);
}

TEST(KnxValueFormatters, ReadAndWriteInsideAStructure)
{
    struct Record : Formatter
    {
        Record()
        {
            // The order of registration is the order on the wire: 4 + 6 + 6 + 6 = 22 bytes.
            addFormatter(&ip);
            addFormatter(&mac);
            addFormatter(&serial);
            addFormatter(&domain);
        }
        IpAddressFormatter ip;
        MacAddressFormatter mac;
        SerialNumberFormatter serial;
        RfDomainAddressFormatter domain;
    } r;
    EXPECT_EQ(r.size(), 22u);
    Bytes wire{192, 168, 0, 10, 0, 0x24, 0x6D, 1, 2, 3, 0x00, 0xC5, 0, 0, 0, 7, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(r.read(wire), 22u);
    EXPECT_EQ(r.ip.get(), IpAddress(192, 168, 0, 10));
    EXPECT_EQ(r.mac.get().toString(":"), "00:24:6D:01:02:03");
    EXPECT_EQ(r.serial.getSerialNumber(), SixByteArray(std::uint64_t{0x00C500000007}));
    EXPECT_EQ(r.domain.getRfDomainAddress().toInteger(), 0xAABBCCDDEEFFu);
    Bytes out;
    r.write(out);
    EXPECT_EQ(out, wire);

    r.setDefaults(); // the composite leaves defaults to its owner
    EXPECT_EQ(r.ip.get(), IpAddress(192, 168, 0, 10));
    r.ip.setDefaults();
    r.serial.setDefaults();
    EXPECT_EQ(r.ip.get(), IpAddress());
    EXPECT_EQ(r.serial.get(), SixByteArray());

    // With 21 bytes, the first three fields use 16 and leave five for a field of six.
    expectFailure([&] { r.read(Bytes(21, 0)); }, "Invalid Buffer");
}

TEST(KnxStringFormatter, FixedThirtyByteField)
{
    StringFormatter<30> f;
    Bytes wire(30, 0);
    // The Z after the first zero byte must not reach the text, because reading stops at that zero.
    wire[0] = 'A', wire[1] = 'B', wire[2] = 'C', wire[10] = 'Z';
    EXPECT_EQ(f.read(wire), 30u);
    EXPECT_EQ(f.text, "ABC");
    EXPECT_EQ(f.read(Bytes(30, 'x')), 30u);
    EXPECT_EQ(f.text, std::string(30, 'x'));

    // Writing keeps the last byte for a zero, so 40 characters are cut to 29. Reading has no such
    // limit and returns 30 characters when no zero is present.
    f.text = std::string(40, 'y');
    Bytes out;
    EXPECT_EQ(f.write(out), 30u);
    Bytes expected(29, 'y');
    expected.push_back(0);
    EXPECT_EQ(out, expected);

    f.text = "ABC";
    // The buffer still holds the previous 30 bytes; the write replaces them and does not append.
    f.write(out);
    Bytes abc(30, 0);
    abc[0] = 'A', abc[1] = 'B', abc[2] = 'C';
    EXPECT_EQ(out, abc);
    expectFailure([&] { f.read(Bytes(29, 'x')); }, "Invalid Buffer");
}
