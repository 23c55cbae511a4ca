/*
 * Pins how application payloads are packed into octets and unpacked again, above all where several
 * values share an octet or a word. Each formatter is filled through its setters and compared with
 * written(), or fed literal octets through read() and queried through its getters. The return
 * value of read() is the number of octets consumed, which shows whether a payload takes the rest
 * of the buffer or leaves a tail. Some formatters trim an oversized value in the setter and others
 * only when writing, and the tests keep these two behaviours apart.
 */
#include "knx/ApplicationPayloads.h"
#include "knx/Buffer.h"
#include "knx/ExtendedMemoryAddress.h"
#include "knx/RestartDeviceEraseCodes.h"

#include "KnxTestSupport.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<std::uint8_t>;
using tarvo::test::written;

TEST(PropertyValuePayload, CountAndStartIndexShareTwoBytes)
{
    PropertyValue_Read_Formatter fresh;
    EXPECT_EQ(written(fresh), (Bytes{0, 0, 0, 0}));

    PropertyValue_Read_Formatter read;
    read.setPropertyId(11);
    read.setNumberOfElements(1);
    read.setStartIndex(1);
    // The count takes the upper four bits of the last two octets and the start index the lower
    // twelve: 1 << 12 | 1 = 0x1001.
    EXPECT_EQ(written(read), (Bytes{0x00, 0x0B, 0x10, 0x01}));

    PropertyValue_Read_Formatter parsed;
    EXPECT_EQ(parsed.read(Bytes{0x00, 0x0B, 0x10, 0x01}), 4u);
    EXPECT_EQ(parsed.getPropertyId(), 11);
    EXPECT_EQ(parsed.getNumberOfElements(), 1);
    EXPECT_EQ(parsed.getStartIndex(), 1);

    // 0xFABC splits into count 0xF and index 0xABC, the largest count the field can carry.
    parsed.read(Bytes{0x05, 0x0C, 0xFA, 0xBC});
    EXPECT_EQ(parsed.getObjectIndex(), 5);
    EXPECT_EQ(parsed.getNumberOfElements(), 15);
    EXPECT_EQ(parsed.getStartIndex(), 0xABC);
}

TEST(PropertyValuePayload, ValuesWiderThanTheirFieldKeepTheWireBehaviour)
{
    // The services reject such values before they build a telegram; the payload only packs.
    PropertyValue_Read_Formatter read;
    // 16 needs a fifth bit and 0x1000 a thirteenth. Both are cut off on writing, which leaves
    // zeros.
    read.setNumberOfElements(16);
    read.setStartIndex(0x1000);
    EXPECT_EQ(written(read), (Bytes{0, 0, 0x00, 0x00}));

    read.setNumberOfElements(17);
    read.setStartIndex(0x1001);
    // The getters still return the full values that were set. The cut happens only on the way to
    // the wire, where 17 becomes 1 and 0x1001 becomes 0x001.
    EXPECT_EQ(read.getNumberOfElements(), 17);
    EXPECT_EQ(read.getStartIndex(), 0x1001);
    EXPECT_EQ(written(read), (Bytes{0, 0, 0x10, 0x01}));
}

TEST(PropertyValuePayload, DataFollowsTheHead)
{
    PropertyValue_Data_Formatter data;
    EXPECT_EQ(data.read(Bytes{0x00, 0x0B, 0x10, 0x01, 0x00, 0xC5, 0x01, 0x02}), 8u);
    EXPECT_EQ(data.getStartIndex(), 1);
    // Everything after the four-octet head is data; its length is not checked against the element
    // count of 1.
    EXPECT_EQ(data.getData(), (Bytes{0x00, 0xC5, 0x01, 0x02}));
    EXPECT_EQ(data.size(), 8u);

    expectFailure([] { PropertyValue_Data_Formatter().read(Bytes{0x00, 0x0B, 0x10}); }, "Invalid Buffer");
}

