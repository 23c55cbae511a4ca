/*
 * Compares three readings of the same cEMI messages: the frame views, the separate telegram model
 * and, where it is installed, tshark. Each test picks vectors from the shared table by their
 * message code, decodes them and compares the result with the stated fields. It then builds the
 * message again from the decoded form or through setters and expects identical octets, or hands
 * the built octets to tshark. Most selections are checked for their size first, so that a loop
 * over too few vectors can't pass unnoticed.
 */
#include "frame/knx/Busmonitor.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/knx/GenericMPropNegative.h"
#include "frame/knx/MFuncPropCommandReq.h"
#include "frame/knx/MFuncPropStateReadCon.h"
#include "frame/knx/MFuncPropStateReadReq.h"
#include "frame/knx/MPropInfoInd.h"
#include "frame/knx/MPropReadCon.h"
#include "frame/knx/MPropReadReq.h"
#include "frame/knx/MPropWriteCon.h"
#include "frame/knx/MPropWriteReq.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/Rf.h"
#include "frame/knx/Transport.h"
#include "knx/TelegramConverter.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "support/SampleOctets.h"
#include "support/TsharkPeer.h"
#include "support/WireVectors.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// The vectors whose message code is one of `codes`, in table order.
std::vector<WireVector> vectorsWithCode(std::initializer_list<std::uint8_t> codes)
{
    std::vector<WireVector> found;
    // Table order decides the result, not the order of the codes. A vector without octets throws
    // at at(0) instead of being read past its end.
    for (const WireVector& vector : cemiWireVectors())
        if (std::find(codes.begin(), codes.end(), vector.octets.at(0)) != codes.end())
            found.push_back(vector);
    return found;
}

// Checks the fields that the vector states; further keys in the decoded form are not reported.
template <class Frame>
void expectFields(const WireVector& vector)
{
    const PropertyCollection decoded = decodedOver<Frame>(vector.octets);
    for (const DecodedValue& field : vector.fields)
        expectDecoded(decoded, field);
}

// Decodes without naming a view, so the free function has to choose the fields from the octets
// alone. The buffer takes a mutable pointer, hence the cast, and it refers to the caller's octets
// just until the collection is filled.
PropertyCollection dispatched(const Bytes& octets)
{
    PropertyCollection decoded;
    toPropertyCollection(decoded, Buffer(const_cast<std::uint8_t*>(octets.data()), octets.size(), Buffer::Reference));
    return decoded;
}

// Leaves the telegram filled, so that callers can compare its getters after the round trip.
template <class Telegram>
void readTelegram(Telegram& telegram, const Bytes& octets)
{
    telegram.read(octets);
    EXPECT_TRUE(telegram.isValid());
    Bytes written;
    telegram.write(written);
    EXPECT_EQ(written, octets); // the telegram model writes what it read
}

/// The telegram model's property message of that code: its fields against the decoded form.
template <std::uint8_t Code, bool WithData>
void propertyModel(const Bytes& octets, const PropertyCollection& c)
{
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::M_Prop, Code, WithData, true> t;
    readTelegram(t, octets);
    EXPECT_EQ(t.getObjectType(), c.getProperty("interface_object_type").convert<std::uint16_t>());
    EXPECT_EQ(t.getObjectInstance(), c.getProperty("object_instance").convert<std::uint8_t>());
    EXPECT_EQ(t.getPropertyId(), c.getProperty("property_id").convert<std::uint8_t>());
    EXPECT_EQ(t.getNumberOfElements(), c.getProperty("nr_of_elem").convert<std::uint8_t>());
    EXPECT_EQ(t.getStartIndex(), c.getProperty("start_index").convert<std::uint16_t>());
    // An error key takes precedence: the message is then checked as a negative response and its
    // data is not compared. Codes without data have neither key and end with the header checks.
    if (c.hasPropertyKey("error"))
    {
        EXPECT_TRUE(t.isNegativeResponse());
        EXPECT_EQ(t.getErrorCode(), c.getProperty("error").convert<std::uint8_t>());
    }
    else if (c.hasPropertyKey("data"))
    {
        EXPECT_EQ(t.getData(), decodedBytes(c, "data"));
    }
}

