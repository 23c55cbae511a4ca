/*
 * Pins the wire format of the KNX application telegrams, on the sending (0x11) and receiving
 * (0x29) side. A table pairs hand-written expectations with what a newly built object of each
 * telegram type reports, and erases the type behind a function so that different templates fit in
 * one vector. Two tests walk that table: one compares the defaults and the bytes, the other offers
 * the bytes of each row to the receiver of each row. The remaining tests read or write single
 * telegrams given as hex text and check payload fields, refusals and short input.
 */
#include "support/TelegramBytes.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/FormatterReader.h"
#include "knx/emi2/A_GenericDeviceDescriptor_PDU_Scaffold.h"
#include "knx/emi2/A_GenericMemory_PDU_Scaffold.h"
#include "knx/emi2/A_PDU_Scaffold.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::test::Bytes;
using tarvo::test::hex;
using tarvo::test::hexText;
using tarvo::test::written;

namespace {

using Req = ApplicationRequestTelegram;
using Ind = ApplicationResponseTelegram;

// What the catalogue promises for one telegram type, and what a fresh object of it does.
struct Row
{
    // Expected values, typed by hand in catalogue(). They must not be derived from the telegram
    // classes, or the comparison would prove nothing.
    std::string name;
    std::uint8_t code;
    std::uint16_t apci;
    int addressType;
    int broadcastFlag; // 0 system broadcast, 1 broadcast
    std::size_t payloadSize;

