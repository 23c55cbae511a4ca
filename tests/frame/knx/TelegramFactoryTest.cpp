/*
 * Checks the telegram factory against a table giving, for each telegram name, its number, its
 * default octets and the keys its builder reads. The first three tests walk that table: one
 * compares numbers, default frames and decoded keys, one feeds each key values at and beyond its
 * limits, and one feeds keys that must have no effect. The last two use hand-written cases, for
 * names the map does not hold and for exact octets or exception classes. Each test puts values in
 * a PropertyCollection, builds by name through knx::factory, and compares either the resulting
 * octets or the type of what was thrown. Adding or changing a builder therefore means changing its
 * table row too.
 */
#include "frame/FrameException.h"
#include "frame/knx/TelegramFactory.h"
#include "frame/knx/TelegramMap.h"
#include "support/FrameConformance.h"
#include "support/Outcome.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// One telegram as the builder tables describe it: its number and name, its default frame and
/// its keys in the order applied. A key is "name:8", ":16" or ":32" (an integer and the width it
/// is converted to), "name:6B" (a field of that many bytes) or "name:*" (all bytes of the value).
struct TelegramRow
{
    // The value TelegramMap has to return for the name. Numbers start at 1, which leaves 0 free as
    // the answer for a name that is not found.
    int number;
    // The exact, case-sensitive text passed to the map and the factory. It is what identifies a
    // row, because default octets can coincide: GroupValueWrite and GroupValueWriteShort both
    // start as 00 80.
    const char* name;
    // Hex octets of the frame built from an empty collection. Their count also serves as the base
    // size in the key width test, so a wrong length here makes several checks fail.
    const char* defaults;
    // Keys separated by spaces, or an empty string for a telegram that takes none. The order
    // matters, since it is compared with the order in which the frame's decoded form lists them.
    const char* keys;
};

