/*
 * Tests how the APCI, the service code of a KNX application message, is read from and written to
 * its first two octets. getApci starts from the ten bits made of the low two bits of octet 0 and
 * all of octet 1, and returns either their top four bits or all ten. The list from getAPCICodes is
 * compared in full and then cross-checked against what getApci reads from default frames. The two
 * generic views are tested for the bits they keep and drop.
 */
#include "frame/FrameException.h"
#include "frame/knx/APCILong.h"
#include "frame/knx/APCIShort.h"
#include "frame/knx/Apci.h"
#include "frame/knx/CemiFrameRows.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using Bytes = std::vector<std::uint8_t>;

// 0x00 0xBF gives 0x0BF; its top four bits are 2, a short code, so the low six bits count as data.
// 0x03 0xD5 has 15 on top, which is not short, so all ten bits are the code. Codes 6 and 7 are
// short only while bits 5 to 3 are clear: 0x187 is 6, but 0x188 and 0x1C8 stay whole.
TEST(ApciTest, ApciOfAnApdu)
{
    struct Case
    {
        Bytes apdu;
        std::uint16_t apci;
    };
    const std::vector<Case> cases = {
        {{0x00, 0x80}, 2},          // group value write, data 0
        {{0x00, 0xBF}, 2},          // the data bits never count
        {{0xFC, 0x80}, 2},          // nor the TPCI bits
        {{0x03, 0xD5}, 0x3D5},      // property value read
        {{0x01, 0x80}, 6},          // ADC read
        {{0x01, 0x87}, 6},          // ADC read, channel 7
        {{0x01, 0x88}, 0x188},      // bits 5-3 set: a 10-bit code
        {{0x01, 0xC8, 0x00}, 0x1C8}, // system network parameter read
        {{0x01, 0xC7}, 7},          // ADC response
        {{0x01, 0x00}, 0x100},      // code 4 is not short
        {{0x03, 0xC1}, 0x3C1},      // routing table read
        {{0x03, 0x80}, 14},         // restart
        {{0x02, 0xFF}, 0x2FF},      // code 11
        {{0x03, 0xF1}, 0x3F1},      // S-A_Data
    };
    for (const Case& c : cases)
    {
        Bytes octets = c.apdu;
        EXPECT_EQ(getApci(Buffer(octets.data(), octets.size(), Buffer::Reference)), c.apci)
            << ::testing::PrintToString(c.apdu);
    }
    Bytes one{0x00};
    EXPECT_THROW(getApci(Buffer(one.data(), one.size(), Buffer::Reference)), BufferTooSmallException);

    // These eleven codes and the first five of the next list cover all sixteen four-bit values.
    for (std::uint16_t code : {0, 1, 2, 6, 7, 8, 9, 10, 12, 13, 14})
        EXPECT_TRUE(isShortApci(code)) << code;
    // The last three are too wide for four bits and must be rejected, not masked: 0x80 cut to four
    // bits would be 0 and pass as short.
    for (std::uint16_t code : {3, 4, 5, 11, 15, 16, 0x80, 0xFFFF})
        EXPECT_FALSE(isShortApci(code)) << code;
}

