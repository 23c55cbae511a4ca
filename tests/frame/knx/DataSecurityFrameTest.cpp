/*
 * Checks a secure APDU container laid out as two APCI octets, one security control octet, six
 * sequence number octets, data from octet 9 and a four-octet authentication code at the very end.
 * The code has no fixed place, so a change of the data length has to carry it along. The tests
 * drive this on owned octets, on octets borrowed from a caller and on containers too short for
 * head and code. The rest covers the bit fields of the control octet and the round trip through a
 * property collection.
 */
#include "frame/FrameException.h"
#include "frame/knx/SCF.h"
#include "frame/knx/SecureApdu.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Four distinct octets, so a code shifted by one place or written in the wrong order fails the
// comparison.
const Bytes Mac{0xA1, 0xA2, 0xA3, 0xA4};

/// A default container with the authentication code A1 A2 A3 A4.
SecureApdu withMac()
{
    SecureApdu apdu;
    apdu.setMessageAuthenticationCode(Mac);
    return apdu;
}

} // namespace

TEST(DataSecurityFrameTest, DataMovesTheAuthenticationCode)
{
    SecureApdu apdu = withMac();
    // Thirteen octets are the least a full container has: 9 of head, none of data, 4 of code.
    EXPECT_EQ(apdu.getVector(), (Bytes{0x03, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4}));
    EXPECT_EQ(apdu.getAPCI(), 0x3F1);
    EXPECT_EQ(apdu.getData().getSize(), 0u);

    struct Step
    {
        Bytes data;
        Bytes frame; // octets 9 onward
    };
    // The steps run on one container, each starting from the result of the one before: 13 octets
    // grow to 18, shrink to 15, stay at 15 and return to 13.
    const std::vector<Step> steps = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0xA1, 0xA2, 0xA3, 0xA4}}, // grows past the capacity
        {{7, 8}, {7, 8, 0xA1, 0xA2, 0xA3, 0xA4}},                 // shrinks
        {{9, 9}, {9, 9, 0xA1, 0xA2, 0xA3, 0xA4}},                 // same length
        {{}, {0xA1, 0xA2, 0xA3, 0xA4}},                           // no data
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(::testing::PrintToString(step.data));
        apdu.setData(Buffer(step.data));
        EXPECT_EQ(apdu.getSize(), 13 + step.data.size());
        EXPECT_EQ(apdu.getVector(9), step.frame);
        EXPECT_EQ(apdu.getData().getVector(), step.data);
        EXPECT_EQ(apdu.getMessageAuthenticationCode(), Mac);
    }

    // the code written behind five octets of data leaves the data alone
    apdu.setData(Buffer(Bytes{1, 2, 3, 4, 5}));
    // Only the first four of the five octets are taken. An empty code changes nothing, and one of
    // three octets throws with the old code still in place.
    apdu.setMessageAuthenticationCode({0xB1, 0xB2, 0xB3, 0xB4, 0xB5});
    EXPECT_EQ(apdu.getVector(9), (Bytes{1, 2, 3, 4, 5, 0xB1, 0xB2, 0xB3, 0xB4}));
    apdu.setMessageAuthenticationCode({});
    EXPECT_EQ(apdu.getMessageAuthenticationCode(), (Bytes{0xB1, 0xB2, 0xB3, 0xB4}));
    EXPECT_THROW(apdu.setMessageAuthenticationCode({1, 2, 3}), BufferTooSmallException);
    EXPECT_EQ(apdu.getMessageAuthenticationCode(), (Bytes{0xB1, 0xB2, 0xB3, 0xB4}));

    // data taken from the container itself
    apdu.setData(apdu.getData());
    EXPECT_EQ(apdu.getVector(9), (Bytes{1, 2, 3, 4, 5, 0xB1, 0xB2, 0xB3, 0xB4}));
}

