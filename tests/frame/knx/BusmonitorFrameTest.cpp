/*
 * Checks the busmonitor frame, which carries a raw bus telegram behind a message code and optional
 * additional information, and the RF frame that can take the telegram's place. Twisted-pair
 * telegrams are classified by their control octet, read through offsets that depend on the
 * standard or extended layout, and converted to link-layer indications. RF frames are validated by
 * size and header, stripped of their block CRCs and turned into a busmonitor frame, whose decoding
 * supplies the keys for the RF case. Both ways must hide key octets in the decoded output and
 * leave metadata of the caller in place.
 */
#include "frame/FrameException.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/Rf.h"
#include "support/FrameConformance.h"
#include "support/OctetStrings.h"
#include "support/SampleOctets.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

// The same group telegram in both layouts: source 0x1101, destination 0x0001, APDU 0x00 0x80 and
// checksum 0x5A. The standard form packs address type, hop count and length into the single octet
// 0xE1, while the extended form spreads them over 0xE0 and 0x01 and is one octet longer.
const Bytes StandardFrame{0x2B, 0x00, 0xBC, 0x11, 0x01, 0x00, 0x01, 0xE1, 0x00, 0x80, 0x5A};
const Bytes ExtendedFrame{0x2B, 0x00, 0x3C, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80, 0x5A};

// The frame refers to the caller's vector and owns nothing, so the vector must outlive it. The
// non-const reference parameter keeps temporaries out.
Busmonitor over(Bytes& octets)
{
    return Busmonitor(octets.data(), octets.size(), Buffer::Reference);
}

} // namespace

