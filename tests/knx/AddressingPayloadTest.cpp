/*
 * Pins down the byte layout of KNX addressing, network parameter and object link payloads.
 * Outgoing payloads are filled through setters and turned into bytes by written(); incoming ones
 * go through read(), which returns the number of bytes consumed, and are then checked with
 * getters. Multi-byte values stand with the high byte first. Further cases cover short input, bits
 * that must survive a setter, and flag positions that differ between related payloads.
 */
#include "knx/Buffer.h"
#include "knx/DomainAddressSelectiveType1_Read_Formatter.h"
#include "knx/DomainAddressSerialNumber_Response_Formatter.h"
#include "knx/DomainAddress_Write_Formatter.h"
#include "knx/IndividualAddressSerialNumber_Response_Formatter.h"
#include "knx/IndividualAddressSerialNumber_Write_Formatter.h"
#include "knx/IndividualAddress_Write_Formatter.h"
#include "knx/LocalisationReport_TestInfoAndResult.h"
#include "knx/NetworkParameter_Read_Formatter.h"
#include "knx/ObjectIndex_Response_TestInfoAndResult.h"
#include "knx/ReadObjectLink_Function.h"
#include "knx/ResponseObjectLink_Function.h"
#include "knx/SystemNetworkParameter_Read_Formatter.h"
#include "knx/WriteObjectLink_Function.h"

#include "KnxTestSupport.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<std::uint8_t>;
using tarvo::test::written;

namespace {

// Six different bytes, so a swapped or shifted byte in a layout shows up in the comparison.
const SixByteArray kSerial(0x01, 0x02, 0x03, 0x04, 0x05, 0x06);

} // namespace

TEST(AddressingPayload, IndividualAddressWrite)
{
    IndividualAddress_Write_Formatter write;
    write.setAddress(0x1101);
    EXPECT_EQ(written(write), (Bytes{0x11, 0x01}));
    write.setAddress(0x12345); // wider than the field: cut to 16 bits
    EXPECT_EQ(write.getAddress(), 0x2345u);
}

TEST(AddressingPayload, SerialNumberWrite)
{
    IndividualAddressSerialNumber_Write_Formatter write;
    write.setSerialNumber(kSerial);
    write.setNewAddress(0x1101);
    // Six bytes of serial number, two of address and four zero bytes make twelve.
    EXPECT_EQ(written(write), (Bytes{1, 2, 3, 4, 5, 6, 0x11, 0x01, 0, 0, 0, 0}));

    IndividualAddressSerialNumber_Write_Formatter parsed;
    // Only two of the four trailing bytes are there. The fields ahead of them have already been
    // stored when read() throws, so a failed read leaves the object partly filled.
    expectFailure([&] { parsed.read(Bytes{1, 2, 3, 4, 5, 6, 0x11, 0x01, 0, 0}); }, "Buffer Overrun");
    EXPECT_EQ(parsed.getSerialNumber(), kSerial);
    EXPECT_EQ(parsed.getNewAddress(), 0x1101u);
}