    // Observed values, which row() takes from a default-constructed telegram.
    std::uint8_t actualCode;
    std::uint16_t actualApci;
    int actualAddressType;
    int actualBroadcastFlag;
    bool freshValid;
    Bytes freshBytes;
    // Tells whether a telegram of this row's type can be read from the bytes and then calls itself
    // valid.
    std::function<bool(const Bytes&)> accepts;
};

// S appears in no argument, so each call has to name it. The result no longer depends on S,
// because the lambda carries the type inside the std::function.
template <class S>
Row row(const char* name, std::uint8_t code, std::uint16_t apci, int addressType, int broadcastFlag,
        std::size_t payloadSize)
{
    S fresh;
    // Aggregate initialisation goes by position, so these values must stay in the order in which
    // Row declares its fields. The nullptr leaves accepts empty until the assignment below.
    Row r{name, code, apci, addressType, broadcastFlag, payloadSize,
          fresh.getMessageCode(), fresh.getApci(), fresh.getAddressType(), fresh.getSystemBroadcastFlag(),
          fresh.isValid(), written(fresh), nullptr};
    // Builds a new S on each call, so nothing read from one sender can leak into the check of the
    // next.
    r.accepts = [](const Bytes& bytes) {
        S telegram;
        try
        {
            // A Poco exception counts as a refusal. Any other exception type passes through and
            // fails the test that called accepts.
            telegram.read(bytes);
        }
        catch (const Poco::Exception&)
        {
            return false; // too short for this service's fixed payload
        }
        // Reading without an error is not enough: a foreign telegram that is long enough also gets
        // this far, and isValid() has to turn it down.
        return telegram.isValid();
    };
    return r;
}

// The catalogue, as its users rely on it: message code, APCI, default address type
// (0 individual, 1 group), system-broadcast flag and the size of a fresh payload.
std::vector<Row> catalogue()
{
    // Short names for the two flag columns. Both flags are plain ints, so swapped columns would
    // still compile.
    constexpr int I = 0, G = 1, Sys = 0, Bc = 1;
    return {
        // Sent (L_Data.req).
        row<GroupValue_Read_Scaffold<Req>>("GroupValue_Read", 0x11, 0x000, G, Bc, 0),
        row<GroupValue_Response_Scaffold<Req>>("GroupValue_Response sent", 0x11, 0x040, G, Bc, 0),
        row<GroupValue_Write_Scaffold<Req>>("GroupValue_Write", 0x11, 0x080, G, Bc, 0),
        row<IndividualAddress_Write_Scaffold<Req>>("IndividualAddress_Write", 0x11, 0x0C0, G, Bc, 2),
        row<IndividualAddress_Read_Scaffold<Req>>("IndividualAddress_Read", 0x11, 0x100, G, Bc, 0),
        row<SystemNetworkParameter_Read_Scaffold<Req>>("SystemNetworkParameter_Read", 0x11, 0x1C8, G, Sys, 4),
        row<SystemNetworkParameter_Write_Scaffold<Req>>("SystemNetworkParameter_Write", 0x11, 0x1CA, G, Sys, 4),
        row<Memory_Read_Scaffold<Req>>("Memory_Read", 0x11, 0x200, I, Bc, 2),
        row<Memory_Write_Scaffold<Req>>("Memory_Write", 0x11, 0x280, I, Bc, 2),
        row<UserMemory_Read_Scaffold<Req>>("UserMemory_Read", 0x11, 0x2C0, I, Bc, 3),
        row<UserMemory_Write_Scaffold<Req>>("UserMemory_Write", 0x11, 0x2C2, I, Bc, 3),
        row<FunctionPropertyCommand_Scaffold<Req>>("FunctionPropertyCommand", 0x11, 0x2C7, I, Bc, 2),
        row<FunctionPropertyState_Read_Scaffold<Req>>("FunctionPropertyState_Read", 0x11, 0x2C8, I, Bc, 2),
        row<DeviceDescriptor_Read_Scaffold<Req>>("DeviceDescriptor_Read", 0x11, 0x300, I, Bc, 0),
        row<RestartType0_Scaffold<Req>>("RestartType0", 0x11, 0x380, I, Bc, 0),
        row<RestartType1_Scaffold<Req>>("RestartType1", 0x11, 0x381, I, Bc, 2),
        row<Authorize_Request_Scaffold<Req>>("Authorize_Request", 0x11, 0x3D1, I, Bc, 5),
        row<Key_Write_Scaffold<Req>>("Key_Write", 0x11, 0x3D3, I, Bc, 5),
        row<PropertyValue_Read_Scaffold<Req>>("PropertyValue_Read", 0x11, 0x3D5, I, Bc, 4),
        row<PropertyValue_Write_Scaffold<Req>>("PropertyValue_Write", 0x11, 0x3D7, I, Bc, 4),
        row<PropertyDescription_Read_Scaffold<Req>>("PropertyDescription_Read", 0x11, 0x3D8, I, Bc, 3),
        row<IndividualAddressSerialNumber_Read_Scaffold<Req>>("IndividualAddressSerialNumber_Read", 0x11, 0x3DC, G, Bc, 6),
        row<IndividualAddressSerialNumber_Write_Scaffold<Req>>("IndividualAddressSerialNumber_Write", 0x11, 0x3DE, G, Bc, 12),
        row<DomainAddress_Write_Scaffold<Req>>("DomainAddress_Write", 0x11, 0x3E0, G, Sys, 6),
        row<DomainAddress_Read_Scaffold<Req>>("DomainAddress_Read", 0x11, 0x3E1, G, Sys, 0),
        row<NetworkParameter_Write_Scaffold<Req>>("NetworkParameter_Write", 0x11, 0x3E4, G, Bc, 3),
        row<DomainAddressSerialNumber_Read_Scaffold<Req>>("DomainAddressSerialNumber_Read", 0x11, 0x3EC, G, Sys, 6),
        row<DomainAddressSerialNumber_Write_Scaffold<Req>>("DomainAddressSerialNumber_Write", 0x11, 0x3EE, G, Sys, 12),
        // Parsed (L_Data.ind).
        row<GroupValue_Response_Scaffold<Ind>>("GroupValue_Response received", 0x29, 0x040, G, Bc, 0),
        row<IndividualAddress_Response_Scaffold<Ind>>("IndividualAddress_Response", 0x29, 0x140, G, Bc, 0),
        row<SystemNetworkParameter_Response_Scaffold<Ind>>("SystemNetworkParameter_Response", 0x29, 0x1C9, G, Sys, 4),
        row<Memory_Response_Scaffold<Ind>>("Memory_Response", 0x29, 0x240, I, Bc, 2),
        row<UserMemory_Response_Scaffold<Ind>>("UserMemory_Response", 0x29, 0x2C1, I, Bc, 3),
        row<FunctionPropertyState_Response_Scaffold<Ind>>("FunctionPropertyState_Response", 0x29, 0x2C9, I, Bc, 2),
        row<DeviceDescriptor_Response_Scaffold<Ind>>("DeviceDescriptor_Response", 0x29, 0x340, I, Bc, 0),
        row<RestartType1_Response_Scaffold<Ind>>("RestartType1_Response", 0x29, 0x3A1, I, Bc, 3),
        row<Authorize_Response_Scaffold<Ind>>("Authorize_Response", 0x29, 0x3D2, I, Bc, 1),
        row<Key_Response_Scaffold<Ind>>("Key_Response", 0x29, 0x3D4, I, Bc, 1),
        row<PropertyValue_Response_Scaffold<Ind>>("PropertyValue_Response", 0x29, 0x3D6, I, Bc, 4),
        row<PropertyDescription_Response_Scaffold<Ind>>("PropertyDescription_Response", 0x29, 0x3D9, I, Bc, 7),
        row<IndividualAddressSerialNumber_Response_Scaffold<Ind>>("IndividualAddressSerialNumber_Response", 0x29, 0x3DD, G, Bc, 10),
        row<DomainAddress_Response_Scaffold<Ind>>("DomainAddress_Response", 0x29, 0x3E2, G, Sys, 6),
        row<DomainAddressSerialNumber_Response_Scaffold<Ind>>("DomainAddressSerialNumber_Response", 0x29, 0x3ED, G, Sys, 12),
    };
}

// The wire image of a fresh telegram: code, no additional information, control field 1
// (0xBC, bit 4 clear for system broadcast), control field 2 (0x60, 0xE0 to a group), zero
// addresses, NPDU length, TPCI/APCI and a zero payload.
Bytes expectedFreshBytes(const Row& r)
{
    // The length octet counts what follows the first TPCI/APCI octet, hence payloadSize + 1.
    // Memory_Read with APCI 0x200 and two payload bytes gives 11 00 BC 60 00 00 00 00 03 02 00 00
    // 00: length 3, then 02 00 for the APCI, then two zeros.
    Bytes bytes{r.code,
                0x00,
                static_cast<std::uint8_t>(r.broadcastFlag == 1 ? 0xBC : 0xAC),
                static_cast<std::uint8_t>(r.addressType == 1 ? 0xE0 : 0x60),
                0x00,
                0x00,
                0x00,
                0x00,
                static_cast<std::uint8_t>(r.payloadSize + 1),
                static_cast<std::uint8_t>(r.apci >> 8),
                static_cast<std::uint8_t>(r.apci & 0xFF)};
    // The initialiser makes 11 bytes and resize() appends the zero payload, so a 12-byte payload
    // ends at 23 bytes.
    bytes.resize(bytes.size() + r.payloadSize, 0);
    return bytes;
}

} // namespace

