/*
 * Checks how a raw cEMI message is sorted by its first octet and turned into a property
 * collection. A table of messages runs through the free functions isValid, getMessageCode and
 * toPropertyCollection, which are judged separately, since a message can fail the validity check
 * and still be decoded. The second test covers the empty buffer, the free isValid overloads for
 * single frame classes, and toPropertyCollection_MProp, which is handed its code by the caller.
 * Both tests read octets through referencing buffers, so the byte vectors have to outlive them.
 */
#include "frame/FrameException.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/knx/GenericMPropWithData.h"
#include "frame/knx/GenericMPropWithoutData.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/MFuncPropCon.h"
#include "frame/knx/MFuncPropReq.h"
#include "frame/knx/Transport.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// One message through both entry points: its validity, the view that decodes it ("frame.name",
/// none where only the code or nothing is written), the protocol and further keys it must show.
struct DispatchCase
{
    // Goes into SCOPED_TRACE, so a failed expectation names its row.
    const char* what;
    Bytes octets;
    // Independent of the decoding: the short L_Data.ind is invalid, yet its LPDU view is still
    // written.
    bool valid;
    const char* frameName;
    // A null pointer means that decoding must throw, not that the protocol is left unchecked.
    const char* protocol;
    // With a frameName these are samples and other keys may be present. Without one the key list
    // is compared exactly, and an entry here may only be "message_code".
    std::vector<DecodedValue> expected = {};
};

} // namespace