TEST(PropertyDescriptionPayload, ResponseDecodes)
{
    PropertyDescription_Response_Formatter response;
    // 0x83 combines the write flag in the top bit with type 3. 0xF1 holds read level 15 in the
    // upper nibble and write level 1 in the lower.
    EXPECT_EQ(response.read(Bytes{0x01, 0x0B, 0x02, 0x83, 0x00, 0x0A, 0xF1}), 7u);
    EXPECT_EQ(response.getObjectIndex(), 1);
    EXPECT_EQ(response.getPropertyId(), 11);
    EXPECT_EQ(response.getPropertyIndex(), 2);
    EXPECT_TRUE(response.getWriteEnabled());
    EXPECT_EQ(response.getType(), 3);
    EXPECT_EQ(response.getMaxNumberOfElements(), 10);
    EXPECT_EQ(response.getReadLevel(), 15);
    EXPECT_EQ(response.getWriteLevel(), 1);

    PropertyDescription_Response_Formatter built;
    built.setObjectIndex(1);
    built.setPropertyId(11);
    built.setPropertyIndex(2);
    built.setWriteEnabled(true);
    built.setType(3);
    built.setMaxNumberOfElements(10);
    built.setReadLevel(15);
    built.setWriteLevel(1);
    EXPECT_EQ(written(built), (Bytes{0x01, 0x0B, 0x02, 0x83, 0x00, 0x0A, 0xF1}));

    expectFailure([] { PropertyDescription_Response_Formatter().read(Bytes{0x01, 0x0B, 0x02, 0x83, 0x00, 0x0A}); },
                  "Invalid Buffer");
}

TEST(FunctionPropertyPayload, ReturnCodeIsOptional)
{
    struct Case
    {
        Bytes wire;
        bool hasReturnCode;
        std::uint8_t returnCode;
        Bytes data;
    };
    // A missing return code and a return code of 0 both read as 0 through getReturnCode(), so
    // hasReturnCode() is the way to tell them apart.
    const Case cases[] = {
        {{0x01, 0x02}, false, 0, {}},
        {{0x01, 0x02, 0x07}, true, 0x07, {}},
        {{0x01, 0x02, 0x07, 0xAA, 0xBB}, true, 0x07, {0xAA, 0xBB}},
    };
    for (const Case& c : cases)
    {
        FunctionPropertyState_Response_Formatter response;
        EXPECT_EQ(response.read(c.wire), c.wire.size());
        EXPECT_EQ(response.getObjectIndex(), 1);
        EXPECT_EQ(response.getPropertyId(), 2);
        EXPECT_EQ(response.hasReturnCode(), c.hasReturnCode) << c.wire.size();
        EXPECT_EQ(response.getReturnCode(), c.returnCode);
        EXPECT_EQ(response.getData(), c.data);
    }

    FunctionPropertyState_Response_Formatter built;
    built.setReturnCode(0);
    built.setData({0x10});
    // Setting a return code of 0 still puts an octet on the wire: the third zero is the code,
    // after object index and property id.
    EXPECT_EQ(written(built), (Bytes{0x00, 0x00, 0x00, 0x10}));

    FunctionPropertyCommand_Formatter command;
    command.setObjectIndex(3);
    command.setPropertyId(0x34);
    // A command has no return code, so its data starts right after the property id.
    command.setData({0x00, 0x01});
    EXPECT_EQ(written(command), (Bytes{0x03, 0x34, 0x00, 0x01}));
}

TEST(DeviceDescriptorPayload, Type2ChannelInfo)
{
    using Type2 = DeviceDescriptorType2_Formatter;
    // The top three bits hold the count minus one and the low 13 bits the code: 0x2005 gives 1 + 1
    // = 2 channels with code 5.
    EXPECT_EQ(Type2::extractChannelCount(0x2005), 2);
    EXPECT_EQ(Type2::extractChannelCode(0x2005), 5);
    // An all-zero word is read as no channel at all, not as one channel with code 0.
    EXPECT_EQ(Type2::extractChannelCount(0), 0);
    EXPECT_EQ(Type2::extractChannelCode(0), 0);
    // With a count of 0 the code is dropped, because the zero word has no place for it.
    EXPECT_EQ(Type2::buildChannelInfo(0, 5), 0);

    Type2 codeFirst;
    codeFirst.setChannelCodeA(5);
    codeFirst.setChannelCountA(3);
    EXPECT_EQ(codeFirst.getChannelInfoA(), 0x4000); // the code was not kept while the count was 0

    Type2 countFirst;
    // Setting the count first gives the code a place to stay: (3 - 1) << 13 = 0x4000, plus 5.
    // Callers have to keep this order.
    countFirst.setChannelCountB(3);
    countFirst.setChannelCodeB(5);
    EXPECT_EQ(countFirst.getChannelInfoB(), 0x4005);
    EXPECT_EQ(countFirst.getChannelInfoA(), 0);

    Type2 full;
    full.setChannelInfoD(0x1FFF);
    // Going from one channel to eight changes the top three bits from 0 to 7 and leaves the 13
    // code bits alone.
    full.setChannelCountD(8);
    EXPECT_EQ(full.getChannelInfoD(), 0xFFFF);
    EXPECT_EQ(full.getChannelCountD(), 8);
    EXPECT_EQ(full.getChannelCodeD(), 0x1FFF);
}