TEST(ApplicationTelegramCatalogue, EveryTelegramHasItsCodeApciAndDefaults)
{
    for (const Row& r : catalogue())
    {
        // The EXPECT macros carry on after a failure, and inside a loop their line does not tell
        // which row was wrong. The trace adds the row's name.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.actualCode, r.code);
        EXPECT_EQ(r.actualApci, r.apci);
        EXPECT_EQ(r.actualAddressType, r.addressType);
        EXPECT_EQ(r.actualBroadcastFlag, r.broadcastFlag);
        EXPECT_TRUE(r.freshValid);
        // Compared as hex text, so that a mismatch prints as readable telegrams.
        EXPECT_EQ(hexText(r.freshBytes), hexText(expectedFreshBytes(r)));
    }
}

// Runs each receiver against each sender, itself included. Neighbours such as 0x380 and 0x381
// differ in the lowest APCI bit alone, so a receiver that ignored that bit would fail here.
TEST(ApplicationTelegramCatalogue, EachTelegramAcceptsOnlyItsOwnService)
{
    const std::vector<Row> rows = catalogue();
    for (const Row& receiver : rows)
        for (const Row& sender : rows)
        {
            // The APCI alone does not identify a row: GroupValue_Response is listed twice with
            // 0x040, once with code 0x11 and once with 0x29, and neither may accept the other.
            const bool same = receiver.apci == sender.apci && receiver.code == sender.code;
            EXPECT_EQ(receiver.accepts(sender.freshBytes), same) << receiver.name << " given " << sender.name;
        }
}

TEST(ApplicationTelegramCatalogue, MemoryResponseCarriesCountInDataBits)
{
    // Data bits 5, address 0x0100, five data bytes.
    FormatterReader<Memory_Response_Scaffold<Ind>> response(hex("29 00 BC 60 11 05 11 01 08 02 45 01 00 0A 0B 0C 0D 0E"));
    EXPECT_TRUE(response.isValid());
    // The octets 02 45 hold two values: 0x245 is the APCI 0x240 plus data bits 5. getApci() has to
    // leave the data bits out, and getDataByte() returns just them.
    EXPECT_EQ(response.getApci(), 0x240);
    EXPECT_EQ(response.getDataByte(), 5);
    EXPECT_EQ(response.getPayload().getAddress(), 0x0100);
    // The data is whatever follows the two address bytes. Length 8 covers one APCI octet, two
    // address bytes and these five.
    EXPECT_EQ(response.getPayload().getData(), hex("0A 0B 0C 0D 0E"));
    EXPECT_EQ(response.getSrcAddress(), 0x1105);
}

