/*
 * Checks the frame views of the cEMI property, function property and reset messages. A table gives
 * one row per class with its default octets, their size and its decoded keys, and one test hands
 * each row to the shared conformance checks. The other tests spell out what a row can't show: two
 * fields sharing an octet, data written over older data, buffers that are too short, and
 * collections with missing or oversized values. Each test builds its own frames, so the tests may
 * run in any order.
 */
#include "frame/FrameException.h"
#include "frame/knx/GenericMPropNegative.h"
#include "frame/knx/GenericMPropWithData.h"
#include "frame/knx/GenericMPropWithoutData.h"
#include "frame/knx/MFuncProp.h"
#include "frame/knx/MFuncPropCommandReq.h"
#include "frame/knx/MFuncPropCon.h"
#include "frame/knx/MFuncPropReq.h"
#include "frame/knx/MFuncPropStateReadCon.h"
#include "frame/knx/MFuncPropStateReadReq.h"
#include "frame/knx/MPropInfoInd.h"
#include "frame/knx/MPropReadCon.h"
#include "frame/knx/MPropReadReq.h"
#include "frame/knx/MPropWriteCon.h"
#include "frame/knx/MPropWriteReq.h"
#include "frame/knx/MResetInd.h"
#include "frame/knx/MResetReq.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

// Seven octets carry these six keys: the object type fills octets 1 and 2, and the count shares
// octet 5 with the upper four bits of the start index, whose lower eight are octet 6.
const Keys PropHeader{"message_code", "interface_object_type", "object_instance", "property_id", "nr_of_elem",
                      "start_index"};
// Function property messages stop after the property id at octet 4, so a request's data starts at
// octet 5 and a confirmation's return code sits there instead.
const Keys FuncHeader{"message_code", "interface_object_type", "object_instance", "property_id"};