TEST(DeviceDescriptorPayload, Type2DecodesAndProfile)
{
    DeviceDescriptorType2_Formatter type2;
    // Two octets each for manufacturer and application id, one for the version, one for the
    // profile, then four channel words A to D. The profile sits in the upper nibble, so 0x40 means
    // 4.
    const Bytes wire{0x00, 0x83, 0x12, 0x34, 0x07, 0x40, 0x20, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(type2.read(wire), 14u);
    EXPECT_EQ(type2.getManufacturer(), 0x0083);
    EXPECT_EQ(type2.getApplicationId(), 0x1234);
    EXPECT_EQ(type2.getApplicationVersion(), 7);
    EXPECT_EQ(type2.getManagementProfile(), 4);
    EXPECT_TRUE(type2.isLinkManagementProfile());
    EXPECT_FALSE(type2.isDmaProfile());
    EXPECT_EQ(type2.getChannelCountA(), 2);
    EXPECT_EQ(type2.getChannelCodeA(), 5);
    EXPECT_EQ(type2.getChannelCountC(), 0);
    EXPECT_EQ(type2.getChannelCountD(), 8);
    EXPECT_EQ(written(type2), wire);

    type2.setManagementProfile(8);
    EXPECT_TRUE(type2.isFecProfile());
    type2.setManagementProfile(0x1F); // the high bits do not fit the nibble
    // This setter trims at once, so the getter already returns the reduced value, unlike the
    // property value payload above.
    EXPECT_EQ(type2.getManagementProfile(), 0x0F);
    EXPECT_EQ(written(type2)[5], 0xF0);
}

TEST(DeviceDescriptorPayload, ResponseWithReplaceableDescriptor)
{
    DeviceDescriptor_Response_Formatter response;
    EXPECT_EQ(response.read(Bytes{0x07, 0x05}), 2u);
    EXPECT_EQ(response.getDescriptor(), (Bytes{0x07, 0x05}));

    // The formatter is shared with the response, so after the next read the typed result can be
    // fetched through type0 directly.
    auto type0 = std::make_shared<DeviceDescriptorType0_Formatter>();
    response.setDescriptorFormatter(type0);
    EXPECT_EQ(response.getFormatters().size(), 1u);
    response.read(Bytes{0x07, 0x05, 0x99});
    EXPECT_EQ(type0->getMaskVersion(), 0x0705);
    // The type 0 formatter takes just two octets, so the surplus 0x99 does not show up in the
    // descriptor.
    EXPECT_EQ(response.getDescriptor(), (Bytes{0x07, 0x05}));

    // A null pointer removes the child altogether. Asking for the descriptor then throws instead
    // of returning an empty vector.
    response.setDescriptorFormatter(nullptr);
    EXPECT_TRUE(response.getFormatters().empty());
    expectFailure([&] { response.getDescriptor(); }, "Formatter for descriptor not set");
}

TEST(MemoryPayload, AddressAndData)
{
    Memory_Read_Formatter read;
    // The read request consists of the address alone, so the last two octets are left unread.
    EXPECT_EQ(read.read(Bytes{0x01, 0x02, 0x03, 0x04}), 2u);
    EXPECT_EQ(read.getAddress(), 0x0102);
    expectFailure([&] { read.read(Bytes{0x01}); }, "Invalid Buffer");

    Memory_Data_Formatter data;
    data.setAddress(0x4000);
    data.setData({1, 2, 3});
    EXPECT_EQ(written(data), (Bytes{0x40, 0x00, 1, 2, 3}));
}

TEST(UserMemoryPayload, TwentyBitAddressing)
{
    UserMemory_Read_Formatter read;
    read.setAddress(0x12345);
    read.setNumber(4);
    // The first octet pairs address bits 19 to 16 with the number: 0x12345 with number 4 gives
    // 0x14, followed by 0x2345.
    EXPECT_EQ(written(read), (Bytes{0x14, 0x23, 0x45}));
    read.setNumber(2);
    // Changing the number must not disturb the address bits in the same octet.
    EXPECT_EQ(written(read), (Bytes{0x12, 0x23, 0x45}));
    EXPECT_EQ(read.getAddress(), 0x12345u);

    read.setAddress(0xF54321); // bits 23..20 are not kept
    EXPECT_EQ(read.getAddress(), 0x54321u);
    // Nor may a new address, even one that is too wide, spill into the number.
    EXPECT_EQ(read.getNumber(), 2);

    UserMemory_Data_Formatter data;
    EXPECT_EQ(data.read(Bytes{0x32, 0x10, 0x00, 0xAA, 0xBB}), 5u);
    EXPECT_EQ(data.getAddressExtension(), 3);
    EXPECT_EQ(data.getNumber(), 2);
    // Extension 3 is shifted left by 16 bits and joined with 0x1000.
    EXPECT_EQ(data.getAddress(), 0x31000u);
    EXPECT_EQ(data.getData(), (Bytes{0xAA, 0xBB}));
}

TEST(KeyPayload, KeysAreBigEndianAndNeedFourBytes)
{
    Authorize_Request_Formatter authorize;
    authorize.setKey(0x11223344);
    // One zero octet precedes the key, which then follows with its highest octet first.
    EXPECT_EQ(written(authorize), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44}));

    Key_Write_Formatter keyWrite;
    keyWrite.setLevel(3);
    keyWrite.setKey(0xFFFFFFFF);
    EXPECT_EQ(written(keyWrite), (Bytes{0x03, 0xFF, 0xFF, 0xFF, 0xFF}));

    Key_Write_Formatter parsed;
    // Reading does not roll back: after a caught failure the object holds a mix of new and earlier
    // values, so it should be read again before use.
    expectFailure([&] { parsed.read(Bytes{0x02, 0x01, 0x02}); }, "Buffer Overrun");
    EXPECT_EQ(parsed.getLevel(), 2) << "fields before the failing one keep their values";

    Key_Response_Formatter response;
    response.read(Bytes{0x01});
    EXPECT_EQ(response.getLevel(), 1);
}