TEST(AddressingPayload, SerialNumberResponses)
{
    IndividualAddressSerialNumber_Response_Formatter response;
    // The domain address takes two bytes here, and the two 0xFF bytes after it count towards the
    // ten consumed without affecting either field.
    EXPECT_EQ(response.read(Bytes{1, 2, 3, 4, 5, 6, 0x00, 0x42, 0xFF, 0xFF}), 10u);
    EXPECT_EQ(response.getSerialNumber(), kSerial);
    EXPECT_EQ(response.getDomainAddress(), 0x42u);
    expectFailure([&] { response.read(Bytes{1, 2, 3, 4, 5, 6, 0x00, 0x42, 0xFF}); }, "Invalid Buffer");

    DomainAddressSerialNumber_Response_Formatter domain;
    EXPECT_EQ(domain.read(Bytes{1, 2, 3, 4, 5, 6, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}), 12u);
    EXPECT_EQ(domain.getSerialNumber(), kSerial);
    // The domain address takes six bytes in this payload, and the number's highest byte, 0xA1,
    // comes first.
    EXPECT_EQ(domain.getDomainAddress(), SixByteArray(0xA1A2A3A4A5A6));

    DomainAddress_Write_Formatter write;
    write.setDomainAddress(SixByteArray(0xA1A2A3A4A5A6));
    EXPECT_EQ(written(write), (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
}

TEST(AddressingPayload, SelectiveDomainRead)
{
    DomainAddressSelectiveType1_Read_Formatter read;
    EXPECT_EQ(read.size(), 14u);
    read.setDefaults();
    EXPECT_TRUE(read.isValid());
    read.setStartDomainAddress(SixByteArray(1));
    // The type 1 set by setDefaults() comes first. The start address fills the next six bytes, so
    // its value 1 lands in the seventh byte; the remaining seven stay zero.
    EXPECT_EQ(written(read), (Bytes{0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    read.setType(0);
    EXPECT_FALSE(read.isValid());
}

TEST(NetworkParameterPayload, PropertyIdLayouts)
{
    SystemNetworkParameter_Read_Formatter fresh;
    fresh.setPropertyId(0x0B);
    // The property id sits four bits up in the last two bytes: 0x0B << 4 = 0xB0.
    EXPECT_EQ(written(fresh), (Bytes{0x00, 0x00, 0x00, 0xB0}));

    SystemNetworkParameter_Read_Formatter parsed;
    parsed.read(Bytes{0x00, 0x0B, 0x00, 0xB5});
    EXPECT_EQ(parsed.getObjectType(), 11);
    EXPECT_EQ(parsed.getPropertyId(), 11);
    parsed.setPropertyId(0x0D);
    // Only the id changes, from 0xB to 0xD. The low four bits read from the buffer, 5, must be
    // kept, which turns 0xB5 into 0xD5.
    EXPECT_EQ(written(parsed), (Bytes{0x00, 0x0B, 0x00, 0xD5}));

    NetworkParameter_Read_Formatter network;
    network.setObjectType(11);
    network.setPropertyId(53);
    network.setTestInfo({0x01});
    // In this payload the property id has a byte of its own, 53 = 0x35, and the test info follows
    // unchanged.
    EXPECT_EQ(written(network), (Bytes{0x00, 0x0B, 0x35, 0x01}));
    NetworkParameter_Read_Formatter networkParsed;
    // Three bytes are the complete fixed part; input that ends there is valid and gives an empty
    // test info.
    EXPECT_EQ(networkParsed.read(Bytes{0x00, 0x0B, 0x35}), 3u);
    EXPECT_TRUE(networkParsed.getTestInfo().empty());
}

TEST(NetworkParameterPayload, TestInfoLayouts)
{
    ObjectIndex_Response_TestInfoAndResult result;
    // Start instance and number of instances take one byte each, followed by the three object
    // indexes.
    EXPECT_EQ(result.read(Bytes{0x01, 0x03, 0x04, 0x05, 0x06}), 5u);
    EXPECT_EQ(result.getStartInstance(), 1);
    EXPECT_EQ(result.getNumberOfInstances(), 3);
    EXPECT_EQ(result.getObjectIndexes(), (Bytes{0x04, 0x05, 0x06}));

    LocalisationReport_TestInfoAndResult report;
    report.read(Bytes{0xFF, 0x01, 0x02});
    // The leading 0xFF is not part of the channel number, which comes from the two bytes after it.
    EXPECT_EQ(report.getChannelNumber(), 0x0102);
}

TEST(ObjectLinkPayload, FlagsAndLayouts)
{
    WriteObjectLink_Function write;
    EXPECT_EQ(written(write), Bytes(12, 0));
    write.setDeleteFlag(true);
    EXPECT_EQ(write.getFlags(), 0x02);
    EXPECT_TRUE(write.isDeleteFlagSet());
    EXPECT_FALSE(write.isSendFlagSet());
    write.setSendFlag(true);
    write.setAddressExtensionTypeFlag(true);
    EXPECT_EQ(write.getFlags(), 0x07);
    write.setDeleteFlag(false);
    // Clearing delete removes only bit 0x02 from 0x07, leaving send and address extension at 0x05.
    EXPECT_EQ(write.getFlags(), 0x05);
    write.setSerialNumber(kSerial);
    write.setGroupAddress(0x0901);
    write.setGroupObjectIndex(0x0010);
    // The flags are followed by a zero byte, then six bytes of serial number, two of group address
    // and two of object index.
    EXPECT_EQ(written(write), (Bytes{0x05, 0x00, 1, 2, 3, 4, 5, 6, 0x09, 0x01, 0x00, 0x10}));

    ResponseObjectLink_Function response;
    response.setAddressExtensionTypeFlag(true);
    // The response has its own bit positions: 0x02 means address extension here but delete in the
    // write payload, so the flag values cannot be shared. It also lacks the zero byte after the
    // flags and is therefore 11 bytes long instead of 12.
    EXPECT_EQ(response.getFlags(), 0x02);
    EXPECT_EQ(response.size(), 11u);
    response.read(Bytes{0x01, 1, 2, 3, 4, 5, 6, 0x09, 0x01, 0x00, 0x10});
    EXPECT_TRUE(response.isSendFlagSet());
    // read() replaces the flags as a whole, so the address extension flag set earlier is gone.
    EXPECT_FALSE(response.isAddressExtensionTypeFlagSet());
    EXPECT_EQ(response.getGroupAddress(), 0x0901);

    ReadObjectLink_Function read;
    read.setCode(1);
    read.setGroupObjectIndex(0x0203);
    read.setIterator(4);
    // The code takes one byte, the object index two and the iterator one.
    EXPECT_EQ(written(read), (Bytes{0x01, 0x02, 0x03, 0x04}));
}