// The part that function property requests and confirmations have in common. It needs a "data" key
// in the collection, even if its value is empty.
template <class Telegram>
void functionHeader(const Telegram& t, const PropertyCollection& c)
{
    EXPECT_EQ(t.getObjectType(), c.getProperty("interface_object_type").convert<std::uint16_t>());
    EXPECT_EQ(t.getObjectInstance(), c.getProperty("object_instance").convert<std::uint8_t>());
    EXPECT_EQ(t.getPropertyId(), c.getProperty("property_id").convert<std::uint8_t>());
    EXPECT_EQ(t.getData(), decodedBytes(c, "data"));
}

// Serves both request codes, 0xF8 and 0xF9, which differ in the message code alone as far as this
// check goes.
template <std::uint8_t Code>
void requestModel(const Bytes& octets, const PropertyCollection& c)
{
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::M_FuncPropReq, Code, true, true> t;
    readTelegram(t, octets);
    functionHeader(t, c);
}

// The return code is compared apart from the shared header, since requests have none.
void confirmationModel(const Bytes& octets, const PropertyCollection& c)
{
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::M_FuncProp_Con, 0xFA, true, true> t;
    readTelegram(t, octets);
    functionHeader(t, c);
    EXPECT_EQ(t.getReturnCode(), c.getProperty("return_code").convert<std::uint8_t>());
}

/// Per message code: the telegram model that reads and writes it, and the frame view (one class per
/// message) that builds it from the decoded form.
struct ManagementModels
{
    // Receives the original octets and their decoded form, and reports mismatches as test
    // failures.
    std::function<void(const Bytes&, const PropertyCollection&)> telegramModel;
    // Gets no octets, just the decoded form, so a field lost in decoding shows up as a difference
    // in the result.
    std::function<Bytes(const PropertyCollection&)> build;
};

// Gives each view's collection constructor the same signature, so that one map can hold them all.
template <class View>
Bytes buildWith(const PropertyCollection& c)
{
    return View(c).getVector();
}

const std::map<std::uint8_t, ManagementModels>& managementModels()
{
    // Built once and returned by reference. For 0xFB the code alone does not settle the view: the
    // same code carries a positive answer with data and a negative one with an error, so the
    // lambda looks for the error key.
    static const std::map<std::uint8_t, ManagementModels> models = {
        {0xFC, {propertyModel<0xFC, false>, buildWith<MPropReadReq>}},
        {0xFB, {propertyModel<0xFB, true>, [](const PropertyCollection& c) {
                    return c.hasPropertyKey("error") ? buildWith<GenericMPropNegative>(c) : buildWith<MPropReadCon>(c);
                }}},
        {0xF6, {propertyModel<0xF6, true>, buildWith<MPropWriteReq>}},
        {0xF5, {propertyModel<0xF5, false>, buildWith<MPropWriteCon>}},
        {0xF8, {requestModel<0xF8>, buildWith<MFuncPropCommandReq>}},
        {0xF9, {requestModel<0xF9>, buildWith<MFuncPropStateReadReq>}},
        {0xFA, {confirmationModel, buildWith<MFuncPropStateReadCon>}},
    };
    return models;
}

} // namespace

