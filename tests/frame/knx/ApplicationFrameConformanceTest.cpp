/*
 * Describes KNX application layer frame classes for group values, individual addresses, network
 * parameters, memory, restart, routers and manufacturer messages as one table, and runs a shared
 * check over it. A row names a class, the octets of its default frame, their number, the keys of
 * its own fields, and sample octets with the values they must decode to. manufacturerRow builds
 * the rows of seven near-identical classes, and applicationFrameRows returns the whole table to
 * the two tests. The row order matters, because the second test compares a list of class names
 * taken from the table.
 */
#include "frame/knx/ApplicationFrameRows.h"
#include "frame/knx/GroupValueRead.h"
#include "frame/knx/GroupValueResponse.h"
#include "frame/knx/GroupValueResponseShort.h"
#include "frame/knx/GroupValueWrite.h"
#include "frame/knx/GroupValueWriteShort.h"
#include "frame/knx/IndividualAddressRead.h"
#include "frame/knx/IndividualAddressResponse.h"
#include "frame/knx/IndividualAddressSerialNumberRead.h"
#include "frame/knx/IndividualAddressSerialNumberResponse.h"
#include "frame/knx/IndividualAddressSerialNumberWrite.h"
#include "frame/knx/IndividualAddressWrite.h"
#include "frame/knx/MemoryBitWrite.h"
#include "frame/knx/MemoryRead.h"
#include "frame/knx/MemoryResponse.h"
#include "frame/knx/MemoryWrite.h"
#include "frame/knx/NetworkParameterRead.h"
#include "frame/knx/NetworkParameterResponse.h"
#include "frame/knx/NetworkParameterWrite.h"
#include "frame/knx/RestartType0.h"
#include "frame/knx/RestartType1.h"
#include "frame/knx/RestartType1Response.h"
#include "frame/knx/RouterMemoryRead.h"
#include "frame/knx/RouterMemoryResponse.h"
#include "frame/knx/RouterMemoryWrite.h"
#include "frame/knx/RouterStatusRead.h"
#include "frame/knx/RouterStatusResponse.h"
#include "frame/knx/RouterStatusWrite.h"
#include "frame/knx/RoutingTableOpen.h"
#include "frame/knx/RoutingTableRead.h"
#include "frame/knx/RoutingTableResponse.h"
#include "frame/knx/RoutingTableWrite.h"
#include "frame/knx/UserMemoryBitWrite.h"
#include "frame/knx/UserMemoryRead.h"
#include "frame/knx/UserMemoryResponse.h"
#include "frame/knx/UserMemoryWrite.h"
#include "frame/knx/UserMessageManufacturer0.h"
#include "frame/knx/UserMessageManufacturer1.h"
#include "frame/knx/UserMessageManufacturer2.h"
#include "frame/knx/UserMessageManufacturer3.h"
#include "frame/knx/UserMessageManufacturer4.h"
#include "frame/knx/UserMessageManufacturer5.h"
#include "frame/knx/UserMessageManufacturer6.h"
#include "support/OctetStrings.h"

#include <gtest/gtest.h>

using namespace tarvo::frame::knx;
using namespace tarvo::test;

namespace {

/// The seven manufacturer user messages differ only in APCI and name.
template <class Message>
FrameRow manufacturerRow()
{
    // The row is written in octets, so the low eight bits of the code are cut out here; for
    // UserMessageManufacturer0, 0x2F8 gives 0xF8.
    const auto low = static_cast<std::uint8_t>(Message::Descriptor.apci & 0xFF);
    // The leading 0x02 holds the top two bits of the code, so this helper fits only classes with
    // codes from 0x200 to 0x2FF. The first sample ends after the code and expects empty data. The
    // second starts with 0xFE, which is 0x02 with the six upper bits set, and must still give the
    // same code.
    return row<Message>({0x02, low}, 2, {"data"})
        .decodes({0x02, low}, {{"apci", v16(Message::Descriptor.apci)}, {"data", vbytes({})}})
        .decodes({0xFE, low, 1, 2, 3}, {{"apci", v16(Message::Descriptor.apci)}, {"data", vbytes({1, 2, 3})}});
}

} // namespace