// Short services are listed with their four-bit code, such as 0x00E for RestartType0, and the
// others with ten bits. Variants of one service share a code, such as the three
// DomainAddressSerialNumberResponse classes at 0x3ED.
TEST(ApciTest, EveryApduClassByName)
{
    // name and APCI of every APDU view, sorted by name
    const std::vector<std::pair<std::string, std::uint16_t>> expected = {
        {"ADCRead", 0x006},
        {"ADCResponse", 0x007},
        {"APCILong", 0x000},
        {"APCIShort", 0x000},
        {"AuthorizeRequest", 0x3D1},
        {"AuthorizeResponse", 0x3D2},
        {"DeviceDescriptorRead", 0x00C},
        {"DeviceDescriptorResponse", 0x00D},
        {"DomainAddressRead", 0x3E1},
        {"DomainAddressResponsePl", 0x3E2},
        {"DomainAddressResponseRf", 0x3E2},
        {"DomainAddressSelectiveType0Read", 0x3E3},
        {"DomainAddressSelectiveType1Read", 0x3E3},
        {"DomainAddressSerialNumberRead", 0x3EC},
        {"DomainAddressSerialNumberResponseIp", 0x3ED},
        {"DomainAddressSerialNumberResponsePl", 0x3ED},
        {"DomainAddressSerialNumberResponseRf", 0x3ED},
        {"DomainAddressSerialNumberWriteIp", 0x3EE},
        {"DomainAddressSerialNumberWritePl", 0x3EE},
        {"DomainAddressSerialNumberWriteRf", 0x3EE},
        {"DomainAddressWritePl", 0x3E0},
        {"DomainAddressWriteRf", 0x3E0},
        {"FileStreamInfoReport", 0x3F0},
        {"FunctionPropertyCommand", 0x2C7},
        {"FunctionPropertyExtCommand", 0x1D4},
        {"FunctionPropertyExtStateRead", 0x1D5},
        {"FunctionPropertyExtStateResponse", 0x1D6},
        {"FunctionPropertyStateRead", 0x2C8},
        {"FunctionPropertyStateResponse", 0x2C9},
        {"FunctionPropertyStateResponse_Negative", 0x2C9},
        {"GroupPropValueInfoReport", 0x3EB},
        {"GroupPropValueRead", 0x3E8},
        {"GroupPropValueResponse", 0x3E9},
        {"GroupPropValueWrite", 0x3EA},
        {"GroupValueRead", 0x000},
        {"GroupValueResponse", 0x001},
        {"GroupValueResponseShort", 0x001},
        {"GroupValueWrite", 0x002},
        {"GroupValueWriteShort", 0x002},
        {"IndividualAddressRead", 0x100},
        {"IndividualAddressResponse", 0x140},
        {"IndividualAddressSerialNumberRead", 0x3DC},
        {"IndividualAddressSerialNumberResponse", 0x3DD},
        {"IndividualAddressSerialNumberWrite", 0x3DE},
        {"IndividualAddressWrite", 0x0C0},
        {"KeyResponse", 0x3D4},
        {"KeyWrite", 0x3D3},
        {"MemoryBitWrite", 0x3D0},
        {"MemoryExtRead", 0x1FD},
        {"MemoryExtReadResponse", 0x1FE},
        {"MemoryExtWrite", 0x1FB},
        {"MemoryExtWriteResponse", 0x1FC},
        {"MemoryRead", 0x008},
        {"MemoryResponse", 0x009},
        {"MemoryWrite", 0x00A},
        {"NetworkParameterRead", 0x3DA},
        {"NetworkParameterResponse", 0x3DB},
        {"NetworkParameterWrite", 0x3E4},
        {"PropertyDescriptionRead", 0x3D8},
        {"PropertyDescriptionResponse", 0x3D9},
        {"PropertyExtDescriptionRead", 0x1D2},
        {"PropertyExtDescriptionResponse", 0x1D3},
        {"PropertyExtValueInfoReport", 0x1D1},
        {"PropertyExtValueRead", 0x1CC},
        {"PropertyExtValueResponse", 0x1CD},
        {"PropertyExtValueWriteCon", 0x1CE},
        {"PropertyExtValueWriteConRes", 0x1CF},
        {"PropertyExtValueWriteUnCon", 0x1D0},
        {"PropertyValueRead", 0x3D5},
        {"PropertyValueResponse", 0x3D6},
        {"PropertyValueWrite", 0x3D7},
        {"RestartType0", 0x00E},
        {"RestartType1", 0x00E},
        {"RestartType1Response", 0x00E},
        {"RouterMemoryRead", 0x3C8},
        {"RouterMemoryResponse", 0x3C9},
        {"RouterMemoryWrite", 0x3CA},
        {"RouterStatusRead", 0x3CD},
        {"RouterStatusResponse", 0x3CE},
        {"RouterStatusWrite", 0x3CF},
        {"RoutingTableOpen", 0x3C0},
        {"RoutingTableRead", 0x3C1},
        {"RoutingTableResponse", 0x3C2},
        {"RoutingTableWrite", 0x3C3},
        {"SecureApdu", 0x3F1},
        {"SystemNetworkParameterRead", 0x1C8},
        {"SystemNetworkParameterResponse", 0x1C9},
        {"SystemNetworkParameterWrite", 0x1CA},
        {"UserMemoryBitWrite", 0x2C4},
        {"UserMemoryRead", 0x2C0},
        {"UserMemoryResponse", 0x2C1},
        {"UserMemoryWrite", 0x2C2},
        {"UserMessageManufacturer0", 0x2F8},
        {"UserMessageManufacturer1", 0x2F9},
        {"UserMessageManufacturer2", 0x2FA},
        {"UserMessageManufacturer3", 0x2FB},
        {"UserMessageManufacturer4", 0x2FC},
        {"UserMessageManufacturer5", 0x2FD},
        {"UserMessageManufacturer6", 0x2FE},
    };
    // The comparison covers names, codes and order, so an added or renamed class has to be entered
    // above at its sorted place.
    EXPECT_EQ(getAPCICodes(), expected);

    // what getApci reads from a default frame of each APDU class is the APCI listed for it
    for (const tarvo::test::FrameRow& r : tarvo::test::cemiFrameRows())
    {
        // The generic views take whatever APCI is set, so they have no code of their own to
        // compare.
        if (!r.hasApci || r.name == "APCILong" || r.name == "APCIShort")
            continue;
        const auto frame = r.makeDefault();
        // Names are unique in the list while codes are not, so the name is the search key.
        const auto listed = std::find_if(expected.begin(), expected.end(), [&r](const auto& e) { return e.first == r.name; });
        // Has to stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(listed, expected.end()) << r.name;
        // For example, a default RestartType1 starts with 0x03 0x81, which getApci reads as 14,
        // the listed 0x00E.
        EXPECT_EQ(getApci(*frame), listed->second) << r.name;
    }
}

