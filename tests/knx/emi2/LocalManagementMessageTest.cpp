/*
 * Builds and reads EMI2 messages: the PEI identify and switch services and the transport frames
 * that carry an application PDU. Setters or presets change a message and written() turns it into
 * octets. In the other direction, a wrong message code or APCI shows in isValid() rather than as
 * an exception, while a buffer that is too short throws. A data frame shares its PDU object with
 * the test through setAPDUFormatter, so the PDU has to be set before the frame is read or written.
 */
#include "support/TelegramBytes.h"

#include "knx/GenericTelegram.h"
#include "knx/NullFormatter.h"
#include "knx/WordFormatter.h"
#include "knx/emi2/A_GenericDeviceDescriptor_PDU_Scaffold.h"
#include "knx/emi2/A_GenericMemory_PDU_Scaffold.h"
#include "knx/emi2/A_PDU_Scaffold.h"
#include "knx/emi2/GenericTControlFrame.h"
#include "knx/emi2/GenericTDataFrame.h"
#include "knx/emi2/Generic_PEI_Identify_Con.h"
#include "knx/emi2/PEI_Identify_Req.h"
#include "knx/emi2/PEI_Switch_Req.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvo::knx;
using namespace tarvo::knx::emi2;
using namespace tarvo::test;

namespace {

using TConnectReq = GenericTelegram<GenericTControlFrame, 67, false, true>;
using TDataConnectedReq = GenericTelegram<GenericTDataFrame, 65, false, true>;
using TDataConnectedInd = GenericTelegram<GenericTDataFrame, 137, false, true>;
// The memory PDUs with a 16-bit address as their payload (the address field of the services).
using MemoryRead = A_GenericMemory_PDU_Scaffold<WordFormatter, 512u>;
using MemoryResponse = A_GenericMemory_PDU_Scaffold<WordFormatter, 576u>;

} // namespace

TEST(KnxEmi2PeiIdentify, RequestAndBothConfirmationForms)
{
    PEI_Identify_Req request;
    EXPECT_EQ(written(request), hex("A7"));

    // One code octet, two address octets and six for the serial number make 9. Two more for the
    // supported EMI types make 11, and the length tells the two forms apart.
    const Bytes plain = hex("A8 11 05 00 01 02 03 04 05");
    Generic_PEI_Identify_Con con;
    EXPECT_EQ(con.read(plain), 9u);
    EXPECT_TRUE(con.isEmi2Frame());
    EXPECT_TRUE(con.isValid());
    EXPECT_EQ(con.getIndividualAddress(), 0x1105);
    EXPECT_EQ(con.getSerialNumber(), SixByteArray(0x000102030405ull));
    EXPECT_EQ(con.getSupportedEmiTypes(), 0);

    Bytes withTypes = plain;
    withTypes.insert(withTypes.end(), {0x00, 0x06});
    EXPECT_EQ(con.read(withTypes), 11u);
    EXPECT_TRUE(con.isEmiCFrame());
    EXPECT_EQ(con.getSupportedEmiTypes(), 0x0006);
    EXPECT_EQ(con.getIndividualAddress(), 0x1105);
    EXPECT_EQ(written(con), withTypes);

    // One octet beyond the short form is not enough for the types field, so it is left unread, and
    // the object, in the long form until now, turns back to the short one.
    Bytes tenOctets = plain;
    tenOctets.push_back(0x00);
    EXPECT_EQ(con.read(tenOctets), 9u);
    EXPECT_TRUE(con.isEmi2Frame());

    expectPocoFailure([&] { con.read(Bytes(plain.begin(), plain.end() - 1)); }, "Invalid Buffer");
    con.read(hex("A9 11 05 00 01 02 03 04 05"));
    EXPECT_FALSE(con.isValid());
}