// The widths in the key column are conversion widths, not the space taken in the frame.
// FileStreamInfoReport has two ":8" keys yet its default frame holds one octet after 03 F0, so
// both share that octet. Where a key list is split over two string literals, the first must end in
// a space; without it "read_level_access:8" and "write_level_access:8" would run together into a
// single token and be parsed wrongly.
const TelegramRow Telegrams[] = {
    {1, "ADCRead", "01 80 00", "channel_nr:8 read_count:8"},
    {2, "ADCResponse", "01 C0 00 00 00", "channel_nr:8 read_count:8 sum:16"},
    {3, "APCILong", "00 00", "data:*"},
    {4, "APCIShort", "00 00", "data_short:8 data:*"},
    {5, "AuthorizeRequest", "03 D1 00 00 00 00 00", "key:32"},
    {6, "AuthorizeResponse", "03 D2 00", "level:8"},
    {7, "ControlField1", "BC",
     "frame_type_flag:8 repeat_flag:8 system_broadcast_flag:8 priority:8 acknowledge_request_flag:8 confirm_flag:8"},
    {8, "ControlField2", "60", "destination_address_type:8 hop_count:8 extended_frame_format:8"},
    {9, "DeviceDescriptorRead", "03 00", "descriptor_type:8"},
    {10, "DeviceDescriptorResponse", "03 40", "descriptor_type:8 device_descriptor:*"},
    {11, "DomainAddressRead", "03 E1", ""},
    {12, "DomainAddressResponsePl", "03 E2 00 00", "domain_address:16"},
    {13, "DomainAddressResponseRf", "03 E2 00 00 00 00 00 00", "domain_address:6B"},
    {14, "DomainAddressSelectiveType0Read", "03 E3 00 00 00 00 00",
     "type:8 domain_address_base:8 individual_address_start:16 individual_address_range:8"},
    {15, "DomainAddressSelectiveType1Read", "03 E3 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "type:8 domain_address_start:6B domain_address_end:6B reserved:8"},
    {16, "DomainAddressSerialNumberRead", "03 EC 00 00 00 00 00 00", "serial_number:6B"},
    {17, "DomainAddressSerialNumberResponseIp",
     "03 ED 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "serial_number:6B multicast_address:32 routing_security_version:8 backbone_key:16B"},
    {18, "DomainAddressSerialNumberResponsePl", "03 ED 00 00 00 00 00 00 00 00", "serial_number:6B domain_address:16"},
    {19, "DomainAddressSerialNumberResponseRf", "03 ED 00 00 00 00 00 00 00 00 00 00 00 00",
     "serial_number:6B domain_address:6B"},
    {20, "DomainAddressSerialNumberWriteIp", "03 EE 00 00 00 00 00 00 00 00 00 00",
     "serial_number:6B multicast_address:32"},
    {21, "DomainAddressSerialNumberWritePl", "03 EE 00 00 00 00 00 00 00 00", "serial_number:6B domain_address:16"},
    {22, "DomainAddressSerialNumberWriteRf", "03 EE 00 00 00 00 00 00 00 00 00 00 00 00",
     "serial_number:6B domain_address:6B"},
    {23, "DomainAddressWritePl", "03 E0 00 00", "domain_address:16"},
    {24, "DomainAddressWriteRf", "03 E0 00 00 00 00 00 00", "domain_address:6B"},
    {25, "FileStreamInfoReport", "03 F0 00", "file_handle:8 file_block_sequence_number:8 file_block:*"},
    {26, "FunctionPropertyCommand", "02 C7 00 00", "object_index:8 property_id:8 data:*"},
    {27, "FunctionPropertyExtCommand", "01 D4 00 00 00 10 01",
     "interface_object_type:16 object_instance:16 property_id:16 data:*"},
    {28, "FunctionPropertyExtStateRead", "01 D5 00 00 00 10 01",
     "interface_object_type:16 object_instance:16 property_id:16 data:*"},
    {29, "FunctionPropertyExtStateResponse", "01 D6 00 00 00 10 01 00",
     "interface_object_type:16 object_instance:16 property_id:16 return_code:8 data:*"},
    {30, "FunctionPropertyStateRead", "02 C8 00 00", "object_index:8 property_id:8 data:*"},
    {31, "FunctionPropertyStateResponse", "02 C9 00 00 00", "object_index:8 property_id:8 return_code:8 data:*"},
    {32, "FunctionPropertyStateResponse_Negative", "02 C9 00 00", "object_index:8 property_id:8"},
    {33, "GenericMPropNegative", "00 00 00 01 00 10 01 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16 error:8"},
    {34, "GenericMPropWithData", "00 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {35, "GenericMPropWithoutData", "00 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16"},
    {36, "GenericMessage", "00", "message_code:8 data:*"},
    {37, "GroupPropValueInfoReport", "03 EB 00 00 00 00", "object_type:16 object_instance:8 property_id:8 data:*"},
    {38, "GroupPropValueRead", "03 E8 00 00 00 00", "object_type:16 object_instance:8 property_id:8"},
    {39, "GroupPropValueResponse", "03 E9 00 00 00 00", "object_type:16 object_instance:8 property_id:8 data:*"},
    {40, "GroupPropValueWrite", "03 EA 00 00 00 00", "object_type:16 object_instance:8 property_id:8 data:*"},
    {41, "GroupValueRead", "00 00", ""},
    {42, "GroupValueResponse", "00 40", "data:*"},
    {43, "GroupValueResponseShort", "00 40", "data:8"},
    {44, "GroupValueWrite", "00 80", "data:*"},
    {45, "GroupValueWriteShort", "00 80", "data:8"},
    {46, "IndividualAddressRead", "01 00", ""},
    {47, "IndividualAddressResponse", "01 40", ""},
    {48, "IndividualAddressSerialNumberRead", "03 DC 00 00 00 00 00 00", "serial_number:6B"},
    {49, "IndividualAddressSerialNumberResponse", "03 DD 00 00 00 00 00 00 00 00 00 00", "serial_number:6B"},
    {50, "IndividualAddressSerialNumberWrite", "03 DE 00 00 00 00 00 00 00 00 00 00 00 00",
     "serial_number:6B new_address:16"},
    {51, "IndividualAddressWrite", "00 C0 00 00", "new_address:16"},
    {52, "KeyResponse", "03 D4 00", "level:8"},
    {53, "KeyWrite", "03 D3 00 00 00 00 00", "level:8 key:32"},
    {54, "MFuncProp", "00 00 00 01 00", "message_code:8 interface_object_type:16 object_instance:8 property_id:8"},
    {55, "MFuncPropCommandReq", "F8 00 00 01 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 data:*"},
    {56, "MFuncPropStateReadCon", "FA 00 00 01 00 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 return_code:8 data:*"},
    {57, "MFuncPropStateReadReq", "F9 00 00 01 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 data:*"},
    {58, "MFuncPropCon", "00 00 00 01 00 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 return_code:8 data:*"},
    {59, "MFuncPropReq", "00 00 00 01 00",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 data:*"},
    {60, "MPropInfoInd", "F7 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {61, "MPropReadCon", "FB 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {62, "MPropReadReq", "FC 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16"},
    {63, "MPropWriteCon", "F5 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16"},
    {64, "MPropWriteReq", "F6 00 00 01 00 10 01",
     "message_code:8 interface_object_type:16 object_instance:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {65, "MResetInd", "F0", "message_code:8"},
    {66, "MResetReq", "F1", "message_code:8"},
    {67, "MemoryBitWrite", "03 D0 00 00 00", "number:8 address:16 data:*"},
    {68, "MemoryExtRead", "01 FD 01 00 00 00", "number:8 address:32"},
    {69, "MemoryExtReadResponse", "01 FE 00 00 00 00", "return_code:8 address:32 data:*"},
    {70, "MemoryExtWrite", "01 FB 01 00 00 00", "number:8 address:32 data:*"},
    {71, "MemoryExtWriteResponse", "01 FC 00 00 00 00", "return_code:8 address:32 data:*"},
    {72, "MemoryRead", "02 01 00 00", "number:8 address:16"},
    {73, "MemoryResponse", "02 41 00 00", "number:8 address:16 data:*"},
    {74, "MemoryWrite", "02 81 00 00", "number:8 address:16 data:*"},
    {75, "NPDU", "00", "length:8"},
    {76, "NetworkParameterRead", "03 DA 00 00 00", "object_type:16 pid:8 test_info:*"},
    {77, "NetworkParameterResponse", "03 DB 00 00 00", "object_type:16 pid:8 test_info_response:*"},
    {78, "NetworkParameterWrite", "03 E4 00 00 00", "object_type:16 pid:8 test_info:*"},
    {79, "PropertyDescriptionRead", "03 D8 00 00 00", "object_index:8 property_id:8 property_index:8"},
    {80, "PropertyDescriptionResponse", "03 D9 00 00 00 00 00 00 00",
     "object_index:8 property_id:8 property_index:8 write_enabled:8 type:8 max_nr_of_elem:16 read_level_access:8 "
     "write_level_access:8"},
    {81, "PropertyExtDescriptionRead", "01 D2 00 00 00 10 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 description_type:8 property_index:16"},
    {82, "PropertyExtDescriptionResponse", "01 D3 00 00 00 10 01 00 01 00 00 00 00 00 00 00 00",
     "interface_object_type:16 object_instance:16 property_id:16 description_type:8 property_index:16 main_dpt:16 "
     "sub_dpt:16 write_enabled:8 pdt:8 max_nr_of_elem:16 read_level_access:8 write_level_access:8"},
    {83, "PropertyExtValueInfoReport", "01 D1 00 00 00 10 01 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16 data:*"},
    {84, "PropertyExtValueRead", "01 CC 00 00 00 10 01 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16"},
    {85, "PropertyExtValueResponse", "01 CD 00 00 00 10 01 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16 data:*"},
    {86, "PropertyExtValueWriteCon", "01 CE 00 00 00 10 01 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16 data:*"},
    {87, "PropertyExtValueWriteConRes", "01 CF 00 00 00 10 01 01 00 01 00",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16 return_code:8"},
    {88, "PropertyExtValueWriteUnCon", "01 D0 00 00 00 10 01 01 00 01",
     "interface_object_type:16 object_instance:16 property_id:16 nr_of_elem:8 start_index:16 data:*"},
    {89, "PropertyValueRead", "03 D5 00 00 10 01", "object_index:8 property_id:8 nr_of_elem:8 start_index:16"},
    {90, "PropertyValueResponse", "03 D6 00 00 10 01",
     "object_index:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {91, "PropertyValueWrite", "03 D7 00 00 10 01", "object_index:8 property_id:8 nr_of_elem:8 start_index:16 data:*"},
    {92, "RestartType0", "03 80", "response:8 restart_type:8"},
    {93, "RestartType1", "03 81 00 00", "response:8 restart_type:8 erase_code:8 channel_number:8"},
    {94, "RestartType1Response", "03 A1 00 00 00", "response:8 restart_type:8 error_code:8 process_time:16"},
    {95, "RouterMemoryRead", "03 C8 00 00 00", "number:8 address:16"},
    {96, "RouterMemoryResponse", "03 C9 00 00 00", "number:8 address:16 data:*"},
    {97, "RouterMemoryWrite", "03 CA 00 00 00", "number:8 address:16 data:*"},
    {98, "RouterStatusRead", "03 CD 00", "function:8"},
    {99, "RouterStatusResponse", "03 CE 00", "function:8"},
    {100, "RouterStatusWrite", "03 CF 00", "function:8"},
    {101, "RoutingTableOpen", "03 C0", ""},
    {102, "RoutingTableRead", "03 C1 00 00 00", "number:8 address:16"},
    {103, "RoutingTableResponse", "03 C2 00 00 00", "number:8 address:16 data:*"},
    {104, "RoutingTableWrite", "03 C3 00 00 00", "number:8 address:16 data:*"},
    {105, "SCF", "00",
     "tool_access:8 security_algorithm_identifier:8 system_broadcast_flag:8 security_application_layer_service:8"},
    {106, "SecureApdu", "03 F1 00 00 00 00 00 00 00 00 00 00 00",
     "scf:8 seq_nr:6B data:* message_authentication_code:4B"},
    {107, "SystemNetworkParameterRead", "01 C8 00 00 00 00", "object_type:16 pid:16 test_info:*"},
    {108, "SystemNetworkParameterResponse", "01 C9 00 00 00 00", "object_type:16 pid:16 test_info_response:*"},
    {109, "SystemNetworkParameterWrite", "01 CA 00 00 00 00", "object_type:16 pid:16 test_info:*"},
    {110, "TPDU", "00", "data_control_flag:8 numbered:8 seq_no:8 control_data:8"},
    {111, "UserMemoryBitWrite", "02 C4 00 00 00", "number:8 address:16 data:*"},
    {112, "UserMemoryRead", "02 C0 01 00 00", "address_extension:8 number:8 address:16"},
    {113, "UserMemoryResponse", "02 C1 01 00 00", "address_extension:8 number:8 address:16 data:*"},
    {114, "UserMemoryWrite", "02 C2 01 00 00", "address_extension:8 number:8 address:16 data:*"},
    {115, "UserMessageManufacturer0", "02 F8", "data:*"},
    {116, "UserMessageManufacturer1", "02 F9", "data:*"},
    {117, "UserMessageManufacturer2", "02 FA", "data:*"},
    {118, "UserMessageManufacturer3", "02 FB", "data:*"},
    {119, "UserMessageManufacturer4", "02 FC", "data:*"},
    {120, "UserMessageManufacturer5", "02 FD", "data:*"},
    {121, "UserMessageManufacturer6", "02 FE", "data:*"},
};

/// One key of a row: an integer of `width` bits, a byte field of `octets` octets, or all bytes.
struct RowKey
{
    // The text before the colon, used unchanged as the property name.
    std::string name;
    unsigned width = 0; ///< 8, 16 or 32 for an integer, else 0
    std::size_t octets = 0; ///< a byte field's octets; 0 with width 0: all bytes of the value
};

// Splits the key column at white space and each token at its colon. "address:16" gives width 16,
// "seq_nr:6B" gives octets 6, and "data:*" leaves both at 0. An empty column gives an empty
// vector, so loops over the keys of such a row simply do nothing.
std::vector<RowKey> rowKeys(const TelegramRow& row)
{
    std::vector<RowKey> keys;
    std::istringstream in(row.keys);
    std::string token;
    while (in >> token)
    {
        // A token must have a colon with something after it. Without a colon, find returns npos,
        // npos + 1 wraps to 0, and the whole token would be taken as the size; with nothing after
        // the colon, back() would be called on an empty string.
        const std::size_t colon = token.find(':');
        RowKey key{token.substr(0, colon)};
        const std::string size = token.substr(colon + 1);
        // The byte suffix has to be tested before the plain number, because stoul stops at the
        // first non-digit: "6B" would otherwise be read as an integer of width 6.
        if (size.back() == 'B')
            key.octets = std::stoul(size.substr(0, size.size() - 1));
        else if (size != "*")
            key.width = static_cast<unsigned>(std::stoul(size));
        keys.push_back(key);
    }
    return keys;
}

// Builds only for the side effect of failing and drops the frame. A build that throws nothing
// yields typeid(void), so comparing the result with an exception type also catches a value that
// was wrongly accepted.
std::type_index thrownBy(const std::string& name, const PropertyCollection& collection)
{
    return outcomeOf([&] { knx::factory(name, collection); }).type;
}

// Turns a null frame into an empty vector so that callers can compare without a check of their
// own. No row has an empty default frame, so a telegram that was not built still shows up as a
// mismatch.
Bytes built(const std::string& name, const PropertyCollection& collection)
{
    const auto frame = knx::factory(name, collection);
    return frame ? frame->getVector() : Bytes{};
}

} // namespace

// Runs each row with an empty collection, so what is seen is the builder's defaults alone. It also
// ties the key column to the frame class, which keeps the builder tables and the decoding side in
// step.
TEST(TelegramFactoryTest, EveryTelegramHasItsNumberItsDefaultFrameAndItsKeys)
{
    // Compares the counts first, and stops the test on a difference. The loop below visits only
    // rows of the table, so a builder without a row would otherwise go unnoticed.
    ASSERT_EQ(std::size(Telegrams), TelegramFactory::builderCount());
    const PropertyCollection empty;
    for (const TelegramRow& row : Telegrams)
    {
        // Adds the telegram's name to the message of a failure inside this iteration, which would
        // otherwise not tell which row it concerns.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TelegramMap::instance().find(row.name), row.number);
        const auto frame = knx::factory(row.name, empty);
        // This is an assertion that ends the test, not an expectation, because the frame is
        // dereferenced right after it.
        ASSERT_TRUE(frame);
        // The expected text goes through hex and back through hexText, so both sides have the same
        // formatting and a failure prints readable octets.
        EXPECT_EQ(hexText(frame->getVector()), hexText(hex(row.defaults)));
        // The caller must be the sole owner: a higher count would mean the factory kept a
        // reference, and two builds could then share one changeable frame.
        EXPECT_EQ(frame.use_count(), 1);

        // The buffer form has to give the same octets as the frame form. It must also own its
        // memory, since a buffer that only referred to the frame's octets would depend on a frame
        // the caller never receives.
        const Buffer buffer = knx::factoryBuffer(row.name, empty);
        EXPECT_TRUE(buffer.isOwner());
        EXPECT_EQ(buffer.getVector(), hex(row.defaults));

        // the frame class's decoded form shows the same keys in the same order
        PropertyCollection decoded;
        // Drops what the decoded form adds on its own: the "apci" key and the keys starting with
        // "frame.". Calling rfind with position 0 tests for a prefix only, and the dot matters, as
        // ControlField1's "frame_type_flag" is a real key and must stay.
        Keys shown;
        for (const std::string& key : decodedKeys(*frame, decoded))
            if (key != "apci" && key.rfind("frame.", 0) != 0)
                shown.push_back(key);
        // Both lists keep their order, so a key decoded in a different position fails here just as
        // a missing or additional one does.
        Keys listed;
        for (const RowKey& key : rowKeys(row))
            listed.push_back(key.name);
        EXPECT_EQ(shown, listed);
    }
}

// Sets one key at a time and leaves the others at their defaults, so an exception or a change in
// size can come only from the key named in the trace.
TEST(TelegramFactoryTest, EveryKeyIsReadWithItsConversionWidth)
{
    for (const TelegramRow& row : Telegrams)
    {
        // The length of the default frame, the reference for the sizes below. An integer or a
        // fixed byte field must leave it as it is, while a "*" field adds to it.
        const std::size_t size = hex(row.defaults).size();
        for (const RowKey& key : rowKeys(row))
        {
            SCOPED_TRACE(std::string(row.name) + " " + key.name);
            // One collection serves all the steps for a key; setting the property again replaces
            // the earlier value, so each build sees just the latest one.
            PropertyCollection c;
            if (key.width != 0)
            {
                // The largest value that fits: 255, 65535 or 4294967295. The shift is done in 64
                // bits because shifting a 32-bit integer by 32 is undefined, and because most + 1
                // must still be representable for the widest keys.
                const std::uint64_t most = (std::uint64_t{1} << key.width) - 1;
                c.setProperty(key.name, most);
                // The largest value is accepted even where the field has fewer bits than the
                // conversion width, so only the size is compared here and not the octets.
                EXPECT_EQ(built(row.name, c).size(), size);
                // One more than the maximum, such as 256 for an 8-bit key, must be refused and not
                // wrapped to 0.
                c.setProperty(key.name, most + 1);
                EXPECT_EQ(thrownBy(row.name, c), typeid(Poco::RangeException));
                // Text is allowed for an integer key but has to parse as a number, so this fails
                // with a syntax error, whereas the octets tried next cannot be converted at all
                // and give a bad cast.
                c.setProperty(key.name, std::string("one"));
                EXPECT_EQ(thrownBy(row.name, c), typeid(Poco::SyntaxException));
                c.setProperty(key.name, Bytes{1});
                EXPECT_EQ(thrownBy(row.name, c), typeid(Poco::BadCastException));
                // The checks below are for byte fields, which expect the opposite: there an
                // integer is the wrong type.
                continue;
            }
            // A byte field takes a byte vector only. Neither a number nor text is converted, and
            // "01" is not read as hex digits.
            c.setProperty(key.name, 1);
            EXPECT_EQ(thrownBy(row.name, c), typeid(Poco::BadCastException));
            c.setProperty(key.name, std::string("01"));
            EXPECT_EQ(thrownBy(row.name, c), typeid(Poco::BadCastException));
            if (key.octets != 0)
            {
                // One octet short must throw, while two too many are accepted with the surplus
                // ignored. For a "6B" key that means 5 octets fail and 8 build a frame of the
                // default size.
                c.setProperty(key.name, Bytes(key.octets - 1, 0xA5));
                EXPECT_EQ(thrownBy(row.name, c), typeid(BufferTooSmallException));
                c.setProperty(key.name, Bytes(key.octets + 2, 0xA5));
                EXPECT_EQ(built(row.name, c).size(), size);
            }
            else
            {
                // A "*" field starts out empty and takes the value whole, so three octets lengthen
                // the frame by exactly three, wherever the field stands in it.
                c.setProperty(key.name, Bytes{0xA1, 0xA2, 0xA3});
                EXPECT_EQ(built(row.name, c).size(), size + 3);
            }
        }
    }
}

// Covers two ways a property may have no effect: its name is not one of the telegram's keys, or
// the name is a key but the value is an empty Var.
TEST(TelegramFactoryTest, KeysATelegramDoesNotListAndEmptyValuesChangeNothing)
{
    // Starts with names that no row lists, among them "apci" and "frame.data" and near misses such
    // as "Data", "dataa" and "SeqNo", which would match if names were compared loosely. The loop
    // then adds the keys of all rows; the set removes repeats.
    std::set<std::string> every{"apci", "frame.data", "frame.name", "Data", "dataa", "SeqNo", "MessageCode"};
    for (const TelegramRow& row : Telegrams)
        for (const RowKey& key : rowKeys(row))
            every.insert(key.name);
    for (const TelegramRow& row : Telegrams)
    {
        SCOPED_TRACE(row.name);
        // The row's own keys, needed to leave them out when the foreign ones are collected.
        std::set<std::string> own;
        PropertyCollection emptyValues;
        for (const RowKey& key : rowKeys(row))
        {
            own.insert(key.name);
            // An empty Var differs from an empty string: the property exists but holds no value,
            // so the builder skips it, while an empty string on an integer key is a syntax error.
            emptyValues.setProperty(key.name, Poco::Dynamic::Var());
        }
        // The text is deliberately one that neither an integer nor a byte key can convert. If a
        // builder read a foreign key, it would throw, so an unchanged frame shows that the key was
        // not looked at.
        PropertyCollection others;
        for (const std::string& key : every)
            if (own.count(key) == 0)
                others.setProperty(key, std::string("not for this telegram"));
        EXPECT_EQ(hexText(built(row.name, others)), hexText(hex(row.defaults)));
        EXPECT_EQ(hexText(built(row.name, emptyValues)), hexText(hex(row.defaults)));
    }
}

// An unknown name is not an error for the factory: it yields a null frame or an empty buffer and
// throws nothing, so callers have to check the result.
TEST(TelegramFactoryTest, NamesOutsideTheMapBuildNothing)
{
    // The first, a middle and the last number, as anchors for the failing lookups below.
    EXPECT_EQ(TelegramMap::instance().find("ADCRead"), 1);
    EXPECT_EQ(TelegramMap::instance().find("MFuncPropCon"), 58);
    EXPECT_EQ(TelegramMap::instance().find("UserMessageManufacturer6"), 121);
    // Two calls must return the same object, not equal copies.
    EXPECT_EQ(&TelegramMap::instance(), &TelegramMap::instance());
    // The collection holds a usable value, so an empty result is due to the name and not to
    // missing data.
    const PropertyCollection c = collectionOf({{"data", Bytes{1, 2}}});
    // Near misses of real names: empty, a prefix, lower case, a trailing space, an added digit,
    // and a number one past the last manufacturer telegram. Lookup has to be exact, without
    // trimming or ignoring case.
    for (const char* name : {"", "ADC", "groupvalueread", "GroupValueRead ", "GroupValueRead1", "UserMessageManufacturer7"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(TelegramMap::instance().find(name), 0);
        EXPECT_FALSE(knx::factory(name, c));
        const Buffer buffer = knx::factoryBuffer(name, c);
        EXPECT_EQ(buffer.getSize(), 0u);
        EXPECT_TRUE(buffer.isEmpty());
    }
}

namespace {

/// A build and its result: the octets, or the class of the failure (and its message where given).
struct Vector
{
    const char* name;
    Entries entries;
    const char* octets;
    // The default typeid(void) stands for a build that throws nothing, the same value outcomeOf
    // reports in that case.
    std::type_index failure = typeid(void);
    // Null means the text is not compared, so most failing cases depend on the exception class
    // alone.
    const char* message = nullptr;
};

// The exception class is a template argument so that a case names it once and typeid is taken
// here. The match is exact: a class derived from E would not satisfy it.
template <class E>
Vector fails(const char* name, Entries entries, const char* message = nullptr)
{
    // The octets are an empty string and not null, because the test appends them to its trace text
    // for failing cases too.
    return {name, std::move(entries), "", typeid(E), message};
}

// Distinct rising octets show where a field begins, ends and is cut: sequence(1, 8) is 01 to 08,
// and a six-octet serial number must keep 01 to 06. Values past 255 wrap to 0.
Bytes sequence(std::uint8_t first, std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

} // namespace

// Fixes exact octets and which failure wins. Conversion comes before cutting to the field: 65 is
// 0x41, fits 8 bits and is then cut to six, giving 00 81, while 256 is refused outright. When two
// keys are bad, the one earlier in the table's key order decides: channel_nr 300 reports a range
// error before the text in read_count is parsed.
TEST(TelegramFactoryTest, VectorsAndTheirFailures)
{
    // Fields that share octets must not disturb each other. In FunctionPropertyExtCommand two
    // 12-bit fields fill three octets: object_instance 0x1234 is cut to 0x234 and property_id
    // stays 0x001, giving 23 40 01. In MemoryWrite, number 100 is 0x64, cut to six bits as 0x24,
    // and with 0x80 makes A4. In SystemNetworkParameterRead the 12-bit pid sits in the upper bits,
    // so 0xABC becomes AB C0. Empty octets are refused for serial_number but leave
    // message_authentication_code at its default.
    const std::vector<Vector> vectors = {
        {"PropertyValueRead", {{"property_id", 11}}, "03 D5 00 0B 10 01"},
        {"PropertyValueRead", {{"property_id", std::string("11")}}, "03 D5 00 0B 10 01"},
        {"PropertyValueRead", {{"property_id", Poco::Dynamic::Var()}}, "03 D5 00 00 10 01"},
        {"PropertyValueRead", {{"apci", 0x3D6}, {"frame.data", Bytes{1}}, {"propertyid", 3}}, "03 D5 00 00 10 01"},
        fails<Poco::SyntaxException>("PropertyValueRead", {{"property_id", std::string()}}),
        fails<Poco::SyntaxException>("PropertyValueRead", {{"property_id", std::string("0x0B")}}),
        {"GroupValueRead", {{"data", 1}, {"apci", 2}}, "00 00"},
        {"IndividualAddressRead", {}, "01 00"},
        {"GroupValueWriteShort", {{"data", 1}}, "00 81"},
        {"GroupValueWriteShort", {{"data", 65}}, "00 81"},
        fails<Poco::RangeException>("GroupValueWriteShort", {{"data", 256}}),
        fails<Poco::BadCastException>("GroupValueWriteShort", {{"data", Bytes{1}}}),
        {"GroupValueResponseShort", {}, "00 40"},
        {"DeviceDescriptorRead", {{"descriptor_type", 2}}, "03 02"},
        {"IndividualAddressWrite", {{"new_address", 4357}}, "00 C0 11 05"},
        {"DomainAddressWritePl", {{"domain_address", 4660}}, "03 E0 12 34"},
        {"DomainAddressResponsePl", {{"domain_address", 4660}}, "03 E2 12 34"},
        {"KeyResponse", {{"level", 2}}, "03 D4 02"},
        {"RouterStatusWrite", {{"function", 1}}, "03 CF 01"},
        {"AuthorizeRequest", {{"key", 0x11223344u}}, "03 D1 00 11 22 33 44"},
        {"KeyWrite", {{"level", 1}, {"key", 0xFFFFFFFFu}}, "03 D3 01 FF FF FF FF"},
        {"MResetReq", {}, "F1"},
        {"MResetInd", {}, "F0"},
        {"MResetReq", {{"message_code", 240}}, "F0"},
        {"NPDU", {{"length", 5}}, "05"},
        {"MemoryRead", {{"number", 4}, {"address", 16384}}, "02 04 40 00"},
        {"ControlField1", {{"priority", 0}}, "B0"},
        {"ControlField1", {{"priority", 7}}, "BC"},
        fails<Poco::RangeException>("ControlField1", {{"priority", 256}}),
        {"APCILong", {{"data", Bytes{0x11, 0x22}}}, "00 00 11 22"},
        {"APCILong", {{"data", Bytes{}}}, "00 00"},
        {"APCIShort", {{"data_short", 5}}, "00 05"},
        {"DomainAddressSerialNumberRead", {{"serial_number", sequence(1, 8)}}, "03 EC 01 02 03 04 05 06"},
        fails<BufferTooSmallException>("DomainAddressSerialNumberRead", {{"serial_number", sequence(1, 5)}}),
        fails<BufferTooSmallException>("DomainAddressSerialNumberRead", {{"serial_number", Bytes{}}}),
        fails<Poco::BadCastException>("DomainAddressSerialNumberRead", {{"serial_number", 1}}),
        {"DomainAddressSelectiveType1Read", {{"type", 0}}, "03 E3 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"DomainAddressSerialNumberResponseRf",
         {{"serial_number", sequence(1, 6)}, {"domain_address", sequence(0xA1, 6)}},
         "03 ED 01 02 03 04 05 06 A1 A2 A3 A4 A5 A6"},
        fails<Poco::RangeException>("ADCRead", {{"channel_nr", 300}, {"read_count", std::string("many")}}),
        {"MemoryWrite", {{"data", Bytes{0xAA, 0xBB, 0xCC}}}, "02 81 00 00 AA BB CC"},
        fails<Poco::BadCastException>("MemoryWrite", {{"data", std::string("0102")}}),
        {"MemoryWrite", {{"number", 100}}, "02 A4 00 00"},
        {"MemoryWrite", {{"number", std::string("12")}}, "02 8C 00 00"},
        fails<Poco::RangeException>("MemoryWrite", {{"number", 300}}),
        fails<Poco::SyntaxException>("MemoryWrite", {{"number", std::string()}}),
        fails<Poco::RangeException>("MemoryWrite", {{"number", -1}}, "Value too small."),
        fails<Poco::RangeException>("MemoryWrite", {{"number", 300}, {"address", std::string("high")}}),
        {"FunctionPropertyExtCommand", {{"object_instance", 0x1234}}, "01 D4 00 00 23 40 01"},
        {"FunctionPropertyExtCommand", {{"property_id", 0xABC}, {"object_instance", 0x1234}}, "01 D4 00 00 23 4A BC"},
        {"MemoryExtWrite", {{"address", 0x12345678u}}, "01 FB 01 34 56 78"},
        fails<Poco::RangeException>("MemoryExtWrite", {{"address", std::uint64_t{0x100000000}}}),
        {"IndividualAddressSerialNumberRead", {{"serial_number", sequence(1, 8)}}, "03 DC 01 02 03 04 05 06"},
        {"SecureApdu", {{"message_authentication_code", Bytes{}}}, "03 F1 00 00 00 00 00 00 00 00 00 00 00"},
        fails<BufferTooSmallException>("SecureApdu", {{"message_authentication_code", Bytes{1, 2}}}),
        {"SecureApdu",
         {{"scf", 0xFF}, {"seq_nr", sequence(1, 6)}, {"data", Bytes{0xD1, 0xD2, 0xD3, 0xD4}},
          {"message_authentication_code", Bytes{0xC1, 0xC2, 0xC3, 0xC4}}},
         "03 F1 07 01 02 03 04 05 06 D1 D2 D3 D4 C1 C2 C3 C4"},
        {"MPropInfoInd", {{"data", Bytes{9}}}, "F7 00 00 01 00 10 01 09"},
        {"MPropInfoInd", {{"message_code", 0}}, "00 00 00 01 00 10 01"},
        {"MPropReadReq", {{"start_index", 0x1FFF}, {"nr_of_elem", 0x12}}, "FC 00 00 01 00 2F FF"},
        {"PropertyExtValueRead", {{"start_index", 0xFFFF}, {"nr_of_elem", 0x12}}, "01 CC 00 00 00 10 01 12 FF FF"},
        {"SystemNetworkParameterRead", {{"pid", 0xABC}, {"test_info", Bytes{1}}}, "01 C8 00 00 AB C0 01"},
        {"UserMemoryWrite", {{"address_extension", 0x1F}, {"number", 0x12}}, "02 C2 F2 00 00"},
        {"GenericMessage", {{"message_code", 0x29}, {"data", Bytes{7, 8}}}, "29 07 08"},
    };
    for (const Vector& v : vectors)
    {
        const PropertyCollection c = collectionOf(v.entries);
        SCOPED_TRACE(std::string(v.name) + " " + v.octets);
        // The comparison sits inside the callable, so it runs only if the build returns. A
        // mismatch is recorded by the test framework and not thrown, which leaves the outcome's
        // type as typeid(void).
        const Outcome outcome = outcomeOf([&] { EXPECT_EQ(hexText(built(v.name, c)), v.octets); });
        // Checked for successes as well, so an unexpected exception fails the case even though it
        // skipped the comparison above.
        EXPECT_EQ(outcome.type, v.failure);
        if (v.message != nullptr)
        {
            EXPECT_EQ(outcome.message, v.message);
        }
    }
}