TEST(ApciTest, GenericViewsKeepTpciAndDropHighBits)
{
    Bytes octets{0xFC, 0x00};
    APCILong wide(octets.data(), octets.size(), Buffer::Reference);
    // 0x5D5 is wider than ten bits. Cut to 0x1D5, it puts 01 in the low bits of octet 0, and 0xFC
    // becomes 0xFD with its upper six bits intact.
    wide.setAPCI(0x5D5);
    EXPECT_EQ(octets, (Bytes{0xFD, 0xD5}));
    EXPECT_EQ(wide.getAPCI(), 0x1D5);

    Bytes shortOctets{0x00, 0x3F};
    APCIShort narrow(shortOctets.data(), shortOctets.size(), Buffer::Reference);
    // The short code sits in bits 9 to 6: 2 shifted by 6 is 0x80, and the data 0x3F below it
    // stays, giving 0xBF.
    narrow.setAPCI(2);
    EXPECT_EQ(shortOctets, (Bytes{0x00, 0xBF}));
    // Six bits are left for data, so 0x41 is cut to 0x01 while the code above keeps its value.
    narrow.setDataShort(0x41);
    EXPECT_EQ(shortOctets, (Bytes{0x00, 0x81}));
    narrow.setAPCI(0x1E);
    EXPECT_EQ(narrow.getAPCI(), 0xE);

    APCILong grown;
    EXPECT_EQ(grown.getData().getSize(), 0u);
    grown.setData(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(grown.getSize(), 5u);
    EXPECT_THROW(APCIShort(1, 4), OutOfBoundsException);
}
