/*
 * Builds one table of management frame classes and runs the same conformance check over each
 * entry. rows() ties a frame class to sample octets, their count and the property names of its
 * decoded form; the test then hands the finished rows one by one to checkFrameRow, which does the
 * actual checking. A row takes its parts from literals or from key lists and an octet template
 * local to rows(), so changing one of those shared values affects several rows at once.
 */
#include "frame/FrameException.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/AuthorizeResponse.h"
#include "frame/knx/DeviceDescriptorRead.h"
#include "frame/knx/DeviceDescriptorResponse.h"
#include "frame/knx/FileStreamInfoReport.h"
#include "frame/knx/FunctionPropertyCommand.h"
#include "frame/knx/FunctionPropertyExtCommand.h"
#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/FunctionPropertyStateRead.h"
#include "frame/knx/FunctionPropertyStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse_Negative.h"
#include "frame/knx/GroupPropValueInfoReport.h"
#include "frame/knx/GroupPropValueRead.h"
#include "frame/knx/GroupPropValueResponse.h"
#include "frame/knx/GroupPropValueWrite.h"
#include "frame/knx/KeyResponse.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/MemoryExtWriteResponse.h"
#include "frame/knx/PropertyDescriptionRead.h"
#include "frame/knx/PropertyDescriptionResponse.h"
#include "frame/knx/PropertyExtDescriptionRead.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueInfoReport.h"
#include "frame/knx/PropertyExtValueRead.h"
#include "frame/knx/PropertyExtValueResponse.h"
#include "frame/knx/PropertyExtValueWriteCon.h"
#include "frame/knx/PropertyExtValueWriteConRes.h"
#include "frame/knx/PropertyExtValueWriteUnCon.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "frame/knx/PropertyValueWrite.h"
#include "support/FrameConformance.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::test::Bytes;
using tarvo::test::Keys;
using tarvo::test::row;
using Row = tarvo::test::FrameRow;