TEST(ApplicationTelegramCatalogue, RequestsAreBuiltFromTheirPayload)
{
    // The count 4 goes into the low bits of the APCI, so 0x200 is sent as 02 04, and the address
    // 0x0060 forms the whole payload. Length 3 is one APCI octet plus two address bytes.
    Memory_Read_Scaffold<Req> memoryRead;
    memoryRead.setDestAddress(0x1101);
    memoryRead.setDataByte(4);
    memoryRead.getPayload().setAddress(0x0060);
    EXPECT_EQ(hexText(written(memoryRead)), "11 00 BC 60 00 00 11 01 03 02 04 00 60");

    // The element count and the start index share two octets, four bits and twelve bits wide, so 1
    // and 1 become 10 01. The first payload byte stays 00 because nothing sets it.
    PropertyValue_Read_Scaffold<Req> propertyRead;
    propertyRead.getPayload().setPropertyId(11);
    propertyRead.getPayload().setNumberOfElements(1);
    propertyRead.getPayload().setStartIndex(1);
    propertyRead.setApci(0x3D7); // the service's own APCI goes out regardless
    EXPECT_EQ(hexText(written(propertyRead)), "11 00 BC 60 00 00 00 00 05 03 D5 00 0B 10 01");

    DeviceDescriptor_Read_Scaffold<Req> descriptorRead;
    descriptorRead.setDestAddress(0x1101);
    descriptorRead.setDataByte(2); // descriptor type 2
    EXPECT_EQ(hexText(written(descriptorRead)), "11 00 BC 60 00 00 11 01 01 03 02");
    // The last octet is now 02 instead of 00, yet the telegram stays valid: data bits do not take
    // part in the APCI check.
    EXPECT_TRUE(descriptorRead.isValid());

    // Nothing here sets the address type. The octet E0 comes from this service's group default, as
    // setDestAddress() is handed a bare number.
    GroupValue_Write_Scaffold<Req> groupWrite;
    groupWrite.setDestAddress(0x0901);
    groupWrite.getPayload().setBuffer({0x01, 0x02});
    EXPECT_EQ(hexText(written(groupWrite)), "11 00 BC E0 00 00 09 01 03 00 80 01 02");
}

TEST(ApplicationTelegramCatalogue, PropertyResponsesAreToldApart)
{
    const Bytes valueResponse = hex("29 00 BC 60 11 05 11 01 07 03 D6 00 0B 10 01 00 C5");
    FormatterReader<PropertyValue_Response_Scaffold<Ind>> response(valueResponse);
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(response.getPayload().getData(), hex("00 C5"));

    // Changes the message code and nothing else. The APCI and payload still fit, so the refusal
    // has to come from the code.
    Bytes asRequest = valueResponse;
    asRequest[0] = 0x11;
    EXPECT_FALSE(FormatterReader<PropertyValue_Response_Scaffold<Ind>>(asRequest).isValid());

    const Bytes descriptionResponse = hex("29 00 BC 60 11 05 11 01 08 03 D9 01 0B 02 83 00 0A F1");
    // The seven payload bytes are more than the four a property value needs, so reading succeeds
    // and it is the APCI 0x3D9 that makes the telegram invalid. An exception would fail the test.
    EXPECT_FALSE(FormatterReader<PropertyValue_Response_Scaffold<Ind>>(descriptionResponse).isValid());
    FormatterReader<PropertyDescription_Response_Scaffold<Ind>> description(descriptionResponse);
    EXPECT_TRUE(description.isValid());
    // Taken from the octets 00 0A near the end of the telegram.
    EXPECT_EQ(description.getPayload().getMaxNumberOfElements(), 10);

    // Three payload bytes, as the restart response expects, but under APCI 0x380 instead of 0x3A1.
    EXPECT_FALSE(FormatterReader<RestartType1_Response_Scaffold<Ind>>(hex("29 00 BC 60 11 05 11 01 04 03 80 00 00 05")).isValid());
}

