/*
 * Checks that key octets do not reach readable output: decoded property collections show a text
 * mask or zeros in their place, and HexDump::masked shows asterisks. The tests build an APDU
 * around the shared Key, decode it with decodedOver, and compare the fields, the zeroed frame.data
 * and the dump of the same APDU wrapped in a link message. The static toPropertyCollection
 * functions, which get loose values instead of a frame, are held to the same rule.
 * Counter-examples with other properties, media or security control values must stay readable, so
 * masking too much fails as well.
 */
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/FunctionPropertyCommand.h"
#include "frame/knx/FunctionPropertyExtCommand.h"
#include "frame/knx/SecureApdu.h"
#include "support/FrameConformance.h"
#include "support/OctetStrings.h"
#include "utility/HexDump.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::test::concat;
using tarvo::test::decodedOver;
using tarvo::utility::HexDump;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes Key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

/// An L_Data.ind (no additional information) carrying the APDU.
Bytes ldataInd(const Bytes& apdu)
{
    // The length octet leaves out the first APDU octet, which shares its place with the transport
    // control bits: 29 APDU octets give 28, 0x1C. An empty APDU would wrap to 0xFF, so callers
    // pass at least one octet.
    return concat({{0x29, 0x00, 0xAC, 0xE0, 0x11, 0x05, 0x00, 0x00, static_cast<std::uint8_t>(apdu.size() - 1)}, apdu});
}

/// True when the collection holds any four octets of the key in a row, in an octet vector or as hexadecimal text.
bool showsKey(const PropertyCollection& c)
{
    std::vector<std::string> keys;
    c.keys(keys);
    for (const std::string& key : keys)
    {
        const Poco::Dynamic::Var value = c.getProperty(key);
        // Sixteen key octets give 13 windows, starting at 0 to 12. A leak of part of the key is
        // thus found too, while up to three octets in a row go unnoticed.
        for (std::size_t i = 0; i + 4 <= Key.size(); ++i)
        {
            const Bytes part(Key.begin() + static_cast<long>(i), Key.begin() + static_cast<long>(i) + 4);
            if (value.type() == typeid(Bytes))
            {
                // Octet vectors are compared as octets, because their text form need not be the
                // hexadecimal that the branch below looks for.
                const Bytes& bytes = value.extract<Bytes>();
                if (std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end())
                    return true;
            }
            else if (value.toString().find(HexDump::plain(part.data(), part.size())) != std::string::npos)
                return true;
        }
    }
    return false;
}

std::string maskedDump(const Bytes& apdu)
{
    const Bytes telegram = ldataInd(apdu);
    return HexDump::masked(telegram.data(), telegram.size());
}

} // namespace

TEST(KeyMaskingTest, BackboneKey)
{
    const Bytes apdu = concat({{0x03, 0xED, 0, 0xFA, 1, 2, 3, 4, 0xE0, 0x00, 0x17, 0x0C, 0x01}, Key, {}});
    const PropertyCollection c = decodedOver<DomainAddressSerialNumberResponseIp>(apdu);
    EXPECT_EQ(c.getProperty("backbone_key").toString(), "********");
    // Thirteen octets precede the key: two of APCI, six of serial number, four of address and one
    // of version. Zeros replace the key octet for octet, so the frame keeps its length.
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(),
              concat({Bytes(apdu.begin(), apdu.begin() + 13), Bytes(16, 0)}));
    EXPECT_EQ(c.getProperty("routing_security_version").extract<std::uint8_t>(), 1);
    EXPECT_FALSE(showsKey(c));

    PropertyCollection s;
    DomainAddressSerialNumberResponseIp::toPropertyCollection(s, Buffer(Bytes(6, 1)), 0xE000170Cu, 1, Buffer(Key));
    EXPECT_EQ(s.getProperty("backbone_key").toString(), "********");
    EXPECT_FALSE(showsKey(s));

    EXPECT_EQ(maskedDump(apdu), "29 00 AC E0 11 05 00 00 1C 03 ED 00 FA 01 02 03 04 E0 00 17 0C 01 "
                                "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **");
    // the response of another medium carries no key
    const Bytes rf{0x03, 0xED, 0, 0xFA, 1, 2, 3, 4, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // A0 to A5 are also the first six octets of Key, so they would be hidden if the dump matched
    // values instead of the message's form.
    EXPECT_EQ(maskedDump(rf), "29 00 AC E0 11 05 00 00 0D 03 ED 00 FA 01 02 03 04 A0 A1 A2 A3 A4 A5");
}