// Takes the key list by value, so appending to it leaves the shared header constants unchanged for
// the next row.
Keys withKeys(Keys keys, std::initializer_list<const char*> more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

std::vector<FrameRow> managementRows()
{
    // In a confirmation the return code comes before the data, both in the key list and on the
    // wire.
    const Keys withData = withKeys(PropHeader, {"data"});
    const Keys request = withKeys(FuncHeader, {"data"});
    const Keys confirmation = withKeys(FuncHeader, {"return_code", "data"});
    // The defaults show the packing: 0x10, 0x01 in octets 5 and 6 is one element from index 1. In
    // the first decoded sample 0x30, 0x01 gives three elements from index 1, followed by three
    // data octets. The negative sample ends in 0xEE behind its error octet, and that octet must
    // not change the decoded error of 7.
    return {
        row<GenericMPropWithoutData>({0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, PropHeader),
        row<GenericMPropWithData>({0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, withData)
            .decodes({0xFB, 0x00, 0x0B, 0x01, 0x0F, 0x30, 0x01, 0xAA, 0xBB, 0xCC},
                     {{"message_code", v8(0xFB)},
                      {"interface_object_type", v16(11)},
                      {"object_instance", v8(1)},
                      {"property_id", v8(15)},
                      {"nr_of_elem", v8(3)},
                      {"start_index", v16(1)},
                      {"data", vbytes({0xAA, 0xBB, 0xCC})}}),
        row<GenericMPropNegative>({0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01, 0x00}, 8, withKeys(PropHeader, {"error"}))
            .decodes({0xFB, 0x00, 0x00, 0x01, 0x0B, 0x00, 0x01, 0x07, 0xEE},
                     {{"message_code", v8(0xFB)},
                      {"interface_object_type", v16(0)},
                      {"object_instance", v8(1)},
                      {"property_id", v8(11)},
                      {"nr_of_elem", v8(0)},
                      {"start_index", v16(1)},
                      {"error", v8(7)}}),
        row<MPropReadReq>({0xFC, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, PropHeader),
        row<MPropWriteCon>({0xF5, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, PropHeader),
        row<MPropReadCon>({0xFB, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, withData),
        row<MPropWriteReq>({0xF6, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, withData),
        row<MPropInfoInd>({0xF7, 0x00, 0x00, 0x01, 0x00, 0x10, 0x01}, 7, withData),
        row<MFuncProp>({0x00, 0x00, 0x00, 0x01, 0x00}, 5, FuncHeader),
        row<MFuncPropReq>({0x00, 0x00, 0x00, 0x01, 0x00}, 5, request),
        row<MFuncPropCommandReq>({0xF8, 0x00, 0x00, 0x01, 0x00}, 5, request),
        row<MFuncPropStateReadReq>({0xF9, 0x00, 0x00, 0x01, 0x00}, 5, request),
        row<MFuncPropCon>({0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 6, confirmation)
            .decodes({0xFA, 0x00, 0x0B, 0x01, 0x3F, 0x00, 0x01, 0x02},
                     {{"message_code", v8(0xFA)},
                      {"interface_object_type", v16(11)},
                      {"object_instance", v8(1)},
                      {"property_id", v8(63)},
                      {"return_code", v8(0)},
                      {"data", vbytes({0x01, 0x02})}}),
        row<MFuncPropStateReadCon>({0xFA, 0x00, 0x00, 0x01, 0x00, 0x00}, 6, confirmation),
        row<MResetReq>({0xF1}, 1, {"message_code"}),
        row<MResetInd>({0xF0}, 1, {"message_code"})
            .decodes({0xF1, 0x02, 0x03}, {{"message_code", v8(0xF1)}}), // octets past the code show whole
    };
}

} // namespace

// The expected list names, in table order, the classes whose row has a "data" key. A new row with
// data has to be added there as well.
TEST(CemiManagementFrameTest, EveryClassByItsRow)
{
    const std::vector<FrameRow> rows = managementRows();
    for (const FrameRow& r : rows)
        checkFrameRow(r);
    EXPECT_EQ(sizedFrames(rows),
              (std::vector<std::string>{"GenericMPropWithData", "MPropReadCon", "MPropWriteReq", "MPropInfoInd",
                                        "MFuncPropReq", "MFuncPropCommandReq", "MFuncPropStateReadReq", "MFuncPropCon",
                                        "MFuncPropStateReadCon"}));
}

// Writing either the count or the start index must leave the other's bits in the shared octet
// alone.
TEST(CemiManagementFrameTest, CountAndStartIndexShareOctetFive)
{
    MPropReadReq frame;
    // 0x1A is a count of 1 in the upper half and 0xA as the top of the index. Setting the count to
    // 0x1F keeps its lower four bits, 0xF, which gives 0xFA.
    frame.set(5, 0x1A);
    frame.setNrOfElem(0x1F);
    EXPECT_EQ(frame.get(5), 0xFA); // 15 elements, the index bits kept
    EXPECT_EQ(frame.getNrOfElem(), 15);

    // The octet is reset so that the index setter starts from a count of 1. Of 0x1234 twelve bits
    // fit: 2 goes into the lower half of octet 5 and 0x34 into octet 6.
    frame.set(5, 0x1A);
    frame.setStartIndex(0x1234);
    EXPECT_EQ(frame.get(5), 0x12);
    EXPECT_EQ(frame.get(6), 0x34);
    EXPECT_EQ(frame.getStartIndex(), 0x234);
    EXPECT_EQ(frame.getNrOfElem(), 1);

    frame.setInterfaceObjectType(0x1234);
    EXPECT_EQ(frame.get(1), 0x12);
    EXPECT_EQ(frame.get(2), 0x34);

    // the collection cuts the count as the setter does; the static form writes the value as given
    PropertyCollection c;
    frame.toPropertyCollection(c);
    // 20 is 0x14, of which four bits fit, so the frame built from the collection reads back 4.
    c.setProperty("nr_of_elem", 20);
    MPropReadReq back(c);
    EXPECT_EQ(back.getNrOfElem(), 4);
    PropertyCollection s;
    MPropReadReq::toPropertyCollection(s, 0xFC, 11, 1, 52, 20, 0x1FFF);
    expectDecoded(s, {"nr_of_elem", v8(20)});
    expectDecoded(s, {"start_index", v16(0x1FFF)});
    // The static form has no frame object to describe, and it adds no frame name to the
    // collection.
    EXPECT_FALSE(s.hasPropertyKey("frame.name"));
}

// Setting data overwrites from the start of the data area and extends the frame when needed.
// Octets behind a shorter value stay, so a caller who needs a shorter message must start from a
// new frame.
TEST(CemiManagementFrameTest, DataGrowsAndNeverShrinks)
{
    // Ten octets leave exactly three behind the seven-octet header, so this data fits without
    // growth.
    MPropWriteReq prop(10, 16);
    prop.setData(Buffer(Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(prop.getSize(), 10u);
    EXPECT_EQ(prop.getData().getVector(), (Bytes{0xA1, 0xA2, 0xA3}));
    MPropWriteReq grown;
    EXPECT_TRUE(grown.getData().getVector().empty());
    grown.setData(Buffer(Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(grown.getSize(), 12u);
    // Two octets replace the first two of five; 3, 4, 5 remain and the size stays 12. Empty data
    // then changes nothing.
    grown.setData(Buffer(Bytes{9, 9}));
    EXPECT_EQ(grown.getData().getVector(), (Bytes{9, 9, 3, 4, 5}));
    grown.setData(Buffer());
    EXPECT_EQ(grown.getSize(), 12u);

    MFuncPropCommandReq command;
    command.setData(Buffer(Bytes{0x01, 0x02}));
    EXPECT_EQ(command.getVector(), (Bytes{0xF8, 0x00, 0x00, 0x01, 0x00, 0x01, 0x02}));
    Bytes nine{0xF9, 0, 0, 1, 0, 5, 6, 7, 8};
    MFuncPropReq request(nine.data(), nine.size(), Buffer::Copy);
    request.setData(Buffer(Bytes{0x55}));
    EXPECT_EQ(request.getVector(), (Bytes{0xF9, 0, 0, 1, 0, 0x55, 6, 7, 8}));

    // Six octets end with the return code. The data is then present but empty, unlike the "---"
    // shown for a field that the frame is too short to hold.
    Bytes six{0xFA, 0x00, 0x0B, 0x01, 0x3F, 0x03};
    const PropertyCollection con = decodedOver<MFuncPropCon>(six);
    expectDecoded(con, {"data", vbytes({})});
    expectDecoded(con, {"return_code", v8(3)});
}

TEST(CemiManagementFrameTest, ShortAndSizedFrames)
{
    // a sized confirmation of 5 octets: the header keys, "---" for what it lacks
    const MFuncPropCon sized(5, 8);
    EXPECT_EQ(sized.getVector(), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00}));
    PropertyCollection c;
    sized.toPropertyCollection(c);
    expectDecoded(c, {"object_instance", v8(1)});
    expectDecoded(c, {"return_code", vtext("---")});
    expectDecoded(c, {"data", vtext("---")});
    // A sized frame may lack its return code but not its header: 3 is below the five header octets
    // here, and 6 is below the seven of a property message.
    EXPECT_THROW(MFuncPropCon(3, 8), OutOfBoundsException);
    EXPECT_THROW(MPropWriteReq(6, 8), OutOfBoundsException);

    // the fixed sizes: 5 octets are too few for a confirmation only, and nothing for a reset
    Bytes four{0xF8, 0, 0, 1};
    EXPECT_THROW(MFuncPropReq(four.data(), four.size(), Buffer::Reference), BufferTooSmallException);
    Bytes five{0xFA, 0, 0, 1, 0};
    // The same five octets satisfy the plain function property view and are refused by the
    // confirmation view, which needs octet 5 for the return code.
    EXPECT_NO_THROW(MFuncProp(five.data(), five.size(), Buffer::Reference));
    EXPECT_THROW(MFuncPropStateReadCon(five.data(), five.size(), Buffer::Reference), BufferTooSmallException);
    EXPECT_THROW(MResetReq(nullptr, 0, Buffer::Reference), BufferTooSmallException);
    // Seven octets are a whole property header, yet the negative answer needs an eighth for its
    // error.
    Bytes seven{0xFB, 0, 0, 1, 0, 0, 1};
    EXPECT_THROW(GenericMPropNegative(seven.data(), seven.size(), Buffer::Reference), BufferTooSmallException);
}

TEST(CemiManagementFrameTest, CollectionsAndDefaults)
{
    // a key missing: the fields before it are set, the error names the key
    PropertyCollection c;
    c.setProperty("message_code", 0xFA);
    c.setProperty("interface_object_type", 11);
    c.setProperty("object_instance", 2);
    c.setProperty("property_id", 52);
    MFuncPropCon con;
    // The keys are read in wire order and written as they are read, so the throw at the missing
    // return code leaves the first four fields changed. Nothing is rolled back.
    EXPECT_THROW(con.fromPropertyCollection(c), Poco::NotFoundException);
    EXPECT_EQ(con.getVector(), (Bytes{0xFA, 0x00, 0x0B, 0x02, 0x34, 0x00}));

    PropertyCollection p;
    GenericMPropWithData(8, 16).toPropertyCollection(p);
    p.removeProperty("data");
    p.setProperty("property_id", 53);
    MPropWriteReq write;
    EXPECT_THROW(write.fromPropertyCollection(p), Poco::NotFoundException);
    EXPECT_EQ(write.getPropertyId(), 53);

    PropertyCollection r;
    // 256 does not fit the one-octet code; the conversion throws before the write, so the default
    // 0xF0 stays.
    r.setProperty("message_code", 256);
    MResetInd reset;
    EXPECT_THROW(reset.fromPropertyCollection(r), Poco::Exception);
    EXPECT_EQ(reset.getMessageCode(), 0xF0);

    // setDefaults rewrites the defaulted fields only
    MFuncPropStateReadCon state;
    state.setMessageCode(0x11);
    state.setObjectInstance(7);
    state.setPropertyId(52);
    state.setReturnCode(3);
    state.setData(Buffer(Bytes{0xAB}));
    // The message code, object type and instance go back to their defaults, while property id
    // 0x34, return code 3 and the data octet stay.
    state.setDefaults();
    EXPECT_EQ(state.getVector(), (Bytes{0xFA, 0x00, 0x00, 0x01, 0x34, 0x03, 0xAB}));

    GenericMPropWithData prop;
    prop.setInterfaceObjectType(11);
    prop.setPropertyId(52);
    prop.setMessageCode(0xF6);
    prop.set(5, 0x3F);
    prop.set(6, 0x07);
    prop.setData(Buffer(Bytes{0x01}));
    // Count and index return to 1 and 1, so 0x3F, 0x07 becomes 0x10, 0x01. The object type and
    // property id have no default to restore here and keep 11 and 52.
    prop.setDefaults();
    EXPECT_EQ(prop.getVector(), (Bytes{0x00, 0x00, 0x0B, 0x01, 0x34, 0x10, 0x01, 0x01}));

    GenericMPropNegative negative;
    negative.setError(0x07);
    EXPECT_EQ(negative.getError(), 0x07);
    PropertyCollection n;
    GenericMPropNegative::toPropertyCollection(n, 0xFB, 0, 1, 11, 0, 1, 7);
    expectDecoded(n, {"error", v8(7)});
    PropertyCollection f;
    MFuncPropCommandReq::toPropertyCollection(f, 0xF8, 11, 1, 54, Buffer(Bytes{1, 2}));
    expectDecoded(f, {"data", vbytes({1, 2})});
    PropertyCollection z;
    MResetReq::toPropertyCollection(z, 0xF1);
    expectDecoded(z, {"message_code", v8(0xF1)});
}