namespace tarvo::test {

// Lies outside the unnamed namespace, so other source files can link to it. Samples check
// decoding, not consistency: GroupValueResponse is fed 00 80, the code of a group write, and must
// report 2. Whoever adds a class has to raise the count in the first test and, if the class has a
// variable tail, extend the list in the second.
std::vector<FrameRow> applicationFrameRows()
{
    // The key lists name the fields a class adds. The apci key is not among them although the
    // samples check it, which is why GroupValueRead has an empty list.
    const Keys numberAddress{"number", "address"};
    // In MemoryRead, MemoryResponse and MemoryWrite the number shares octet 1 with the code: 02 7F
    // is 0x27F, whose top four bits are 9 and low six bits 63. The other classes using this list
    // have a ten-bit code and keep the number in octet 2. The number is not matched against the
    // data: 63 stands beside two data octets.
    const Keys numberAddressData{"number", "address", "data"};
    // Octet 2 is split in these classes: 0x31 is extension 3 in the high half and number 1 in the
    // low half. UserMemoryBitWrite does not use this list, because there octet 2 is the number
    // alone and 0x80 reads as 128.
    const Keys userMemory{"address_extension", "number", "address"};
    const Keys userMemoryData{"address_extension", "number", "address", "data"};
    // The object type is octets 2 and 3 and the PID the whole of octet 4, unlike the twelve-bit
    // PID of the system network parameter frames. NetworkParameterResponse needs its own list
    // because its tail goes by test_info_response.
    const Keys networkParameter{"object_type", "pid", "test_info"};
    // Both fields are bits of octet 1 below the short code 14: the response is bit 5 and the type
    // bit 0. 0x9E therefore gives 0 and 0, with bits 1 to 4 ignored, and 0xA1 gives 1 and 1. The
    // octets 03 A1 00 00 05 appear under two classes: RestartType1 reads an erase code and a
    // channel and drops the 05, while RestartType1Response reads an error code and a process time
    // of 5 from octets 3 and 4.
    const Keys restart{"response", "restart_type"};
    const Bytes serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
    // Default serial number. In the response row four more octets follow it, and in the write row
    // the new address and four more. Those four count towards the size, 2 + 6 + 4 = 12 and 2 + 6 +
    // 2 + 4 = 14, but no key reports them.
    const Bytes zeros(6, 0);
    // The group value rows show two ways of carrying data. In the short classes it is the low six
    // bits of octet 1, so 0x6A splits into code 1 and data 42, and a third octet is ignored. In
    // the long classes it starts at octet 2, so 00 BF has empty data although its low bits are
    // set. Some rows without a tail get a surplus octet, such as 0x99 in
    // IndividualAddressResponse, which must reach no key.
    return {
        row<GroupValueRead>({0x00, 0x00}, 2, {}).decodes({0x00, 0x00, 0x05}, {{"apci", v16(0)}}),
        row<GroupValueResponse>({0x00, 0x40}, 2, {"data"})
            .decodes({0x00, 0x80, 0x0C, 0x1A}, {{"apci", v16(2)}, {"data", vbytes({0x0C, 0x1A})}}),
        row<GroupValueResponseShort>({0x00, 0x40}, 2, {"data"})
            .decodes({0x00, 0x6A}, {{"apci", v16(1)}, {"data", v8(42)}}),
        row<GroupValueWrite>({0x00, 0x80}, 2, {"data"}).decodes({0x00, 0xBF}, {{"apci", v16(2)}, {"data", vbytes({})}}),
        row<GroupValueWriteShort>({0x00, 0x80}, 2, {"data"})
            .decodes({0x00, 0xBF}, {{"apci", v16(2)}, {"data", v8(63)}})
            .decodes({0xFC, 0x80, 0x07}, {{"apci", v16(2)}, {"data", v8(0)}}),

        row<IndividualAddressWrite>({0x00, 0xC0, 0x00, 0x00}, 4, {"new_address"})
            .decodes({0x00, 0xC0, 0x11, 0x05}, {{"apci", v16(0x0C0)}, {"new_address", v16(4357)}}),
        row<IndividualAddressRead>({0x01, 0x00}, 2, {})
            .decodes({0x01, 0x00}, {{"apci", v16(256)}})
            .decodes({0xFD, 0x00}, {{"apci", v16(256)}}),
        row<IndividualAddressResponse>({0x01, 0x40}, 2, {}).decodes({0x01, 0x40, 0x99}, {{"apci", v16(320)}}),
        row<IndividualAddressSerialNumberRead>(concat({{0x03, 0xDC}, zeros}), 8, {"serial_number"})
            .decodes(concat({{0x03, 0xDC}, serial}), {{"apci", v16(988)}, {"serial_number", vbytes(serial)}}),
        row<IndividualAddressSerialNumberResponse>(concat({{0x03, 0xDD}, zeros, {0, 0, 0, 0}}), 12, {"serial_number"})
            .decodes(concat({{0x03, 0xDD}, serial, {1, 2, 3, 4}}),
                     {{"apci", v16(989)}, {"serial_number", vbytes(serial)}}),
        row<IndividualAddressSerialNumberWrite>(concat({{0x03, 0xDE}, zeros, Bytes(6, 0)}), 14,
                                                {"serial_number", "new_address"})
            .decodes(concat({{0x03, 0xDE}, serial, {0x11, 0x05, 9, 9, 9, 9}}),
                     {{"apci", v16(990)}, {"serial_number", vbytes(serial)}, {"new_address", v16(0x1105)}}),

        row<NetworkParameterRead>({0x03, 0xDA, 0, 0, 0}, 5, networkParameter)
            .decodes({0x03, 0xDA, 0x00, 0x00, 0x0B, 0x01},
                     {{"apci", v16(986)}, {"object_type", v16(0)}, {"pid", v8(11)}, {"test_info", vbytes({0x01})}}),
        row<NetworkParameterResponse>({0x03, 0xDB, 0, 0, 0}, 5, {"object_type", "pid", "test_info_response"})
            .decodes(
                {0x03, 0xDA, 0x00, 0x00, 0x0B, 0x01},
                {{"apci", v16(986)}, {"object_type", v16(0)}, {"pid", v8(11)}, {"test_info_response", vbytes({0x01})}}),
        row<NetworkParameterWrite>({0x03, 0xE4, 0, 0, 0}, 5, networkParameter)
            .decodes({0x03, 0xE4, 0x01, 0x0B, 0x0C},
                     {{"apci", v16(996)}, {"object_type", v16(0x010B)}, {"pid", v8(12)}, {"test_info", vbytes({})}}),

        row<MemoryRead>({0x02, 0x01, 0, 0}, 4, numberAddress)
            .decodes({0x02, 0x01, 0x12, 0x34}, {{"apci", v16(8)}, {"number", v8(1)}, {"address", v16(0x1234)}}),
        row<MemoryResponse>({0x02, 0x41, 0, 0}, 4, numberAddressData)
            .decodes({0x02, 0x7F, 0x00, 0x10, 0xAA, 0xBB},
                     {{"apci", v16(9)}, {"number", v8(63)}, {"address", v16(16)}, {"data", vbytes({0xAA, 0xBB})}}),
        row<MemoryWrite>({0x02, 0x81, 0, 0}, 4, numberAddressData)
            .decodes({0x02, 0x81, 0x00, 0x10},
                     {{"apci", v16(10)}, {"number", v8(1)}, {"address", v16(0x10)}, {"data", vbytes({})}}),
        row<MemoryBitWrite>({0x03, 0xD0, 0, 0, 0}, 5, numberAddressData)
            .decodes(
                {0x03, 0xD0, 0x02, 0x12, 0x34, 0x0F, 0xF0},
                {{"apci", v16(0x3D0)}, {"number", v8(2)}, {"address", v16(0x1234)}, {"data", vbytes({0x0F, 0xF0})}}),

        row<UserMemoryRead>({0x02, 0xC0, 0x01, 0, 0}, 5, userMemory)
            .decodes({0x02, 0xC0, 0x31, 0x12, 0x34},
                     {{"apci", v16(0x2C0)}, {"address_extension", v8(3)}, {"number", v8(1)}, {"address", v16(0x1234)}}),
        row<UserMemoryResponse>({0x02, 0xC1, 0x01, 0, 0}, 5, userMemoryData)
            .decodes({0x02, 0xC1, 0xF2, 0x00, 0x01, 0xAA}, {{"apci", v16(0x2C1)},
                                                            {"address_extension", v8(15)},
                                                            {"number", v8(2)},
                                                            {"address", v16(1)},
                                                            {"data", vbytes({0xAA})}}),
        row<UserMemoryWrite>({0x02, 0xC2, 0x01, 0, 0}, 5, userMemoryData)
            .decodes({0x02, 0xC2, 0x01, 0x00, 0x00}, {{"apci", v16(0x2C2)},
                                                      {"address_extension", v8(0)},
                                                      {"number", v8(1)},
                                                      {"address", v16(0)},
                                                      {"data", vbytes({})}}),
        row<UserMemoryBitWrite>({0x02, 0xC4, 0, 0, 0}, 5, numberAddressData)
            .decodes({0x02, 0xC4, 0x80, 0x01, 0x02, 0x0F},
                     {{"apci", v16(0x2C4)}, {"number", v8(0x80)}, {"address", v16(0x0102)}, {"data", vbytes({0x0F})}}),

        row<RestartType0>({0x03, 0x80}, 2, restart)
            .decodes({0x03, 0x9E}, {{"apci", v16(14)}, {"response", v8(0)}, {"restart_type", v8(0)}}),
        row<RestartType1>({0x03, 0x81, 0, 0}, 4, {"response", "restart_type", "erase_code", "channel_number"})
            .decodes({0x03, 0x81, 0x02, 0x00}, {{"apci", v16(14)},
                                                {"response", v8(0)},
                                                {"restart_type", v8(1)},
                                                {"erase_code", v8(2)},
                                                {"channel_number", v8(0)}})
            .decodes({0x03, 0xA1, 0x00, 0x00, 0x05}, {{"apci", v16(14)},
                                                      {"response", v8(1)},
                                                      {"restart_type", v8(1)},
                                                      {"erase_code", v8(0)},
                                                      {"channel_number", v8(0)}}),
        row<RestartType1Response>({0x03, 0xA1, 0, 0, 0}, 5, {"response", "restart_type", "error_code", "process_time"})
            .decodes({0x03, 0xA1, 0x00, 0x00, 0x05}, {{"apci", v16(14)},
                                                      {"response", v8(1)},
                                                      {"restart_type", v8(1)},
                                                      {"error_code", v8(0)},
                                                      {"process_time", v16(5)}}),

        row<RoutingTableOpen>({0x03, 0xC0}, 2, {}).decodes({0x03, 0xC0, 0x07}, {{"apci", v16(960)}}),
        row<RoutingTableRead>({0x03, 0xC1, 0, 0, 0}, 5, numberAddress)
            .decodes({0x03, 0xC1, 0x04, 0x01, 0x20}, {{"apci", v16(961)}, {"number", v8(4)}, {"address", v16(288)}}),
        row<RoutingTableResponse>({0x03, 0xC2, 0, 0, 0}, 5, numberAddressData)
            .decodes({0x03, 0xC2, 0, 0, 0},
                     {{"apci", v16(962)}, {"number", v8(0)}, {"address", v16(0)}, {"data", vbytes({})}}),
        row<RoutingTableWrite>({0x03, 0xC3, 0, 0, 0}, 5, numberAddressData)
            .decodes(
                {0x03, 0xC3, 0x04, 0x01, 0x20, 0xAA, 0xBB, 0xCC},
                {{"apci", v16(963)}, {"number", v8(4)}, {"address", v16(288)}, {"data", vbytes({0xAA, 0xBB, 0xCC})}}),

        row<RouterMemoryRead>({0x03, 0xC8, 0, 0, 0}, 5, numberAddress)
            .decodes({0x03, 0xC8, 0x01, 0xFF, 0xFE}, {{"apci", v16(968)}, {"number", v8(1)}, {"address", v16(0xFFFE)}}),
        row<RouterMemoryResponse>({0x03, 0xC9, 0, 0, 0}, 5, numberAddressData)
            .decodes({0x03, 0xC9, 0, 0, 0},
                     {{"apci", v16(969)}, {"number", v8(0)}, {"address", v16(0)}, {"data", vbytes({})}}),
        row<RouterMemoryWrite>({0x03, 0xCA, 0, 0, 0}, 5, numberAddressData)
            .decodes({0x03, 0xCA, 0x02, 0x10, 0x00, 0x01, 0x02},
                     {{"apci", v16(970)}, {"number", v8(2)}, {"address", v16(4096)}, {"data", vbytes({0x01, 0x02})}}),
        row<RouterStatusRead>({0x03, 0xCD, 0}, 3, {"function"})
            .decodes({0x03, 0xCD, 0x01}, {{"apci", v16(973)}, {"function", v8(1)}}),
        row<RouterStatusResponse>({0x03, 0xCE, 0}, 3, {"function"})
            .decodes({0x03, 0xCE, 0x5A}, {{"apci", v16(974)}, {"function", v8(90)}})
            .decodes({0x03, 0xCE, 0x5A, 0x77}, {{"apci", v16(974)}, {"function", v8(90)}}),
        row<RouterStatusWrite>({0x03, 0xCF, 0}, 3, {"function"})
            .decodes({0x03, 0xCF, 0xFF}, {{"apci", v16(975)}, {"function", v8(255)}}),

        manufacturerRow<UserMessageManufacturer0>(),
        manufacturerRow<UserMessageManufacturer1>(),
        manufacturerRow<UserMessageManufacturer2>(),
        manufacturerRow<UserMessageManufacturer3>(),
        manufacturerRow<UserMessageManufacturer4>(),
        manufacturerRow<UserMessageManufacturer5>(),
        manufacturerRow<UserMessageManufacturer6>(),
    };
}

} // namespace tarvo::test