namespace {

// The number after the octets repeats their length and has to change with them: PropertyValueRead
// lists six octets and says 6, while zeros({0x03, 0xD9}, 7) yields 2 + 7 = 9.
std::vector<Row> rows()
{
    // Property names are plain strings, so the compiler cannot catch a misspelt one. Classes with
    // the same fields share a list; the variants ending in Data add one name for the octets behind
    // the fixed fields.
    const Keys pv{"object_index", "property_id", "nr_of_elem", "start_index"};
    const Keys pvData{"object_index", "property_id", "nr_of_elem", "start_index", "data"};
    const Keys ext{"interface_object_type", "object_instance", "property_id", "nr_of_elem", "start_index"};
    const Keys extData{"interface_object_type", "object_instance", "property_id", "nr_of_elem", "start_index", "data"};
    const Keys extDesc{"interface_object_type", "object_instance", "property_id", "description_type", "property_index"};
    const Keys fpExt{"interface_object_type", "object_instance", "property_id", "data"};
    const Keys fp{"object_index", "property_id", "data"};
    const Keys groupProp{"object_type", "object_instance", "property_id"};
    const Keys groupPropData{"object_type", "object_instance", "property_id", "data"};
    // Octets 2 and 3 hold the object type, 4 to 6 pack two 12-bit numbers, 7 is the element count,
    // 8 and 9 the start index. 0x00, 0x10, 0x01 therefore splits into instance 0x001 and property
    // id 0x001.
    const Bytes extValue{0x01, 0xCC, 0, 0, 0, 0x10, 0x01, 0x01, 0x00, 0x01};
    // Takes the octets by value, so extValue stays unchanged for the next row. Only octet 1 is
    // replaced, which is enough because this group shares 0x01 in octet 0: low = 0xCD turns APCI
    // 0x1CC into 0x1CD. The input needs at least two octets, as the index is unchecked.
    auto withApci = [](Bytes octets, std::uint8_t low) {
        octets[1] = low;
        return octets;
    };
    // Also works on a copy. For PropertyExtValueWriteConRes it adds one octet to ten, and that
    // eleventh octet is the return code.
    auto zeros = [](Bytes octets, std::size_t n) {
        octets.insert(octets.end(), n, 0);
        return octets;
    };
    Keys extDescResponse = extDesc;
    extDescResponse.insert(extDescResponse.end(), {"main_dpt", "sub_dpt", "write_enabled", "pdt", "max_nr_of_elem",
                                                   "read_level_access", "write_level_access"});
    // The APCI starts in the low two bits of octet 0, so 0x03, 0xD5 means 0x3D5. The device
    // descriptor and ADC rows use just the top two bits of octet 1 for it and keep six bits for a
    // field: 0x03, 0x40 is APCI 13 with descriptor type 0. Both FunctionPropertyStateResponse
    // forms begin 0x02, 0xC9 and differ in length, 5 against 4. The two rows with a key end in
    // false; a decoded key is masked text that cannot be written back into a frame.
    return {
        row<PropertyValueRead>({0x03, 0xD5, 0, 0, 0x10, 0x01}, 6, pv),
        row<PropertyValueResponse>({0x03, 0xD6, 0, 0, 0x10, 0x01}, 6, pvData),
        row<PropertyValueWrite>({0x03, 0xD7, 0, 0, 0x10, 0x01}, 6, pvData),
        row<PropertyDescriptionRead>({0x03, 0xD8, 0, 0, 0}, 5, {"object_index", "property_id", "property_index"}),
        row<PropertyDescriptionResponse>(zeros({0x03, 0xD9}, 7), 9,
                                         {"object_index", "property_id", "property_index", "write_enabled", "type",
                                          "max_nr_of_elem", "read_level_access", "write_level_access"}),
        row<AuthorizeRequest>({0x03, 0xD1, 0, 0, 0, 0, 0}, 7, {"key"}, false),
        row<AuthorizeResponse>({0x03, 0xD2, 0}, 3, {"level"}),
        row<KeyWrite>({0x03, 0xD3, 0, 0, 0, 0, 0}, 7, {"level", "key"}, false),
        row<KeyResponse>({0x03, 0xD4, 0}, 3, {"level"}),
        row<PropertyExtValueRead>(extValue, 10, ext),
        row<PropertyExtValueResponse>(withApci(extValue, 0xCD), 10, extData),
        row<PropertyExtValueWriteCon>(withApci(extValue, 0xCE), 10, extData),
        row<PropertyExtValueWriteConRes>(zeros(withApci(extValue, 0xCF), 1), 11,
                                         {"interface_object_type", "object_instance", "property_id", "nr_of_elem",
                                          "start_index", "return_code"}),
        row<PropertyExtValueWriteUnCon>(withApci(extValue, 0xD0), 10, extData),
        row<PropertyExtValueInfoReport>(withApci(extValue, 0xD1), 10, extData),
        row<PropertyExtDescriptionRead>({0x01, 0xD2, 0, 0, 0, 0x10, 0x01, 0x00, 0x01}, 9, extDesc),
        row<PropertyExtDescriptionResponse>(zeros({0x01, 0xD3, 0, 0, 0, 0x10, 0x01, 0x00, 0x01}, 8), 17,
                                            extDescResponse),
        row<FunctionPropertyExtCommand>({0x01, 0xD4, 0, 0, 0, 0x10, 0x01}, 7, fpExt),
        row<FunctionPropertyExtStateRead>({0x01, 0xD5, 0, 0, 0, 0x10, 0x01}, 7, fpExt),
        row<FunctionPropertyExtStateResponse>({0x01, 0xD6, 0, 0, 0, 0x10, 0x01, 0x00}, 8,
                                              {"interface_object_type", "object_instance", "property_id",
                                               "return_code", "data"}),
        row<FunctionPropertyCommand>({0x02, 0xC7, 0, 0}, 4, fp),
        row<FunctionPropertyStateRead>({0x02, 0xC8, 0, 0}, 4, fp),
        row<FunctionPropertyStateResponse>({0x02, 0xC9, 0, 0, 0}, 5,
                                           {"object_index", "property_id", "return_code", "data"}),
        row<FunctionPropertyStateResponse_Negative>({0x02, 0xC9, 0, 0}, 4, {"object_index", "property_id"}),
        row<MemoryExtWrite>({0x01, 0xFB, 0x01, 0, 0, 0}, 6, {"number", "address", "data"}),
        row<MemoryExtWriteResponse>({0x01, 0xFC, 0, 0, 0, 0}, 6, {"return_code", "address", "data"}),
        row<MemoryExtRead>({0x01, 0xFD, 0x01, 0, 0, 0}, 6, {"number", "address"}),
        row<MemoryExtReadResponse>({0x01, 0xFE, 0, 0, 0, 0}, 6, {"return_code", "address", "data"}),
        row<DeviceDescriptorRead>({0x03, 0x00}, 2, {"descriptor_type"}),
        row<DeviceDescriptorResponse>({0x03, 0x40}, 2, {"descriptor_type", "device_descriptor"}),
        row<ADCRead>({0x01, 0x80, 0}, 3, {"channel_nr", "read_count"}),
        row<ADCResponse>({0x01, 0xC0, 0, 0, 0}, 5, {"channel_nr", "read_count", "sum"}),
        row<GroupPropValueRead>({0x03, 0xE8, 0, 0, 0, 0}, 6, groupProp),
        row<GroupPropValueResponse>({0x03, 0xE9, 0, 0, 0, 0}, 6, groupPropData),
        row<GroupPropValueWrite>({0x03, 0xEA, 0, 0, 0, 0}, 6, groupPropData),
        row<GroupPropValueInfoReport>({0x03, 0xEB, 0, 0, 0, 0}, 6, groupPropData),
        row<FileStreamInfoReport>({0x03, 0xF0, 0}, 3, {"file_handle", "file_block_sequence_number", "file_block"}),
    };
}

} // namespace

TEST(ManagementFrameConformanceTest, EveryClass)
{
    const std::vector<Row> all = rows();
    // Catches a row that was dropped or added without adjusting the number. EXPECT instead of
    // ASSERT lets the loop below still check the rows when the count is off.
    EXPECT_EQ(all.size(), 37u);
    for (const Row& r : all)
        tarvo::test::checkFrameRow(r);
}