TEST(CemiMessageWireVectorTest, BusmonitorMessagesOfTheTelegramConverter)
{
    const std::vector<WireVector> vectors = vectorsWithCode({0x2B});
    // The count is asserted before the loop, because an empty selection would pass without
    // checking anything.
    ASSERT_EQ(vectors.size(), 2u);
    for (const WireVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        expectFields<Busmonitor>(v);
        // the EMI busmonitor frame: code, status, timestamp, then the frame from the bus
        Bytes emi{0x2B, v.octets[4], v.octets[7], v.octets[8]};
        // The EMI frame takes over octets 4, 7, 8 and everything from 9 on. Octets 1 to 3, 5 and 6
        // of the cEMI message are not passed along, so the converter has to produce them itself.
        emi.insert(emi.end(), v.octets.begin() + 9, v.octets.end());
        Bytes converted;
        tarvo::knx::TelegramConverter::convertEmi2ToEmiC(emi, converted);
        EXPECT_EQ(converted, v.octets);
        emi[0] = 0x49; // L_Busmon.ind of an EMI1 interface in busmonitor mode
        // The output still holds the first conversion's result; the comparison below would fail if
        // the converter appended to it instead of replacing it.
        tarvo::knx::TelegramConverter::convertEmi1ToEmiC(emi, converted, tarvo::knx::TelegramConverter::Busmonitor);
        EXPECT_EQ(converted, v.octets);
        EXPECT_TRUE(Busmonitor(const_cast<std::uint8_t*>(v.octets.data()), v.octets.size(), Buffer::Reference).isValid());
    }
}

TEST(CemiMessageWireVectorTest, TransportMessagesThroughBothModels)
{
    const std::vector<WireVector> vectors = vectorsWithCode({0x41, 0x4A, 0x89, 0x94});
    // The selection asks for four codes, and the size counts the vectors over all of them
    // together.
    ASSERT_EQ(vectors.size(), 2u);
    for (const WireVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        expectFields<Transport>(v);
        // The frame refers to these octets through a mutable pointer, so a local copy is used that
        // lives as long as the frame.
        Bytes octets = v.octets;
        const Transport frame(octets.data(), octets.size(), Buffer::Reference);
        EXPECT_TRUE(frame.isValid());

        // the telegram model reads the same fields and writes the same octets
        tarvo::knx::cemi::TelegramView telegram;
        telegram.read(v.octets);
        EXPECT_EQ(telegram.getMessageCode(), frame.getMessageCode());
        EXPECT_EQ(telegram.getNpduLength(), frame.getNpdu().getLength());
        EXPECT_EQ(telegram.getNumberedFlag(), frame.getTpdu().getNumbered());
        EXPECT_EQ(telegram.getSequenceNumber(), frame.getTpdu().getSeqNo());
        Bytes written;
        telegram.write(written);
        EXPECT_EQ(written, v.octets);

        // and the transport frame builds them from its setters
        Transport built(frame.getMessageCode());
        const Bytes pdu = frame.getApduBuffer(true).getVector();
        // Just the message code, the PDU and the length are set. The comparison therefore also
        // requires the remaining octets of the vector to equal the defaults of a new transport
        // frame.
        built.setBuffer(built.index(Transport::TpduOctet.octet), Buffer(pdu));
        // The PDU starts with the TPCI octet, which the NPDU length does not count: a PDU of two
        // octets has length 1.
        built.getNpdu().setLength(static_cast<std::uint8_t>(pdu.size() - 1));
        EXPECT_EQ(built.getVector(), v.octets);
    }
}