TEST(BusmonitorFrameTest, ClassificationByControlOctet)
{
    enum Kind
    {
        Data,
        Poll,
        Ack,
        Invalid
    };
    struct Case
    {
        std::uint8_t control;
        Kind kind;
        bool extended;
        const char* format;
    };
    // Extended means that bit 7 of the control octet is clear, and it is reported for
    // acknowledgements and invalid frames too. 0x2C differs from the data frame 0x3C only in bit
    // 4, which is enough to make it invalid.
    const std::vector<Case> cases = {
        {0xBC, Data, false, "l_data"},   {0x3C, Data, true, "l_data"},    {0x90, Data, false, "l_data"},
        {0xB0, Data, false, "l_data"},   {0xF0, Poll, false, "l_poll"},   {0xCC, Ack, false, "l_ack"},
        {0x0C, Ack, true, "l_ack"},      {0xC0, Ack, false, "l_ack"},     {0x11, Invalid, true, "l_invalid"},
        {0x2C, Invalid, true, "l_invalid"}, {0xFF, Invalid, false, "l_invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.control));
        Bytes octets{0x2B, 0x00, c.control};
        const Busmonitor b = over(octets);
        // All four predicates are compared for each octet, so exactly one of them may hold.
        EXPECT_EQ(b.isDataFrame(), c.kind == Data);
        EXPECT_EQ(b.isPollFrame(), c.kind == Poll);
        EXPECT_EQ(b.isAckFrame(), c.kind == Ack);
        EXPECT_EQ(b.isInvalidFrame(), c.kind == Invalid);
        EXPECT_EQ(b.isExtendedFrame(), c.extended);
        if (c.kind == Data)
            continue; // a data frame of three octets has no addresses to decode
        const PropertyCollection d = decodedOver<Busmonitor>(octets);
        expectDecoded(d, {"frame_format", vtext(c.format)});
        EXPECT_EQ(d.hasPropertyKey("l_ack_type"), c.kind == Ack);
    }
    // The acknowledgement type is the whole control octet: 0xCC is 204.
    Bytes ack{0x2B, 0x00, 0xCC};
    expectDecoded(decodedOver<Busmonitor>(ack), {"l_ack_type", v8(204)});
}

TEST(BusmonitorFrameTest, ValidityAndLayout)
{
    for (std::uint8_t code : {0x10, 0x2B, 0x2D, 0x2F})
    {
        Bytes octets{code, 0x00, 0xCC};
        EXPECT_TRUE(over(octets).isValid()) << static_cast<int>(code);
    }
    Bytes link{0x29, 0x00, 0xBC};
    EXPECT_FALSE(over(link).isValid());
    Bytes two{0x2B, 0x00};
    EXPECT_FALSE(over(two).isValid());
    Busmonitor fresh;
    // A default frame has room for the code, the information length and one control octet, but its
    // message code is zero and so it is not valid until a code is set.
    EXPECT_EQ(fresh.getVector(), Bytes(3, 0));
    EXPECT_EQ(fresh.getCapacity(), 256u);
    EXPECT_FALSE(fresh.isValid());
    EXPECT_TRUE(Busmonitor(0x2B).isValid());

    // offsets behind the additional information, one octet earlier from the source on in a standard frame
    Bytes standard = concat({{0x2B, 0x03, 0x03, 0x01, 0x85}, Bytes(StandardFrame.begin() + 2, StandardFrame.end())});
    const Busmonitor s = over(standard);
    EXPECT_EQ(s.index(2), 5u);
    EXPECT_EQ(s.index(3), 6u);
    EXPECT_EQ(s.index(4), 6u);
    EXPECT_EQ(s.index(9), 11u);
    EXPECT_EQ(s.getSource(), 0x1101);
    EXPECT_EQ(s.getDestination(), 0x0001);
    EXPECT_EQ(s.getNpdu().getLength(), 0xE1); // the NPCI octet
    EXPECT_EQ(s.getTpdu().get(0), 0x00);
    EXPECT_EQ(s.getControlField1().getPriority(), 3);
    EXPECT_EQ(s.getChecksum(), 0x5A);
    EXPECT_TRUE(s.hasApdu());
    EXPECT_EQ(s.getApduBuffer(true).getVector(), (Bytes{0x00, 0x80}));

    Bytes extended = ExtendedFrame;
    const Busmonitor e = over(extended);
    EXPECT_EQ(e.index(4), 4u);
    EXPECT_EQ(e.getSource(), 0x1101);
    EXPECT_EQ(e.getNpdu().getLength(), 1);
    EXPECT_EQ(e.getControlField2().getHopCount(), 6);

    // the APDU ends before the checksum
    Bytes onlyChecksum(StandardFrame.begin(), StandardFrame.begin() + 9);
    onlyChecksum.back() = 0x5A;
    const Busmonitor c = over(onlyChecksum);
    EXPECT_FALSE(c.hasApdu());
    EXPECT_TRUE(c.getApduBuffer(false).getVector().empty());
    Bytes beforeTpci(StandardFrame.begin(), StandardFrame.begin() + 8);
    EXPECT_THROW(over(beforeTpci).getApduBuffer(false), OutOfBoundsException);
    EXPECT_FALSE(over(beforeTpci).hasApdu());
    EXPECT_EQ(Busmonitor(nullptr, 0, Buffer::Reference).getChecksum(), 0);
}

TEST(BusmonitorFrameTest, TwistedPairDecoding)
{
    PropertyCollection s;
    // Set before decoding, to show that the frame adds its own metadata without clearing what the
    // caller stored.
    s.setPropertyMeta("caller.description", std::string("mine"));
    Bytes standard = StandardFrame;
    over(standard).toPropertyCollection(s);
    // The decoded form splits the shared octet 0xE1 that getNpdu returns whole: bit 7 gives
    // address type 1, bits 6-4 give hop count 6 and the low nibble gives length 1.
    const std::vector<DecodedValue> expected = {
        {"frame.name", vtext("Busmonitor")},
        {"frame.protocol", vtext("knx")},
        {"message_code", v8(0x2B)},
        {"additional_info_length", v8(0)},
        {"frame_format", vtext("l_data")},
        {"control_field_1.frame_type_flag", v8(1)},
        {"control_field_1.repeat_flag", v8(1)},
        {"control_field_1.priority", v8(3)},
        {"control_field_2.destination_address_type", v8(1)},
        {"control_field_2.hop_count", v8(6)},
        {"source", v16(4353)},
        {"destination", v16(1)},
        {"npdu.length", v8(1)},
        {"tpdu.frame.name", vtext("TPDU")},
        {"apdu.frame.name", vtext("GroupValueWriteShort")},
        {"apdu.frame.data", vbytes({0x00, 0x80})},
        {"checksum", v8(90)},
        {"frame.data", vbytes(StandardFrame)},
    };
    for (const DecodedValue& value : expected)
        expectDecoded(s, value);
    EXPECT_EQ(s.getPropertyMeta("caller.description", "").toString(), "mine");

    const PropertyCollection e = decodedOver<Busmonitor>(ExtendedFrame);
    expectDecoded(e, {"control_field_1.frame_type_flag", v8(0)});
    expectDecoded(e, {"control_field_2.hop_count", v8(6)});
    expectDecoded(e, {"control_field_2.extended_frame_format", v8(0)});
    expectDecoded(e, {"npdu.length", v8(1)});
    expectDecoded(e, {"source", v16(4353)});

    // the status and timestamp blocks in front of the raw frame, with their descriptions
    Bytes blocks = concat({{0x2B, 0x07, 0x03, 0x01, 0x85, 0x04, 0x02, 0x01, 0x02},
                           Bytes(StandardFrame.begin() + 2, StandardFrame.end())});
    const PropertyCollection b = decodedOver<Busmonitor>(blocks);
    expectDecoded(b, {"additional_info.0_info.type:description", vtext("Busmonitor Status")});
    expectDecoded(b, {"additional_info.1_info.type:description", vtext("Relative Timestamp")});
    EXPECT_EQ(tarvo::utility::PropertyMeta::getDescription(b, "additional_info.1_info", ""), "2. Info");
    expectDecoded(b, {"source", v16(4353)});

    // a data frame that ends before its addresses: OutOfBoundsException after the frame kind
    Bytes cut{0x2B, 0x00, 0xBC, 0x11};
    PropertyCollection t;
    EXPECT_THROW(over(cut).toPropertyCollection(t), OutOfBoundsException);
    expectDecoded(t, {"frame_format", vtext("l_data")});
    // Without a control octet the frame kind cannot be determined, so the exception comes one step
    // earlier and only the header keys can be relied on.
    Bytes ends{0x2B, 0x00};
    PropertyCollection n;
    EXPECT_THROW(over(ends).toPropertyCollection(n), OutOfBoundsException);
    expectDecoded(n, {"additional_info_length", v8(0)});
}

TEST(BusmonitorFrameTest, KeyOctetsReadAsZero)
{
    // a standard frame carrying A_Key_Write, checksum behind the key
    Bytes octets{0x2B, 0x00, 0xB0, 0x11, 0x01, 0x11, 0x02, 0x66, 0x03, 0xD3, 0x01, 0xDE, 0xAD, 0xBE, 0xEF, 0x77};
    const PropertyCollection c = decodedOver<Busmonitor>(octets);
    const Bytes data = c.getProperty("frame.data").extract<Bytes>();
    // Octets 8 and 9 hold the TPCI and APCI, octet 10 the level and octets 11 to 14 the key; the
    // checksum follows at 15. Masking must reach the raw octets too, since hiding only the key
    // property would still show the key in frame.data.
    EXPECT_EQ(Bytes(data.begin() + 11, data.begin() + 15), Bytes(4, 0));
    expectDecoded(c, {"apdu.frame.name", vtext("KeyWrite")});
    expectDecoded(c, {"apdu.key", vtext("********")});
}

TEST(BusmonitorFrameTest, ConvertToLDataInd)
{
    Bytes standard = StandardFrame;
    // The octet 0xE1 is split into a second control octet 0xE0 and a length of 0x01, the message
    // code becomes 0x29 and the checksum goes. The result has the extended layout although control
    // field 1 keeps its 0xBC.
    EXPECT_EQ(over(standard).convertToLDataInd().getVector(),
              (Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80}));
    Bytes extended = ExtendedFrame;
    EXPECT_EQ(over(extended).convertToLDataInd().getVector(),
              (Bytes{0x29, 0x00, 0x3C, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80}));
    // an extended frame keeps its additional information, a standard frame drops it
    Bytes withInfo = concat({{0x2B, 0x03, 0x03, 0x01, 0x85}, Bytes(ExtendedFrame.begin() + 2, ExtendedFrame.end())});
    // Apart from the message code and the missing checksum, the expected octets are taken straight
    // from the input, information block included.
    EXPECT_EQ(over(withInfo).convertToLDataInd().getVector(),
              concat({{0x29}, Bytes(withInfo.begin() + 1, withInfo.end() - 1)}));
    Bytes standardInfo =
        concat({{0x2B, 0x03, 0x03, 0x01, 0x85}, Bytes(StandardFrame.begin() + 2, StandardFrame.end())});
    EXPECT_EQ(over(standardInfo).convertToLDataInd().getVector(), over(standard).convertToLDataInd().getVector());

    Bytes ack{0x2B, 0x00, 0xCC};
    try
    {
        over(ack).convertToLDataInd();
        ADD_FAILURE() << "an acknowledgement converted";
    }
    catch (const FrameException& e)
    {
        EXPECT_EQ(e.code(), 0x7000);
        EXPECT_EQ(e.message(), "The busmonitor frame is not a data frame");
    }
    // The refused conversion must not have touched the octets the frame refers to.
    EXPECT_EQ(ack, (Bytes{0x2B, 0x00, 0xCC}));
}