TEST(KeyMaskingTest, FunctionPropertyCommandsToKeyProperties)
{
    // basic addressing, property 201: two command octets, then the key
    const Bytes basic = concat({{0x02, 0xC7, 0x05, 0xC9, 0x00, 0x02}, Key});
    const PropertyCollection b = decodedOver<FunctionPropertyCommand>(basic);
    EXPECT_EQ(b.getProperty("data").toString(), "********");
    EXPECT_EQ(b.getProperty("property_id").extract<std::uint8_t>(), 0xC9);
    // The data property is masked as a whole, yet the frame keeps the two command octets and
    // zeroes just the 16 behind them.
    EXPECT_EQ(b.getProperty("frame.data").extract<Bytes>(),
              concat({{0x02, 0xC7, 0x05, 0xC9, 0x00, 0x02}, Bytes(16, 0)}));
    EXPECT_FALSE(showsKey(b));
    PropertyCollection bs;
    FunctionPropertyCommand::toPropertyCollection(bs, 5, 0xC9, Buffer(concat({{0x00, 0x02}, Key})));
    EXPECT_EQ(bs.getProperty("data").toString(), "********");

    // FDSK to the security object and the OEM key, in extended addressing
    const Bytes fdsk = concat({{0x01, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02}, Key});
    const Bytes oem = concat({{0x01, 0xD4, 0xC3, 0x88, 0x00, 0x10, 0x33, 0x00, 0x02}, Key});
    for (const Bytes& apdu : {fdsk, oem})
    {
        const PropertyCollection c = decodedOver<FunctionPropertyExtCommand>(apdu);
        EXPECT_EQ(c.getProperty("data").toString(), "********");
        EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(),
                  concat({Bytes(apdu.begin(), apdu.begin() + 9), Bytes(16, 0)}));
        EXPECT_FALSE(showsKey(c));
        EXPECT_EQ(maskedDump(apdu).find("A0"), std::string::npos);
    }
    PropertyCollection es;
    FunctionPropertyExtCommand::toPropertyCollection(es, 0x11, 1, 0xC9, Buffer(concat({{0x00, 0x02}, Key})));
    EXPECT_EQ(es.getProperty("data").toString(), "********");

    // other properties show their data
    const Bytes other = concat({{0x01, 0xD4, 0x00, 0x12, 0x00, 0x10, 0xC9, 0x00, 0x02}, {0xA1}});
    EXPECT_EQ(decodedOver<FunctionPropertyExtCommand>(other).getProperty("data").extract<Bytes>(), (Bytes{0x00, 0x02, 0xA1}));
    PropertyCollection os;
    FunctionPropertyCommand::toPropertyCollection(os, 5, 0x10, Buffer(Bytes{0x00, 0x02, 0xA1}));
    EXPECT_EQ(os.getProperty("data").extract<Bytes>(), (Bytes{0x00, 0x02, 0xA1}));
}

TEST(KeyMaskingTest, AuthenticationOnlySecureApdu)
{
    const Bytes seq{0, 0, 0, 0, 0x12, 0x34};
    const Bytes mac{0xC1, 0xC2, 0xC3, 0xC4};
    const Bytes inner = concat({{0x01, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02}, Key});
    const Bytes clear = concat({{0x03, 0xF1, 0x00}, seq, inner, mac});

    const PropertyCollection c = decodedOver<SecureApdu>(clear);
    EXPECT_EQ(c.getProperty("data").extract<Bytes>(), concat({Bytes(inner.begin(), inner.begin() + 9), Bytes(16, 0)}));
    EXPECT_EQ(c.getProperty("seq_nr").extract<Bytes>(), seq);
    EXPECT_EQ(c.getProperty("message_authentication_code").extract<Bytes>(), mac);
    Bytes zeroed = clear;
    // The key starts at 18: three octets of APCI and security control, six of sequence number,
    // nine of inner header. It ends at 34, where the MAC begins and must stay readable.
    std::fill(zeroed.begin() + 18, zeroed.begin() + 34, 0);
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(), zeroed);
    EXPECT_FALSE(showsKey(c));

    const std::string dump = maskedDump(clear);
    EXPECT_EQ(dump, "29 00 AC E0 11 05 00 00 25 03 F1 00 00 00 00 00 12 34 01 D4 00 11 00 10 C9 00 02 "
                    "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** C1 C2 C3 C4");

    PropertyCollection s;
    SecureApdu::toPropertyCollection(s, 0, Buffer(seq), Buffer(inner), mac);
    EXPECT_EQ(s.getProperty("data").extract<Bytes>(), concat({Bytes(inner.begin(), inner.begin() + 9), Bytes(16, 0)}));
    EXPECT_FALSE(showsKey(s));

    // with authentication and encryption (algorithm 1) the data is ciphertext: nothing to hide
    Bytes ciphered = clear;
    // 0x10 carries algorithm 1 in its upper half. The payload is still the readable inner APDU, so
    // the test shows that this octet decides and not the look of the data.
    ciphered[2] = 0x10;
    EXPECT_EQ(decodedOver<SecureApdu>(ciphered).getProperty("data").extract<Bytes>(), inner);
    EXPECT_EQ(maskedDump(ciphered).find("**"), std::string::npos);
    // as is an S-A_Data whose service is not data
    Bytes sync = clear;
    sync[2] = 0x02;
    EXPECT_EQ(decodedOver<SecureApdu>(sync).getProperty("data").extract<Bytes>(), inner);
}