TEST(DataSecurityFrameTest, DataOnCallerOctets)
{
    Bytes caller{0x03, 0xF1, 0, 0, 0, 0, 0, 0, 1, 0xEE, 0xEE, 0xC1, 0xC2, 0xC3, 0xC4};
    const Bytes original = caller;
    SecureApdu view(caller.data(), caller.size(), Buffer::Reference);
    // The borrowed 15 octets hold two of data. One octet fewer pulls the code C1 to C4 forward by
    // one, giving 14.
    view.setData(Buffer(Bytes{0x55}));
    EXPECT_EQ(view.getVector(9), (Bytes{0x55, 0xC1, 0xC2, 0xC3, 0xC4}));
    EXPECT_EQ(view.getSize(), 14u);
    view.setData(Buffer(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(view.getVector(9), (Bytes{1, 2, 3, 4, 0xC1, 0xC2, 0xC3, 0xC4}));
    EXPECT_EQ(caller.size(), original.size()); // growing took a copy; the caller's vector keeps its size
}

TEST(DataSecurityFrameTest, ShortContainerHasNoDataAndNoCode)
{
    // Twelve octets are one short of head and code, 9 + 4.
    Bytes twelve(12, 0);
    EXPECT_THROW(SecureApdu(twelve.data(), twelve.size(), Buffer::Copy), BufferTooSmallException);
    Bytes thirteen(13, 0);
    EXPECT_EQ(SecureApdu(thirteen.data(), thirteen.size(), Buffer::Copy).getData().getSize(), 0u);

    // sized by hand below head and code: no wrap-around
    SecureApdu sized(10, 32);
    EXPECT_EQ(sized.getAPCI(), 0x3F1);
    // Size 10 minus the 13 of head and code would be a huge unsigned number, so the data length
    // has to come out as 0.
    EXPECT_EQ(sized.getData().getSize(), 0u);
    // Four octets counted back from 10 would start at octet 6, inside the sequence number, so
    // reading and writing the code both throw.
    EXPECT_THROW(sized.getMessageAuthenticationCode(), OutOfBoundsException);
    EXPECT_THROW(sized.setMessageAuthenticationCode(Mac), OutOfBoundsException);
    PropertyCollection c;
    sized.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("data").extract<Bytes>(), Bytes{});
    EXPECT_EQ(c.getProperty("message_authentication_code").toString(), "---");

    // writing data first fills it up with zeros to head and code; the octets it held stay
    sized.set(9, 0x77);
    // Filling up to 13 makes octets 9 to 12 read 77 00 00 00. They now count as the code and move
    // behind the data 5, 6.
    sized.setData(Buffer(Bytes{5, 6}));
    EXPECT_EQ(sized.getVector(), (Bytes{0x03, 0xF1, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0x77, 0, 0, 0}));
}

TEST(DataSecurityFrameTest, SecurityControlField)
{
    SecureApdu apdu;
    apdu.set(2, 0x90);
    // Only the low three bits are replaced: 0x90 keeps its upper five bits and becomes 0x97.
    apdu.setSCF(0xFF);
    EXPECT_EQ(apdu.get(2), 0x97);
    EXPECT_EQ(apdu.getSCF(), 7);
    // Reads the container's own octet without a copy. 0x97 splits into 1, 001, 0 and 111, from
    // tool access down to the service.
    const SCF field(apdu.getPointerAt(2), 1, Buffer::Reference);
    EXPECT_EQ(field.getToolAccess(), 1);
    EXPECT_EQ(field.getSecurityAlgorithmIdentifier(), 1);
    EXPECT_EQ(field.getSystemBroadcastFlag(), 0);
    EXPECT_EQ(field.getSecurityApplicationLayerService(), 7);

    SCF scf;
    // Three-bit fields drop what does not fit: 9 becomes 1 and 10 becomes 2, together 0x12.
    scf.setSecurityAlgorithmIdentifier(9);
    EXPECT_EQ(scf.getSecurityAlgorithmIdentifier(), 1);
    scf.setSecurityApplicationLayerService(10);
    EXPECT_EQ(scf.getSecurityApplicationLayerService(), 2);
    EXPECT_EQ(scf.get(0), 0x12);

    // The first six of eight octets are used; five are refused and leave the stored number
    // unchanged.
    apdu.setSeqNr(Buffer(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(apdu.getSeqNr().getVector(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(apdu.setSeqNr(Buffer(Bytes{1, 2, 3, 4, 5})), BufferTooSmallException);
    EXPECT_EQ(apdu.getSeqNr().getVector(), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(DataSecurityFrameTest, CollectionRebuildsAllButTpciAndUpperScfBits)
{
    Bytes octets{0xFF, 0xF1, 0x12, 1, 2, 3, 4, 5, 6, 0xD0, 0xD1, 0xD2, 0xA1, 0xA2, 0xA3, 0xA4};
    const SecureApdu received(octets.data(), octets.size(), Buffer::Copy);
    PropertyCollection c;
    received.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("scf").extract<std::uint8_t>(), 2);
    const SecureApdu rebuilt(c);
    // The collection carries neither the upper six bits of octet 0 nor the upper five of the
    // control octet, so 0xFF comes back as 0x03 and 0x12 as 0x02.
    Bytes expected = octets;
    expected[0] = 0x03;
    expected[2] = 0x02;
    EXPECT_EQ(rebuilt.getVector(), expected);

    PropertyCollection s;
    // The static form stores the control octet whole, 0x1F, where the member form above gave only
    // the low three bits.
    SecureApdu::toPropertyCollection(s, 0x1F, Buffer(Bytes{1, 2, 3, 4, 5, 6}), Buffer(Bytes{0x10, 0x20}), Mac);
    EXPECT_EQ(s.getProperty("scf").extract<std::uint8_t>(), 0x1F);
    EXPECT_EQ(s.getProperty("data").extract<Bytes>(), (Bytes{0x10, 0x20}));
    EXPECT_EQ(s.getProperty("message_authentication_code").extract<Bytes>(), Mac);
    EXPECT_FALSE(s.hasPropertyKey("apci"));
}