TEST(CemiDispatchTest, EveryMessageCode)
{
    // Object type 0x000B, instance 1, property 0x35, then element count and start index packed as
    // 4 and 12 bits: 0x10 0x01 is count 1, index 1.
    const Bytes header{0x00, 0x0B, 0x01, 0x35, 0x10, 0x01};
    // Puts the code before the header and the rest behind it, so prop(0xFC) has 7 octets, the
    // shortest property message that decodes. The row with 6 octets throws.
    auto prop = [&header](std::uint8_t code, Bytes rest = {}) {
        Bytes octets{code};
        octets.insert(octets.end(), header.begin(), header.end());
        octets.insert(octets.end(), rest.begin(), rest.end());
        return octets;
    };
    // Length matters as well as code. 0xC1 and 0xF0 alone are read as knx, while a further octet
    // moves them to another protocol. For the confirmations 0xFB and 0xF5, a count of 0 selects
    // the negative view only if an eighth octet holds the error: 0x00 0x01 0x07 gives error 7, but
    // 0x00 0x01 alone stays with the ordinary view. In the T_Data_Connected.req row no octet
    // behind the code has bit 0x40 set, so the expected tpdu.numbered of 1 does not come from that
    // bit.
    const std::vector<DispatchCase> cases = {
        {"L_Data.ind", {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80}, true, "LPDU", "knx",
         {{"apdu.frame.name", vtext("GroupValueWriteShort")}}},
        {"L_Data.req", {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80}, true, "LPDU", "knx"},
        {"L_Data.con", {0x2E, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01, 0x00, 0x80}, true, "LPDU", "knx"},
        {"L_Data.ind short", {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x00, 0x01, 0x01}, false, "LPDU", "knx"},
        {"T_Data_Connected.req", {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80}, true, "Transport",
         "knx", {{"tpdu.numbered", Poco::Dynamic::Var(std::int32_t{1})}}},
        {"T_Data_Individual.req", {0x4A, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00}, true, "Transport", "knx"},
        {"T_Data_Connected.ind", {0x89, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00}, true, "Transport", "knx"},
        {"T_Data_Individual.ind", {0x94, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00}, true, "Transport", "knx"},
        {"L_Busmon.ind ack", {0x2B, 0x00, 0xCC}, true, "Busmonitor", "knx", {{"frame_format", vtext("l_ack")}}},
        {"L_Raw.req", {0x10, 0x00, 0xF0}, true, "Busmonitor", "knx", {{"frame_format", vtext("l_poll")}}},
        {"L_Raw.ind", {0x2D, 0x00, 0xCC}, true, "Busmonitor", "knx"},
        {"L_Raw.con", {0x2F, 0x00, 0xCC}, true, "Busmonitor", "knx"},
        {"host-security wrapper", {0xC0, 0x01, 0x02}, false, nullptr, "vexo.host_security"},
        {"host-security failure", {0xC1, 0x01}, false, nullptr, "vexo.host_security"},
        {"C1 alone", {0xC1}, false, nullptr, "knx"},
        {"M_Reset.ind", {0xF0}, false, nullptr, "knx", {{"message_code", v8(0xF0)}}},
        {"Vexo service frame", {0xF0, 0x01}, false, nullptr, "vexo"},
        {"M_Reset.req", {0xF1}, false, nullptr, "knx", {{"message_code", v8(0xF1)}}},
        {"unknown code", {0x12, 0x00, 0x01}, false, nullptr, "knx", {{"message_code", v8(0x12)}}},
        {"M_PropRead.req", prop(0xFC), true, "GenericMPropWithoutData", "knx", {{"property_id", v8(0x35)}}},
        {"M_PropRead.req of 6 octets", {0xFC, 0x00, 0x0B, 0x01, 0x35, 0x10}, false, nullptr, nullptr},
        {"M_PropRead.con", prop(0xFB, {0xAA, 0xBB}), true, "GenericMPropWithData", "knx",
         {{"data", vbytes({0xAA, 0xBB})}}},
        {"M_PropRead.con negative", {0xFB, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01, 0x07}, true, "GenericMPropNegative",
         "knx", {{"error", v8(7)}}},
        {"M_PropRead.con negative without its error", {0xFB, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01}, true,
         "GenericMPropWithData", "knx", {{"nr_of_elem", v8(0)}, {"start_index", v16(1)}, {"data", vbytes({})}}},
        {"M_PropWrite.req", prop(0xF6, {0x01}), true, "GenericMPropWithData", "knx", {{"data", vbytes({0x01})}}},
        {"M_PropInfo.ind", prop(0xF7, {0x01}), true, "GenericMPropWithData", "knx"},
        {"M_PropWrite.con", prop(0xF5), true, "GenericMPropWithoutData", "knx", {{"nr_of_elem", v8(1)}}},
        {"M_PropWrite.con negative", {0xF5, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01, 0x05}, true, "GenericMPropNegative",
         "knx", {{"error", v8(5)}}},
        {"M_PropWrite.con negative without its error", {0xF5, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01}, true,
         "GenericMPropWithoutData", "knx", {{"nr_of_elem", v8(0)}}},
        {"M_FuncPropCommand.req", {0xF8, 0x00, 0x0B, 0x01, 0x36}, true, "MFuncPropReq", "knx", {{"data", vbytes({})}}},
        {"M_FuncPropStateRead.req", {0xF9, 0x00, 0x0B, 0x01, 0x36, 0x01}, true, "MFuncPropReq", "knx",
         {{"data", vbytes({0x01})}}},
        {"M_FuncPropCommand.req of 4 octets", {0xF8, 0x00, 0x0B, 0x01}, false, nullptr, nullptr},
        {"function-property confirmation of 5 octets", {0xFA, 0x00, 0x0B, 0x01, 0x36}, false, nullptr, nullptr},
        {"function-property confirmation", {0xFA, 0x00, 0x0B, 0x01, 0x36, 0x00}, true, "MFuncPropCon", "knx",
         {{"return_code", v8(0)}}},
    };
    for (const DispatchCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The buffer refers to this copy, which leaves c.octets untouched for the comparison at
        // the end of the loop.
        Bytes octets = c.octets;
        const Buffer buffer(octets.data(), octets.size(), Buffer::Reference);
        EXPECT_EQ(isValid(buffer), c.valid);
        // Holds for invalid messages too, because the code is simply the first octet.
        EXPECT_EQ(getMessageCode(buffer), c.octets[0]);
        PropertyCollection decoded;
        if (c.protocol == nullptr)
        {
            // too short for the fields of its view, which leaves without "frame.protocol"
            EXPECT_THROW(toPropertyCollection(decoded, buffer), FrameException);
            EXPECT_FALSE(decoded.hasPropertyKey("frame.protocol"));
            // The checks below need a protocol string and a finished collection, and this row has
            // neither.
            continue;
        }
        toPropertyCollection(decoded, buffer);
        expectDecoded(decoded, {"frame.protocol", vtext(c.protocol)});
        if (c.frameName != nullptr)
            expectDecoded(decoded, {"frame.name", vtext(c.frameName)});
        else
        {
            // Comparing the whole key list shows that no view has added fields to a message that
            // has none.
            std::vector<std::string> keys;
            decoded.keys(keys);
            std::vector<std::string> expectedKeys{"frame.protocol"};
            if (!c.expected.empty())
                expectedKeys.push_back("message_code"); // keys() lists them sorted
            EXPECT_EQ(keys, expectedKeys);
        }
        for (const DecodedValue& value : c.expected)
            expectDecoded(decoded, value);
        EXPECT_EQ(octets, c.octets); // the views only read the caller's octets
    }
}