TEST(ApplicationTelegramCatalogue, BroadcastResponsesReadInOneStep)
{
    // Control field AC has bit 4 clear, which marks a system broadcast, and E0 with destination
    // 0000 addresses everyone.
    FormatterReader<DomainAddress_Response_Scaffold<Ind>> domain(hex("29 00 AC E0 11 05 00 00 07 03 E2 A1 A2 A3 A4 A5 A6"));
    EXPECT_TRUE(domain.isValid());
    EXPECT_EQ(domain.getPayload().getRfDomainAddress(), SixByteArray(0xA1A2A3A4A5A6));

    FormatterReader<IndividualAddress_Response_Scaffold<Ind>> address(hex("29 00 BC E0 11 05 00 00 01 01 40"));
    EXPECT_TRUE(address.isValid());
    // This response has no payload. The address it reports is the sender's own, in the source
    // field.
    EXPECT_EQ(address.getSrcAddress(), 0x1105);

    FormatterReader<SystemNetworkParameter_Response_Scaffold<Ind>> parameter(
        hex("29 00 AC E0 11 05 00 00 06 01 C9 00 00 00 B0 01 02"));
    EXPECT_TRUE(parameter.isValid());
    // The property id fills the upper twelve bits of the octets 00 B0, so 0x00B0 shifted right by
    // four gives 11.
    EXPECT_EQ(parameter.getPayload().getPropertyId(), 11);
    EXPECT_EQ(parameter.getPayload().getTestInfo(), hex("01 02"));
}

// The payload is a six-byte serial number, a two-byte address and four reserved bytes, twelve in
// all, but ten are supplied. FormatterReader parses in its constructor, so declaring the object is
// enough to throw.
TEST(ApplicationTelegramCatalogue, SerialNumberWriteFromTooFewBytes)
{
    // The reserved 32-bit field finds only two bytes.
    tarvo::test::expectPocoFailure(
        [] { FormatterReader<IndividualAddressSerialNumber_Write_Scaffold<Req>> telegram(
                 hex("11 00 BC E0 00 00 00 00 0D 03 DE 01 02 03 04 05 06 11 01 00 00")); },
        "Buffer Overrun");
}

TEST(ApplicationTelegramCatalogue, Emi2ApplicationPdusTakeTheSamePayloads)
{
    // The same payload formatters as in the telegrams above, here under a bare application PDU
    // without message code, control fields or addresses. The APCI is a template argument, so
    // response and write can share one payload type and still differ.
    emi2::A_GenericDeviceDescriptor_PDU_Scaffold<NullFormatter, 0x300> descriptorRead;
    emi2::A_GenericDeviceDescriptor_PDU_Scaffold<DeviceDescriptorType0_Formatter, 0x340> descriptorResponse;
    emi2::A_GenericMemory_PDU_Scaffold<Memory_Read_Formatter, 0x200> memoryRead(3);
    emi2::A_GenericMemory_PDU_Scaffold<Memory_Data_Formatter, 0x240> memoryResponse;
    emi2::A_GenericMemory_PDU_Scaffold<Memory_Data_Formatter, 0x280> memoryWrite;
    ::A_PDU_Scaffold<PropertyValue_Read_Formatter, 0x3D5> propertyRead;
    ::A_PDU_Scaffold<PropertyValue_Data_Formatter, 0x3D6> propertyResponse;
    ::A_PDU_Scaffold<PropertyValue_Data_Formatter, 0x3D7> propertyWrite;
    ::A_PDU_Scaffold<NullFormatter, 0x380> restart;

    // size() counts the payload and leaves out the APCI octets, so a PDU with a NullFormatter has
    // size 0.
    EXPECT_EQ(descriptorRead.size(), 0u);
    EXPECT_EQ(descriptorResponse.size(), 2u);
    // The constructor argument 3 ends up in the APCI data bits, not in the payload.
    EXPECT_EQ(memoryRead.getApciData(), 3);
    memoryWrite.getPayload().setData({1, 2});
    // Two address bytes plus the two data bytes just set.
    EXPECT_EQ(memoryWrite.size(), 4u);
    EXPECT_EQ(memoryResponse.getApci(), 0x240);
    EXPECT_EQ(propertyRead.size(), 4u);
    EXPECT_EQ(propertyResponse.getApci(), 0x3D6);
    EXPECT_EQ(propertyWrite.getApci(), 0x3D7);
    EXPECT_EQ(restart.size(), 0u);
}