TEST(KnxEmi2PeiSwitch, PresetsAndNibbles)
{
    struct Case
    {
        void (PEI_Switch_Req::*build)();
        const char* wire;
    };
    const Case cases[] = {
        {&PEI_Switch_Req::buildNormalMode, "A9 00 12 34 56 78 9A"},
        {&PEI_Switch_Req::buildLinkLayerMode, "A9 00 18 34 56 78 0A"},
        {&PEI_Switch_Req::buildBusmonitorMode, "A9 80 18 34 56 78 0A"},
    };
    for (const Case& c : cases)
    {
        PEI_Switch_Req request;
        (request.*c.build)();
        EXPECT_EQ(hexText(written(request)), c.wire);
        PEI_Switch_Req back;
        back.read(hex(c.wire));
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(hexText(written(back)), c.wire);
    }

    PEI_Switch_Req request;
    EXPECT_EQ(hexText(written(request)), "A9 00 00 00 00 00 00");
    // Just the low four bits are kept: 0x1F becomes 0xF and lands in the upper nibble. The next
    // setter puts 3 in the lower nibble of the same octet and must leave the upper one alone.
    request.setLinkLayerRedirection(0x1F);
    EXPECT_EQ(written(request)[2], 0xF0);
    request.setNetworkLayerRedirection(3);
    EXPECT_EQ(written(request)[2], 0xF3);
    EXPECT_EQ(request.getLinkLayerRedirection(), 0x0F);
    EXPECT_EQ(request.getNetworkLayerRedirection(), 3);
    request.buildNormalMode();
    // Normal mode fills the nibbles with 1 up to 0xA in wire order, so 8 sits in the lower half of
    // the sixth octet and 10 in that of the seventh.
    EXPECT_EQ(request.getPeiRedirection(), 8);
    EXPECT_EQ(request.getReservedRedirection(), 10);
    request.setDefaults();
    EXPECT_EQ(hexText(written(request)), "A9 00 00 00 00 00 00");
}

TEST(KnxEmi2TransportMessages, ConnectRequest)
{
    TConnectReq request;
    EXPECT_EQ(hexText(written(request)), "43 00 00 00 00 00");
}

TEST(KnxEmi2TransportMessages, DataConnectedCarriesThePdu)
{
    TDataConnectedReq request;
    auto pdu = std::make_shared<MemoryRead>(2);
    pdu->getPayload().set(0x0060);
    request.setAPDUFormatter(pdu);
    // Called after the PDU is filled: the defaults leave its count and address as they are, as the
    // octets below show.
    request.setDefaults();
    // APCI 512 is 0x200 and the count 2 sits in its low bits, giving 02 02. With the two address
    // octets the length is 3, hence 0x63.
    EXPECT_EQ(hexText(written(request)), "41 BC 00 00 00 00 63 02 02 00 60");
    EXPECT_TRUE(request.isValid());
    EXPECT_EQ(request.getFormatters().back(), pdu.get());

    TDataConnectedInd indication;
    auto response = std::make_shared<MemoryResponse>();
    indication.setAPDUFormatter(response);
    // 0x242 splits into the APCI 576, which is 0x240, and the count 2. The payload takes the two
    // address octets, and AA BB behind them do not make the frame invalid.
    indication.read(hex("89 BC 11 02 00 00 65 02 42 00 60 AA BB"));
    EXPECT_TRUE(indication.isValid());
    EXPECT_EQ(response->getApciData(), 2) << "the count bits reach the PDU";
    EXPECT_EQ(response->getPayload().get(), 0x0060);

    TDataConnectedInd mismatch;
    mismatch.setAPDUFormatter(std::make_shared<MemoryRead>());
    // The APCI 0x240 meets a PDU that expects 0x200, so the frame is read but not valid.
    mismatch.read(hex("89 BC 11 02 00 00 63 02 42 00 60"));
    EXPECT_FALSE(mismatch.isValid());
}

TEST(KnxEmi2TransportMessages, DefaultPduAndDeviceDescriptor)
{
    TDataConnectedReq request;
    EXPECT_TRUE(request.isValid()) << "the plain PDU has APCI 0";
    EXPECT_EQ(hexText(written(request)), "41 BC 00 00 00 00 61 00 00");

    // 768 is 0x300, and the NullFormatter adds no octets, so the length stays 1.
    auto descriptorRead = std::make_shared<A_GenericDeviceDescriptor_PDU_Scaffold<NullFormatter, 768u>>();
    request.setAPDUFormatter(descriptorRead);
    EXPECT_EQ(request.getFormatters().size(), 7u) << "the old PDU is no longer a child";
    EXPECT_EQ(hexText(written(request)), "41 BC 00 00 00 00 61 03 00");

    auto big = std::make_shared<A_PDU_Scaffold<GreedyFormatter, 981u>>();
    // Twenty octets are accepted here. The limit of 15 applies when the frame is written, where 20
    // + 1 = 21 is counted.
    big->getPayload().setBuffer(Bytes(20, 0));
    request.setAPDUFormatter(big);
    Bytes out;
    expectPocoFailure<Poco::InvalidArgumentException>(
        [&] { request.write(out); }, "NPDU length 21 does not fit the EMI length field (at most 15)");
}