TEST(BusmonitorFrameTest, RfFrameValidityBySize)
{
    struct Case
    {
        std::size_t size;
        std::uint8_t lField;
    };
    // The length field is the size minus itself and minus two CRC octets per block. The first
    // block takes 12 octets and each later one up to 18, so blocks end at 12, 30 and 48. At 30
    // octets the field is 30 - 1 - 4 = 25; one octet more opens a third block and it drops to 31 -
    // 1 - 6 = 24.
    for (const Case& c : std::vector<Case>{{12, 9}, {22, 17}, {30, 25}, {31, 24}, {48, 41}, {49, 40}})
    {
        SCOPED_TRACE(c.size);
        Bytes octets(c.size, 0);
        octets[0] = c.lField;
        octets[1] = 0x44;
        octets[2] = 0xFF;
        EXPECT_TRUE(Rf(octets.data(), octets.size(), Buffer::Reference).isValid());
        // Each variant damages one octet of a valid frame, so the length, the 0x44 and the 0xFF
        // are each shown to be required.
        for (const auto& [at, wrong] : std::vector<std::pair<std::size_t, std::uint8_t>>{
                 {0, static_cast<std::uint8_t>(c.lField + 1)}, {0, static_cast<std::uint8_t>(c.lField - 1)}, {1, 0x45}, {2, 0xFE}})
        {
            Bytes bad = octets;
            bad[at] = wrong;
            EXPECT_FALSE(Rf(bad.data(), bad.size(), Buffer::Reference).isValid()) << at;
        }
    }
    Bytes eleven(11, 0);
    eleven[1] = 0x44;
    eleven[2] = 0xFF;
    EXPECT_FALSE(Rf(eleven.data(), eleven.size(), Buffer::Reference).isValid());
    EXPECT_FALSE(Rf(nullptr, 0, Buffer::Reference).isValid());

    // The two fixed header octets are filled in, but the length field is zero where twelve octets
    // need 9, so a new frame is not yet valid.
    const Rf fresh;
    EXPECT_EQ(fresh.getVector(), (Bytes{0x00, 0x44, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fresh.getCapacity(), 256u);
    EXPECT_FALSE(fresh.isValid());
}

TEST(BusmonitorFrameTest, RfAccessors)
{
    Bytes octets = RfFrame;
    Rf rf(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(rf.getLength(), 0x11);
    EXPECT_EQ(rf.getC(), 0x44);
    EXPECT_EQ(rf.getEsc(), 0xFF);
    EXPECT_EQ(rf.getRfInfoBattery(), Rf::Battery::Good);
    EXPECT_EQ(rf.getRfInfoUnidir(), Rf::Unidir::Bidirectional);
    EXPECT_EQ(rf.getRfInfoRxStrength(), Rf::RxStrength::Void);
    EXPECT_EQ(rf.getSnDoa(true).getVector(), (Bytes{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(rf.getCrc(0), 0xC1C2);
    EXPECT_EQ(rf.getKnxCtrl(), 0x05);
    EXPECT_EQ(rf.getLpci(), 0x63);
    EXPECT_EQ(rf.getLpciAet(), Rf::Aet::DomainAddress);

    // Starting from 0xF0 shows that the three setters keep to the low nibble, where together they
    // leave 0xD.
    rf.setRfInfo(0xF0);
    rf.setRfInfoRxStrength(Rf::RxStrength::Good);
    rf.setRfInfoBattery(Rf::Battery::Weak);
    rf.setRfInfoUnidir(Rf::Unidir::Unidirectional);
    EXPECT_EQ(rf.getRfInfo(), 0xFD); // bits 7-4 kept
    rf.setLpciAet(Rf::Aet::SerialNumber);
    EXPECT_EQ(rf.getLpci(), 0x62);
    rf.setCrc(0xABCD, 0);
    EXPECT_EQ(octets[10], 0xAB);
    EXPECT_EQ(octets[11], 0xCD);
    // The CRC position is worked out for a full block: block 1 starts at octet 12 and has 16 data
    // octets, so its CRC would be octets 28 and 29. This frame has only 22 octets.
    EXPECT_THROW(rf.setCrc(0x1234, 1), OutOfBoundsException); // a full block 1 would end at octet 29
    EXPECT_THROW(rf.setSnDoa(Buffer(Bytes{1, 2, 3, 4, 5})), BufferTooSmallException);
    rf.setSnDoa(Buffer(Bytes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Bytes(octets.begin() + 4, octets.begin() + 10), (Bytes{1, 2, 3, 4, 5, 6}));
    rf.setKnxCtrl(0x0F);
    // 22 octets in two blocks need a length field of 17, so writing 0x20 makes the frame invalid.
    rf.setLength(0x20);
    EXPECT_EQ(rf.getKnxCtrl(), 0x0F);
    EXPECT_FALSE(rf.isValid());
}

TEST(BusmonitorFrameTest, RfToCemi)
{
    Bytes octets = RfFrame;
    const Rf rf(octets.data(), octets.size(), Buffer::Reference);
    // the NPDU length counts the octets behind the TPCI: 1
    const Bytes converted{0x10, 0x0A, 0x02, 0x08, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x01,
                          0x3C, 0x65, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80, 0xFF};
    EXPECT_EQ(rf.toCEmi().getVector(), converted);
    EXPECT_EQ(octets, RfFrame);

    // a serial number: system broadcast
    Bytes serial = RfFrame;
    // Octet 17 is the LPCI. Clearing its bit 0 marks the six address octets as a serial number,
    // which clears bit 4 of control field 1: 0x3C becomes 0x2C.
    serial[17] = 0x62;
    const Busmonitor s = Rf(serial.data(), serial.size(), Buffer::Reference).toCEmi();
    EXPECT_EQ(s.get(12), 0x2C);
    EXPECT_EQ(s.get(13), 0x65);

    // three blocks: 16 data octets in block 1, the CRCs between them dropped
    Bytes three(Bytes(RfFrame.begin(), RfFrame.begin() + 12));
    Bytes link{0x05, 0x11, 0x01, 0x00, 0x01, 0x63, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    three = concat({three, link, {0xC3, 0xC4}, {0x09, 0x0A, 0xC5, 0xC6}});
    // The frame has 12 + 16 + 2 + 4 = 34 octets in three blocks, so the length field is 34 - 1 - 6
    // = 27. The APDU then joins eight data octets from block 1 with two from block 2; with the
    // APCI octet that makes an NPDU length of 11.
    three[0] = static_cast<std::uint8_t>(three.size() - 1 - 6);
    const Rf threeBlocks(three.data(), three.size(), Buffer::Reference);
    EXPECT_TRUE(threeBlocks.isValid());
    const Bytes apdu = threeBlocks.toCEmi().getApduBuffer(true).getVector();
    EXPECT_EQ(apdu, (Bytes{0x00, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(threeBlocks.toCEmi().getNpdu().getLength(), 11);

    // Less the 12 octets of the first block and its own CRC, block 1 has four data octets here,
    // too few for the control octet, both addresses and the LPCI.
    Bytes eighteen(RfFrame.begin(), RfFrame.begin() + 18);
    EXPECT_THROW(Rf(eighteen.data(), eighteen.size(), Buffer::Reference).toCEmi(), OutOfBoundsException);

    // the decoded form of the frame itself: the conversion's keys, its own octets
    const PropertyCollection d = decodedOver<Rf>(RfFrame);
    expectDecoded(d, {"frame.name", vtext("Busmonitor")});
    expectDecoded(d, {"message_code", v8(16)});
    expectDecoded(d, {"control_field_1.frame_type_flag", v8(0)});
    expectDecoded(d, {"npdu.length", v8(1)});
    expectDecoded(d, {"frame.data", vbytes(RfFrame)});
    expectDecoded(d, {"frame.size", v64(RfFrame.size())});
}

TEST(BusmonitorFrameTest, RfWayOfTheBusmonitor)
{
    const Bytes message = concat({{0x2B, 0x00}, RfFrame});
    PropertyCollection c;
    c.setPropertyMeta("caller.description", std::string("mine"));
    Bytes octets = message;
    over(octets).toPropertyCollection(c);
    // Header values come from the received message, so the code stays 43 and not the 16 of the
    // conversion. The information length is 10 although the message itself says 0, because the RF
    // block made by the conversion is counted. frame.data and frame.size again describe the
    // received octets.
    const std::vector<DecodedValue> expected = {
        {"frame.name", vtext("Busmonitor")},
        {"message_code", v8(43)},
        {"additional_info_length", v64(10)},
        {"additional_info.#_info", Poco::Dynamic::Var(std::uint32_t{1})},
        {"additional_info.0_info.type:description", vtext("RF Info")},
        {"additional_info.0_info.info:description", vtext("DO/SN=00 FA 12 34 56 78 LFN=1 Bat=Ok Dir=Bi")},
        {"frame_format", vtext("l_data")},
        {"source", v16(4353)},
        {"destination", v16(1)},
        {"npdu.length", v8(1)},
        {"apdu.frame.name", vtext("GroupValueWriteShort")},
        {"frame.data", vbytes(message)},
        {"frame.size", v64(message.size())},
    };
    for (const DecodedValue& value : expected)
        expectDecoded(c, value);
    // An RF message carries block CRCs and no telegram checksum, so the 0xFF the conversion
    // appends must not show up as a key.
    EXPECT_FALSE(c.hasPropertyKey("checksum"));
    EXPECT_EQ(tarvo::utility::PropertyMeta::getDescription(c, "additional_info.0_info", ""), "1. Info");
    EXPECT_EQ(c.getPropertyMeta("caller.description", "").toString(), "mine");

    // the message's own blocks come first, the RF info block after them
    const Bytes status{0x03, 0x01, 0x85};
    const PropertyCollection s = decodedOver<Busmonitor>(concat({{0x2B, 0x03}, status, RfFrame}));
    // 3 octets of the message's own block plus 10 of the RF block.
    expectDecoded(s, {"additional_info_length", v64(13)});
    expectDecoded(s, {"additional_info.0_info.type:description", vtext("Busmonitor Status")});
    expectDecoded(s, {"additional_info.1_info.type:description", vtext("RF Info")});

    // a serial number makes control field 1 0x2C, which no twisted-pair kind takes
    Bytes serial = message;
    // The LPCI is octet 17 of the RF frame, moved by the two header octets of the message.
    serial[2 + 17] = 0x62;
    expectDecoded(decodedOver<Busmonitor>(serial), {"frame_format", vtext("l_invalid")});

    // a valid RF frame too short to convert: the header keys and the octets, no RF key
    for (std::size_t size : {12u, 18u})
    {
        SCOPED_TRACE(size);
        Bytes shortRf(RfFrame.begin(), RfFrame.begin() + static_cast<long>(size));
        // 12 octets form one block and 18 form two, which gives length fields of 9 and 13. Both
        // frames are therefore valid RF frames and fail only in the conversion.
        shortRf[0] = static_cast<std::uint8_t>(size - 1 - 2 * (size == 12 ? 1 : 2));
        const Bytes m = concat({{0x2B, 0x00}, shortRf});
        ASSERT_TRUE(Rf(shortRf.data(), shortRf.size(), Buffer::Reference).isValid());
        PropertyCollection k;
        std::vector<std::string> keys;
        Bytes view = m;
        EXPECT_NO_THROW(over(view).toPropertyCollection(k));
        k.keys(keys);
        // The complete key list is compared, so a key left behind by the failed conversion would
        // be noticed. Unlike a twisted-pair frame cut short, this case must not throw.
        EXPECT_EQ(keys, (std::vector<std::string>{"additional_info_length", "frame.data", "frame.name", "frame.protocol",
                                                  "frame.size", "message_code"}));
        expectDecoded(k, {"frame.data", vbytes(m)});
    }
}

TEST(BusmonitorFrameTest, RfKeyOctetsReadAsZero)
{
    // A_Key_Write over RF: the key spans the CRC of block 1
    Bytes rf(RfFrame.begin(), RfFrame.begin() + 12);
    const Bytes link{0x05, 0x11, 0x01, 0x11, 0x02, 0x63, 0x03, 0xD3, 0x01, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    rf = concat({rf, link, {0xC3, 0xC4}, {0xDE, 0xAD, 0xC5, 0xC6}});
    rf[0] = static_cast<std::uint8_t>(rf.size() - 1 - 6);
    ASSERT_TRUE(Rf(rf.data(), rf.size(), Buffer::Reference).isValid());
    // the key A_Key_Write carries is the 4 octets behind the level: octets 21 to 24 of the frame
    const PropertyCollection d = decodedOver<Rf>(rf);
    Bytes hidden = rf;
    // These four octets hold 0xA0 to 0xA3. From octet 25 on the frame is expected unchanged, both
    // remaining CRCs included.
    std::fill(hidden.begin() + 21, hidden.begin() + 25, 0);
    expectDecoded(d, {"frame.data", vbytes(hidden)});
    expectDecoded(d, {"apdu.key", vtext("********")});

    // Inside a busmonitor message the same octets lie two places further on, at 23 to 26, so the
    // masking has to allow for the message header.
    const PropertyCollection b = decodedOver<Busmonitor>(concat({{0x2B, 0x00}, rf}));
    expectDecoded(b, {"frame.data", vbytes(concat({{0x2B, 0x00}, hidden}))});
}