TEST(ApplicationFrameConformanceTest, EveryClass)
{
    const std::vector<FrameRow> all = applicationFrameRows();
    // Catches a row dropped by accident, since the loop below would then just run one check fewer
    // and still pass.
    EXPECT_EQ(all.size(), 42u);
    for (const FrameRow& r : all)
        checkFrameRow(r);
}

TEST(ApplicationFrameConformanceTest, SizedConstructorOnExactlyTheClassesWithATail)
{
    // These classes end in data or test info of free length. GroupValueResponseShort and
    // GroupValueWriteShort have a data key too but are absent, since their data lies inside octet
    // 1. IndividualAddressSerialNumberResponse is absent as well, because its trailing octets
    // belong to its fixed twelve.
    const std::vector<std::string> expected{"GroupValueResponse",
                                            "GroupValueWrite",
                                            "NetworkParameterRead",
                                            "NetworkParameterResponse",
                                            "NetworkParameterWrite",
                                            "MemoryResponse",
                                            "MemoryWrite",
                                            "MemoryBitWrite",
                                            "UserMemoryResponse",
                                            "UserMemoryWrite",
                                            "UserMemoryBitWrite",
                                            "RoutingTableResponse",
                                            "RoutingTableWrite",
                                            "RouterMemoryResponse",
                                            "RouterMemoryWrite",
                                            "UserMessageManufacturer0",
                                            "UserMessageManufacturer1",
                                            "UserMessageManufacturer2",
                                            "UserMessageManufacturer3",
                                            "UserMessageManufacturer4",
                                            "UserMessageManufacturer5",
                                            "UserMessageManufacturer6"};
    // The vectors are compared element by element, so the names above follow the order of the
    // rows, and moving a row means moving its name.
    EXPECT_EQ(sizedFrames(applicationFrameRows()), expected);
}