// Gives tshark messages that the views converted or built, not the vectors themselves, so an error
// in the conversion is seen by an independent reader.
TEST(CemiMessageWireVectorTest, TsharkDissectsConvertedAndBuiltMessages)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    struct Built
    {
        std::string what;
        Bytes octets;
        bool link = true; // an L_Data.ind; else a transport-layer message, whose addresses tshark shows as reserved
    };
    std::vector<Built> built;
    for (const WireVector& v : vectorsWithCode({0x2B}))
        built.push_back({v.name, Busmonitor(const_cast<std::uint8_t*>(v.octets.data()), v.octets.size(), Buffer::Reference)
                                     .convertToLDataInd()
                                     .getVector()});
    Bytes rf = RfFrame;
    built.push_back({"RF", Rf(rf.data(), rf.size(), Buffer::Reference).toCEmi().convertToLDataInd().getVector()});
    rf.resize(RfFrame.size() + 2);
    // The frame was lengthened by two octets, so its closing two are copied to the new end before
    // the octets from 18 to 21 are written.
    std::copy(RfFrame.end() - 2, RfFrame.end(), rf.end() - 2);
    rf[18] = 0x00;
    rf[19] = 0x80;
    rf[20] = 0x0C; // one data octet more
    rf[21] = 0x1F;
    // Octet 0 holds the size without itself and four further octets. It depends on the final size
    // and so has to follow the resize.
    rf[0] = static_cast<std::uint8_t>(rf.size() - 1 - 4);
    built.push_back({"RF with data", Rf(rf.data(), rf.size(), Buffer::Reference).toCEmi().convertToLDataInd().getVector()});
    for (const WireVector& v : vectorsWithCode({0x4A}))
    {
        // Built from a default frame as in the transport test above, so that tshark judges the
        // output of the setters.
        Transport t(0x4A);
        Bytes octets = v.octets;
        const Bytes pdu = Transport(octets.data(), octets.size(), Buffer::Reference).getApduBuffer(true).getVector();
        t.setBuffer(t.index(Transport::TpduOctet.octet), Buffer(pdu));
        t.getNpdu().setLength(static_cast<std::uint8_t>(pdu.size() - 1));
        built.push_back({v.name, t.getVector(), false});
    }

    // The frames keep the order of the built messages, and the control goes last. Index i thus
    // means the same message in both lists, while the last dissection belongs to the control.
    std::vector<Bytes> frames;
    for (const Built& b : built)
        frames.push_back(b.octets);
    // the control: an NPDU length that also counts the TPCI octet is an error to the peer
    const auto rfBuilt = std::find_if(built.begin(), built.end(), [](const Built& b) { return b.what == "RF"; });
    // The search result is dereferenced next, so a missing entry has to stop the test here.
    ASSERT_NE(rfBuilt, built.end());
    LPDU overcounted(rfBuilt->octets);
    overcounted.getNpdu().setLength(static_cast<std::uint8_t>(overcounted.getNpdu().getLength() + 1));
    frames.push_back(overcounted.getVector());
    const std::vector<std::string> fields{"cemi.mc", "cemi.sa", "cemi.da", "cemi.len", "cemi.tpt", "cemi.st", "cemi.ax", "cemi.pid"};
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    ASSERT_EQ(dissections.size(), frames.size());
    // The peer may report the wrong length either as a malformed packet or as an error, and both
    // count.
    EXPECT_TRUE(dissections.back().malformed || !dissections.back().errors.empty());
    for (std::size_t i = 0; i < built.size(); ++i)
    {
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(built[i].what + ":" + d.describe());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        if (!built[i].link)
        {
            Bytes octets = frames[i];
            const Transport t(octets.data(), octets.size(), Buffer::Reference);
            EXPECT_EQ(d["cemi.mc"], TsharkPeer::hexNumber(t.getMessageCode(), 2));
            EXPECT_EQ(d["cemi.sa"], "");
            EXPECT_EQ(d["cemi.len"], std::to_string(t.getNpdu().getLength()));
            EXPECT_EQ(d["cemi.tpt"], std::to_string(t.getTpdu().getDataControlFlag()));
            EXPECT_EQ(d["cemi.st"], std::to_string(t.getTpdu().getNumbered()));
            // The APCI is expected as a fixed value, so another 0x4A vector with a different
            // service would need its own expectation here.
            EXPECT_EQ(d["cemi.ax"], TsharkPeer::hexNumber(0x3D5, 4));
            EXPECT_EQ(d["cemi.pid"], std::to_string(t.get(t.index(12))));
            continue;
        }
        const LPDU lpdu(frames[i]);
        EXPECT_TRUE(lpdu.isValid());
        EXPECT_EQ(d["cemi.mc"], TsharkPeer::hexNumber(lpdu.getMessageCode(), 2));
        EXPECT_EQ(d["cemi.sa"], TsharkPeer::hexNumber(lpdu.getSource(), 4));
        EXPECT_EQ(d["cemi.da"], TsharkPeer::hexNumber(lpdu.getDestination(), 4));
        EXPECT_EQ(d["cemi.len"], std::to_string(lpdu.getNpdu().getLength()));
    }
}