// Validity of an empty buffer is a plain false, whereas asking for its code or decoding it throws,
// because there is no first octet to read.
TEST(CemiDispatchTest, EmptyBufferAndFreeChecks)
{
    const Buffer empty;
    EXPECT_FALSE(isValid(empty));
    EXPECT_THROW(getMessageCode(empty), OutOfBoundsException);
    PropertyCollection c;
    EXPECT_THROW(toPropertyCollection(c, empty), OutOfBoundsException);
    // The exception must come before the protocol is written, so the caller's collection gains no
    // such key.
    EXPECT_FALSE(c.hasPropertyKey("frame.protocol"));

    // the free checks judge the message code and size, the classes' own isValid does not
    GenericMPropWithoutData withoutData;
    EXPECT_TRUE(withoutData.isValid());
    // Same object, opposite answer: its fields are acceptable, but its initial message code is not
    // one the free check takes for this class.
    EXPECT_FALSE(isValid(withoutData));
    withoutData.setMessageCode(0xFC);
    EXPECT_TRUE(isValid(withoutData));
    GenericMPropWithData withData;
    withData.setMessageCode(0xFB);
    // Only the code changes between this check and the next one, so the code alone decides.
    EXPECT_FALSE(isValid(withData));
    withData.setMessageCode(0xF7);
    EXPECT_TRUE(isValid(withData));
    MFuncPropReq request;
    request.setMessageCode(0xF9);
    EXPECT_TRUE(isValid(request));
    request.setMessageCode(0xFA);
    // 0xFA belongs to the confirmation, which is accepted with it below.
    EXPECT_FALSE(isValid(request));
    MFuncPropCon confirmation;
    EXPECT_FALSE(isValid(confirmation));
    confirmation.setMessageCode(0xFA);
    EXPECT_TRUE(isValid(confirmation));
    EXPECT_TRUE(isValid(Transport(0x41)));
    // 0x42 appears in no row of the table above.
    EXPECT_FALSE(isValid(LPDU(0x41 + 1)));
    EXPECT_TRUE(isValid(Busmonitor(0x2B)));

    // the property choice by code, also where the code does not say it
    Bytes negative{0xFB, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01, 0x07};
    PropertyCollection m;
    // The buffer still starts with 0xFB; the view follows the code passed as the last argument.
    // Read as 0xF5, count 0 with an eighth octet is a negative confirmation.
    toPropertyCollection_MProp(m, Buffer(negative.data(), negative.size(), Buffer::Reference), 0xF5);
    expectDecoded(m, {"frame.name", vtext("GenericMPropNegative")});
    PropertyCollection w;
    toPropertyCollection_MProp(w, Buffer(negative.data(), negative.size(), Buffer::Reference), 0xF6);
    expectDecoded(w, {"frame.name", vtext("GenericMPropWithData")});
    // A write request has no negative form, so the octet that was the error above is now data.
    expectDecoded(w, {"data", vbytes({0x07})});
    // a code that names no property message (a link code, none at all) reads like a write
    // confirmation
    for (const unsigned int code : {0x29u, 0x00u, 0x1F5u})
    {
        // 0x1F5 does not fit into one octet. Whether cut to 0xF5 or taken as unknown, it has to
        // end in the same view.
        PropertyCollection other;
        toPropertyCollection_MProp(other, Buffer(negative.data(), negative.size(), Buffer::Reference), code);
        expectDecoded(other, {"frame.name", vtext("GenericMPropNegative")});
    }
}