TEST(RestartPayload, EraseCodesAndChannels)
{
    // 0 passes the check although it is missing from the supported codes and has no description,
    // so the list cannot replace isEraseCodeValid().
    EXPECT_TRUE(RestartDeviceEraseCodes::isEraseCodeValid(0));
    EXPECT_TRUE(RestartDeviceEraseCodes::isEraseCodeValid(8));
    EXPECT_FALSE(RestartDeviceEraseCodes::isEraseCodeValid(9));
    EXPECT_EQ(RestartDeviceEraseCodes::getSupportedEraseCodes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(RestartDeviceEraseCodes::getDescription(0), "Unknown");
    EXPECT_EQ(RestartDeviceEraseCodes::getDescription(4), "Reset application programm");
    EXPECT_EQ(RestartDeviceEraseCodes::getDescription(8), "Reset persistently application data");
    EXPECT_EQ(RestartDeviceEraseCodes::getDescription(9), "Unknown");
    // The channel is judged together with the erase code: code 1 allows channel 0 but not 3, while
    // code 5 allows 3.
    EXPECT_FALSE(RestartDeviceEraseCodes::isChannelNumberValid(1, 3));
    EXPECT_TRUE(RestartDeviceEraseCodes::isChannelNumberValid(1, 0));
    EXPECT_TRUE(RestartDeviceEraseCodes::isChannelNumberValid(5, 3));
    EXPECT_FALSE(RestartDeviceEraseCodes::isChannelNumberValid(0, 1));

    RestartType1_Formatter restart;
    restart.setEraseCode(2);
    restart.setChannelNumber(1);
    EXPECT_EQ(written(restart), (Bytes{0x02, 0x01}));

    RestartType1_Response_Formatter response;
    response.read(Bytes{0x00, 0x00, 0x05});
    EXPECT_EQ(response.getErrorCode(), 0);
    // The process time is a two-octet value after the error code, here 0x0005.
    EXPECT_EQ(response.getProcessTime(), 5);
}

TEST(ExtendedMemoryAddressTest, SplitsAndJoins)
{
    EXPECT_EQ(ExtendedMemoryAddress::buildExtendedAddress(1, 0x2345), 0x12345u);
    // The extension is the octet above the 16-bit base address, so 0xAB1234 splits into 0xAB and
    // 0x1234.
    EXPECT_EQ(ExtendedMemoryAddress::extractAddressExtension(0xAB1234), 0xAB);
    EXPECT_EQ(ExtendedMemoryAddress::extractBaseAddress(0xAB1234), 0x1234);
}