// Each vector goes two independent ways from one decoded form: the telegram model reads and writes
// the octets, and the matching view builds them again.
TEST(CemiMessageWireVectorTest, ManagementMessagesThroughBothModels)
{
    const std::vector<WireVector> vectors = vectorsWithCode({0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC});
    // Eight vectors cover seven codes, so one code comes twice. The set of codes below counts it
    // once, which is why it is compared with the number of models.
    ASSERT_EQ(vectors.size(), 8u);
    std::set<std::uint8_t> codes;
    for (const WireVector& v : vectors)
    {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(isValid(Buffer(const_cast<std::uint8_t*>(v.octets.data()), v.octets.size(), Buffer::Reference)));
        const PropertyCollection decoded = dispatched(v.octets);
        for (const DecodedValue& field : v.fields)
            expectDecoded(decoded, field);
        // A code without an entry in the table throws at at() and fails the test.
        const ManagementModels& models = managementModels().at(v.octets[0]);
        models.telegramModel(v.octets, decoded);
        EXPECT_EQ(models.build(decoded), v.octets);
        codes.insert(v.octets[0]);
    }
    EXPECT_EQ(codes.size(), managementModels().size()); // every model has its vector
}

TEST(CemiMessageWireVectorTest, TsharkDissectsManagementMessagesBuiltByTheViews)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    std::vector<Bytes> frames;
    std::vector<std::string> names;
    for (const WireVector& v : vectorsWithCode({0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC}))
    {
        // Decoded and built again first, so tshark sees the output of the views.
        frames.push_back(managementModels().at(v.octets[0]).build(dispatched(v.octets)));
        names.push_back(v.name);
    }
    // This message has no model in the table, so it is built through setters. A count of 2 and
    // index 0x123 pack into 0x21, 0x23, which checks the shared octet against the peer as well.
    MPropInfoInd info;
    info.setInterfaceObjectType(0x000B);
    info.setPropertyId(0x34);
    info.setNrOfElem(2);
    info.setStartIndex(0x123);
    info.setData(Buffer(Bytes{0x01, 0x02}));
    frames.push_back(info.getVector());
    names.push_back("M_PropInfo.ind");

    const std::vector<std::string> fields{"cemi.mc", "cemi.ot", "cemi.oi", "cemi.pid", "cemi.n", "cemi.x", "cemi.data"};
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    ASSERT_EQ(dissections.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(names[i] + ":" + d.describe());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        // The expected values come from decoding the same built frame, so the two readers are
        // compared on identical octets.
        const PropertyCollection c = dispatched(frames[i]);
        EXPECT_EQ(d["cemi.mc"], TsharkPeer::hexNumber(frames[i][0], 2));
        EXPECT_EQ(d["cemi.ot"], std::to_string(c.getProperty("interface_object_type").convert<unsigned>()));
        EXPECT_EQ(d["cemi.oi"], std::to_string(c.getProperty("object_instance").convert<unsigned>()));
        EXPECT_EQ(d["cemi.pid"], std::to_string(c.getProperty("property_id").convert<unsigned>()));
        // Function property messages have neither count nor index, and these comparisons are
        // skipped for them.
        if (c.hasPropertyKey("nr_of_elem"))
        {
            EXPECT_EQ(d["cemi.n"], std::to_string(c.getProperty("nr_of_elem").convert<unsigned>()));
            EXPECT_EQ(d["cemi.x"], std::to_string(c.getProperty("start_index").convert<unsigned>()));
        }
        if (c.hasPropertyKey("error"))
        {
            // the peer shows the error octet of a confirmation without elements as its data
            char octet[3];
            // Two digits and the terminator fill the array; the error is a single octet, so its
            // text can't be longer.
            std::snprintf(octet, sizeof(octet), "%02x", c.getProperty("error").convert<unsigned>());
            EXPECT_EQ(d["cemi.data"], octet);
        }
    }
}
