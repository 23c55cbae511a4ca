/*
 * Takes the link-layer data messages of the cEMI vector table and checks that all readers and
 * builders agree on them. The link frame decodes each vector into one collection with dotted keys,
 * from which a new frame is built part by part and compared octet by octet. The telegram model
 * reads and writes the formats it has, with its getters held against the vector's stated values.
 * Where tshark is installed, it dissects both the vectors and some rebuilt frames, and a table
 * maps our keys to its fields. Cached selections and name lookups tie each vector to the APDU view
 * and the model that belong to it.
 */
#include "frame/knx/Apci.h"
#include "frame/knx/ApplicationFrameRows.h"
#include "frame/knx/CemiFrameRows.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/SCF.h"
#include "frame/knx/TPDU.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "support/TsharkPeer.h"
#include "support/WireVectors.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

// Returns a reference into the vector, so the vector must outlive its use. A missing key records a
// failure but does not stop the test; the static empty value keeps the returned reference valid in
// that case.
const Poco::Dynamic::Var& valueOf(const WireVector& vector, const std::string& key)
{
    for (const DecodedValue& field : vector.fields)
        if (field.key == key)
            return field.value;
    ADD_FAILURE() << vector.name << " states no " << key;
    static const Poco::Dynamic::Var none;
    return none;
}

/// The vectors of link-layer data messages (L_Data.req, .ind, .con), in table order.
const std::vector<WireVector>& linkFrameVectors()
{
    // Selected once and then shared. The order stays fixed, which lets the tshark test pair its
    // dissections with these vectors by index.
    static const std::vector<WireVector> links = [] {
        std::vector<WireVector> found;
        for (const WireVector& vector : cemiWireVectors())
            if (vector.octets.at(0) == 0x11 || vector.octets.at(0) == 0x29 || vector.octets.at(0) == 0x2E)
                found.push_back(vector);
        return found;
    }();
    return links;
}

// The name of the APDU view is the link between a vector, its conformance row and its telegram
// model.
std::string apduName(const WireVector& vector)
{
    return valueOf(vector, "apdu.frame.name").toString();
}

/// The conformance rows of every APDU view that a vector carries.
std::vector<FrameRow> apduRows()
{
    // Joins two row lists into one, so a single lookup by name finds generic and application views
    // alike. The rows of the second list are moved in, not copied.
    std::vector<FrameRow> rows = cemiFrameRows();
    for (FrameRow& row : applicationFrameRows())
        rows.push_back(std::move(row));
    return rows;
}

// Decodes the whole link frame at once. Fields of nested parts get their part's name as prefix,
// such as "tpdu.numbered".
PropertyCollection decodedLink(const Bytes& octets)
{
    PropertyCollection all;
    LPDU(octets).toPropertyCollection(all);
    return all;
}

// Turns one nested part into a collection that its own view can read: with the prefix "tpdu", the
// key "tpdu.numbered" becomes "numbered". The dot belongs to the search, so "additional_info" does
// not also pick up "additional_info_length"; the extra 1 in substr removes it again.
PropertyCollection prefixed(const PropertyCollection& all, const std::string& prefix)
{
    PropertyCollection part;
    std::vector<std::string> keys;
    all.keys(prefix + ".", keys);
    for (const std::string& key : keys)
        part.setProperty(key.substr(prefix.size() + 1), all.getProperty(key));
    return part;
}

/// Builds the message again through a default LPDU and its setters from the link frame's decoded
/// form: the header's views, the additional information's octets and the APDU view (from its
/// decoded form where that shows every octet, else from the octets the view holds).
Bytes buildWithLpdu(const PropertyCollection& all, const Bytes& octets, const FrameRow& apduRow)
{
    // A second reading of the original message, used for APDU octets that the decoded form can't
    // supply.
    const LPDU read(octets);
    LPDU lpdu(all.getProperty("message_code").convert<std::uint8_t>());
    // The additional information goes in as plain octets, not field by field, so block types
    // without a view of their own come through unchanged.
    lpdu.setAdditionalInfo(Buffer(all.getProperty("additional_info.frame.data").extract<Bytes>()));
    lpdu.setControlField1(ControlField1(prefixed(all, "control_field_1")));
    lpdu.setControlField2(ControlField2(prefixed(all, "control_field_2")));
    lpdu.setSource(all.getProperty("source").convert<std::uint16_t>());
    lpdu.setDestination(all.getProperty("destination").convert<std::uint16_t>());
    lpdu.setTPDU(TPDU(prefixed(all, "tpdu")));
    // Starts with the original octets; a row that round-trips replaces them with what its view
    // builds from the decoded keys.
    Bytes apdu = read.getApduBuffer(true).getVector();
    if (apduRow.roundTrips)
        apdu = apduRow.makeFromCollection(prefixed(all, "apdu"))->getVector();
    else // a key shown masked does not come back: the view's own octets instead
        EXPECT_EQ(apduRow.makeFromBytes(apdu.data(), apdu.size(), Buffer::Copy)->getVector(), apdu);
    if (apduRow.name == "SecureApdu")
    {
        // the "scf" key carries the service only; the whole field comes through an SCF view
        PropertyCollection field;
        // The security control field is octet 2, right behind the two octets that hold TPCI and
        // APCI. It is decoded and built through its own view, and the result replaces the octet in
        // the APDU.
        Bytes own = read.getApduBuffer(true).getVector();
        SCF(own.data() + 2, 1, Buffer::Reference).toPropertyCollection(field);
        apdu.at(2) = SCF(field).get(0);
    }
    lpdu.setAPDU(Buffer(apdu));
    // No line above sets the NPDU length, so this holds the frame's setters to keeping it in step
    // with the APDU.
    EXPECT_EQ(lpdu.getNpdu().getLength(), all.getProperty("npdu.length").convert<std::uint8_t>());
    EXPECT_TRUE(lpdu.isValid());
    return lpdu.getVector();
}

// The position depends on how much additional information precedes the control fields, so it is
// asked of the frame for each message. Callers add 2 to get behind the APCI.
std::size_t apduOffset(const Bytes& octets)
{
    return LPDU(octets).index(LPDU::TpduOctet.octet);
}

// The range excludes "to": 3 and 9 give the six octets 3 to 8. Both ends must lie within the
// message and "from" must not exceed "to", since nothing is checked here.
Bytes octetsOf(const Bytes& octets, std::size_t from, std::size_t to)
{
    return Bytes(octets.begin() + static_cast<long>(from), octets.begin() + static_cast<long>(to));
}

} // namespace

// Reads each vector into the decoded form and builds it back from there, so a loss in either
// direction shows as differing octets.
TEST(CemiWireVectorTest, LinkFrameReadsAndBuildsEveryVector)
{
    const std::vector<FrameRow> rows = apduRows();
    ASSERT_FALSE(linkFrameVectors().empty());
    for (const WireVector& vector : linkFrameVectors())
    {
        SCOPED_TRACE(vector.name);
        // Points into the local row list, which therefore has to stay unchanged during the loop. A
        // vector whose view has no row stops the test at the next line.
        const FrameRow* apduRow = cemiFrameRow(rows, apduName(vector));
        ASSERT_NE(apduRow, nullptr);
        const PropertyCollection all = decodedLink(vector.octets);
        for (const DecodedValue& field : vector.fields)
            expectDecoded(all, field);
        EXPECT_TRUE(LPDU(vector.octets).isValid());
        EXPECT_EQ(buildWithLpdu(all, vector.octets, *apduRow), vector.octets);
    }
}

namespace {

using Ind = tarvo::knx::ApplicationResponseTelegram;
using Req = tarvo::knx::ApplicationRequestTelegram;

std::uint8_t u8Of(const WireVector& v, const std::string& key)
{
    return valueOf(v, key).convert<std::uint8_t>();
}

// Needs a value stored as octets: extract does not convert, so another type throws.
tarvo::knx::SixByteArray sixOf(const WireVector& v, const std::string& key)
{
    return tarvo::knx::SixByteArray(valueOf(v, key).extract<Bytes>());
}

/// Reads the vector into a telegram of the model, checks the header and (through payload) the
/// service fields against the vector's values, and writes the telegram again.
template <class Telegram>
void checkModel(const WireVector& v, const std::function<void(const Telegram&)>& payload)
{
    // A new telegram for each vector, so no field can remain from an earlier one.
    Telegram telegram;
    telegram.read(v.octets);
    EXPECT_TRUE(telegram.isValid());
    EXPECT_EQ(telegram.getMessageCode(), u8Of(v, "message_code"));
    EXPECT_EQ(telegram.getSrcAddress(), valueOf(v, "source").convert<std::uint16_t>());
    EXPECT_EQ(telegram.getDestAddress(), valueOf(v, "destination").convert<std::uint16_t>());
    EXPECT_EQ(telegram.getFrameTypeFlag(), u8Of(v, "control_field_1.frame_type_flag"));
    EXPECT_EQ(telegram.getRepeatFlag(), u8Of(v, "control_field_1.repeat_flag"));
    EXPECT_EQ(telegram.getSystemBroadcastFlag(), u8Of(v, "control_field_1.system_broadcast_flag"));
    EXPECT_EQ(telegram.getPriority(), u8Of(v, "control_field_1.priority"));
    EXPECT_EQ(telegram.getAcknowledgeRequestFlag(), u8Of(v, "control_field_1.acknowledge_request_flag"));
    EXPECT_EQ(telegram.getConfirmFlag(), u8Of(v, "control_field_1.confirm_flag"));
    EXPECT_EQ(telegram.getAddressType(), u8Of(v, "control_field_2.destination_address_type"));
    EXPECT_EQ(telegram.getHopCount(), u8Of(v, "control_field_2.hop_count"));
    EXPECT_EQ(telegram.getExtendedFrameFormat(), u8Of(v, "control_field_2.extended_frame_format"));
    EXPECT_EQ(telegram.getNpduLength(), u8Of(v, "npdu.length"));
    EXPECT_EQ(telegram.getTransportLayerFrameType(), u8Of(v, "tpdu.data_control_flag"));
    EXPECT_EQ(telegram.getNumberedFlag(), u8Of(v, "tpdu.numbered"));
    EXPECT_EQ(telegram.getSequenceNumber(), u8Of(v, "tpdu.seq_no"));
    // the model names a short APCI in its 10-bit form
    const auto apci = valueOf(v, "apdu.apci").convert<std::uint16_t>();
    // A short APCI is a 4-bit service number that fills the upper bits of the ten: 2 becomes
    // 0x080. Longer ones already have ten bits and are compared as they are.
    EXPECT_EQ(telegram.getApci(), isShortApci(apci) ? apci << 6 : apci);
    EXPECT_EQ(telegram.getAdditionalInfoLength(), u8Of(v, "additional_info_length"));
    const Bytes info = valueOf(v, "additional_info.frame.data").extract<Bytes>();
    EXPECT_EQ(telegram.getAdditionalInfoBuffer(), info);
    // The emptiness test has to come first, because the type octet is read straight after it.
    if (!info.empty() && info[0] == tarvo::knx::cemi::RfAdditionalInfo::TypeId)
    {
        // the RF block of a system broadcast names the sender's serial number
        Bytes address;
        tarvo::knx::cemi::extractRfAddress(telegram, address);
        EXPECT_EQ(address, octetsOf(info, 3, 9));
    }
    // Runs on the telegram as read, before it is written again, so the service fields are checked
    // apart from the round trip.
    payload(telegram);
    Bytes written;
    telegram.write(written);
    EXPECT_EQ(written, v.octets);
}

/// The model of a format: an indication or, for an L_Data.req, a request of that scaffold.
template <template <class> class Scaffold, class Payload>
std::function<void(const WireVector&)> model(Payload payload)
{
    // The returned function outlives this call, so it holds its own copy of the payload check. The
    // inner lambdas may refer to that copy and to the vector, since checkModel uses them before it
    // returns. The payload check has to be generic, because it is called with two telegram types.
    // Each message code other than that of the request takes the response scaffold, confirmations
    // included.
    return [payload](const WireVector& v) {
        if (u8Of(v, "message_code") == Req::MessageCode)
            checkModel<Scaffold<Req>>(v, [&payload, &v](const Scaffold<Req>& t) { payload(t, v); });
        else
            checkModel<Scaffold<Ind>>(v, [&payload, &v](const Scaffold<Ind>& t) { payload(t, v); });
    };
}

// Shared by the response and write services with a serial number, whose payloads offer the same
// two getters.
template <class Telegram>
void serialAndDomain(const Telegram& t, const WireVector& v)
{
    EXPECT_EQ(t.getPayload().getSerialNumber(), sixOf(v, "apdu.serial_number"));
    EXPECT_EQ(t.getPayload().getDomainAddress(), sixOf(v, "apdu.domain_address"));
}

// The model has one getter for the closing octets, while the frame views use different keys: the
// response calls them "test_info_response". The caller passes the key that applies.
template <class Telegram>
void systemNetworkParameter(const Telegram& t, const WireVector& v, const std::string& tailKey)
{
    EXPECT_EQ(t.getPayload().getObjectType(), valueOf(v, "apdu.object_type").convert<std::uint16_t>());
    EXPECT_EQ(t.getPayload().getPropertyId(), valueOf(v, "apdu.pid").convert<std::uint16_t>());
    EXPECT_EQ(t.getPayload().getTestInfo(), valueOf(v, tailKey).extract<Bytes>());
}

} // namespace

TEST(CemiWireVectorTest, TelegramModelReadsAndWritesTheSameOctets)
{
    using namespace tarvo::knx;
    // The formats the telegram model writes, by the frame view that reads the same octets.
    const std::map<std::string, std::function<void(const WireVector&)>> models = {
        {"GroupValueRead", model<GroupValue_Read_Scaffold>([](const auto&, const WireVector&) {})},
        {"GroupValueWrite", model<GroupValue_Write_Scaffold>([](const auto& t, const WireVector& v) {
             // The read service above checks no payload, since it carries no value; its header and
             // round trip are still compared.
             EXPECT_EQ(t.getPayload().getBuffer(), valueOf(v, "apdu.data").extract<Bytes>());
         })},
        {"DomainAddressWriteRf", model<DomainAddress_Write_Scaffold>([](const auto& t, const WireVector& v) {
             EXPECT_EQ(t.getPayload().getDomainAddress(), sixOf(v, "apdu.domain_address"));
         })},
        {"DomainAddressRead", model<DomainAddress_Read_Scaffold>([](const auto&, const WireVector&) {})},
        {"DomainAddressResponseRf", model<DomainAddress_Response_Scaffold>([](const auto& t, const WireVector& v) {
             // The response payload has a separate getter for the six-octet RF form of the domain
             // address, unlike the write service above.
             EXPECT_EQ(t.getPayload().getRfDomainAddress(), sixOf(v, "apdu.domain_address"));
         })},
        {"DomainAddressSerialNumberRead",
         model<DomainAddressSerialNumber_Read_Scaffold>([](const auto& t, const WireVector& v) {
             EXPECT_EQ(t.getPayload().getSerialNumber(), sixOf(v, "apdu.serial_number"));
         })},
        {"DomainAddressSerialNumberResponseRf",
         model<DomainAddressSerialNumber_Response_Scaffold>(
             [](const auto& t, const WireVector& v) { serialAndDomain(t, v); })},
        {"DomainAddressSerialNumberWriteRf",
         model<DomainAddressSerialNumber_Write_Scaffold>([](const auto& t, const WireVector& v) { serialAndDomain(t, v); })},
        {"SystemNetworkParameterRead",
         model<SystemNetworkParameter_Read_Scaffold>(
             [](const auto& t, const WireVector& v) { systemNetworkParameter(t, v, "apdu.test_info"); })},
        {"SystemNetworkParameterResponse",
         model<SystemNetworkParameter_Response_Scaffold>(
             [](const auto& t, const WireVector& v) { systemNetworkParameter(t, v, "apdu.test_info_response"); })},
        {"SystemNetworkParameterWrite",
         model<SystemNetworkParameter_Write_Scaffold>(
             [](const auto& t, const WireVector& v) { systemNetworkParameter(t, v, "apdu.test_info"); })},
    };
    // Collects names, not vectors: several vectors may have the same format, and each name counts
    // once.
    std::set<std::string> checked;
    for (const WireVector& vector : linkFrameVectors())
    {
        const auto found = models.find(apduName(vector));
        // Vectors whose format the telegram model lacks are left out here; the link frame test
        // still covers them.
        if (found == models.end())
            continue;
        SCOPED_TRACE(vector.name);
        found->second(vector);
        checked.insert(found->first);
    }
    EXPECT_EQ(checked.size(), models.size()); // every format of the model has its vector
}

// Nothing is set before writing, so this pins down the defaults of the request scaffold, octet by
// octet.
TEST(CemiWireVectorTest, DefaultRequestOfTheTelegramModel)
{
    tarvo::knx::GroupValue_Read_Scaffold<Req> request;
    Bytes written;
    request.write(written);
    EXPECT_EQ(written, wireVector(cemiWireVectors(), "GroupValueRead L_Data.req default").octets);
}

namespace {

// Writes two lowercase digits per octet without separators, the form in which the peer's data
// fields are compared. No octets give an empty text.
std::string hexOctets(const Bytes& octets)
{
    std::string text;
    char digits[3];
    for (std::uint8_t octet : octets)
    {
        std::snprintf(digits, sizeof(digits), "%02x", octet);
        text += digits;
    }
    return text;
}

// Splits the comma-separated values that one field has when it occurs several times in a message:
// "00,01" becomes two parts. Text without a comma, even an empty one, gives one part, so callers
// may take front() and back() without a check.
std::vector<std::string> occurrences(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The start moves behind the comma before the next search, which would otherwise find the same
    // comma again.
    for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', from))
    {
        parts.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    // The rest behind the last comma is a value as well.
    parts.push_back(text.substr(from));
    return parts;
}

/// How tshark shows one of our keys: its field, which occurrence, and the text it prints.
struct PeerField
{
    // A key may have more than one row; the first one whose condition holds for the vector is
    // used.
    const char* key;
    const char* field;
    bool last; // the last occurrence, else the first
    // Turns our value into the exact text the peer prints, so the comparison is one of strings,
    // including digits and base.
    std::function<std::string(const Poco::Dynamic::Var&)> text;
    std::function<bool(const WireVector&, const Poco::Dynamic::Var&)> applies = nullptr; // always when empty
};

std::string decimal(const Poco::Dynamic::Var& v)
{
    return std::to_string(v.convert<unsigned>());
}

// Needs a value stored as octets; a number throws, which is why the domain address has its own
// conversion in the table.
std::string octets(const Poco::Dynamic::Var& v)
{
    return hexOctets(v.extract<Bytes>());
}

} // namespace

TEST(CemiWireVectorTest, TsharkDissectsEveryVector)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    const auto hex2 = [](const Poco::Dynamic::Var& v) { return TsharkPeer::hexNumber(v.convert<unsigned>(), 2); };
    // tshark shows a short APCI as the 4-bit service, any other as the extended one
    const auto isShort = [](const WireVector&, const Poco::Dynamic::Var& v) {
        return isShortApci(v.convert<std::uint16_t>());
    };
    // Holds a reference to the lambda above, so the peer table that copies it must not leave this
    // test.
    const auto isLong = [&isShort](const WireVector& w, const Poco::Dynamic::Var& v) { return !isShort(w, v); };
    // the data octets of a group value service behind its APCI octet
    const auto groupData = [](const WireVector& w, const Poco::Dynamic::Var& v) {
        return apduName(w).rfind("GroupValue", 0) == 0 && !v.extract<Bytes>().empty();
    };
    const auto hex4 = [](const Poco::Dynamic::Var& v) { return TsharkPeer::hexNumber(v.convert<unsigned>(), 4); };
    // A domain address shows as the octets of the service's data: a 16-bit one as its two octets.
    const auto domain = [](const Poco::Dynamic::Var& v) {
        return v.type() == typeid(Bytes) ? octets(v) : hexOctets({static_cast<std::uint8_t>(v.convert<unsigned>() >> 8),
                                                                  static_cast<std::uint8_t>(v.convert<unsigned>())});
    };
    // The two rows for the APCI exclude each other through their conditions. Several keys share
    // the peer's data field: the serial number or sequence number is its first occurrence, and the
    // domain address or test information its last. In a message with a single data field both ends
    // are the same value.
    const std::vector<PeerField> peerFields = {
        {"message_code", "cemi.mc", false, hex2},
        {"source", "cemi.sa", false, hex4},
        {"destination", "cemi.da", false, hex4},
        {"control_field_1.frame_type_flag", "cemi.ft", false, decimal},
        {"control_field_1.repeat_flag", "cemi.rep", false, decimal},
        {"control_field_1.system_broadcast_flag", "cemi.bt", false, decimal},
        {"control_field_1.priority", "cemi.prio", false, decimal},
        {"control_field_1.acknowledge_request_flag", "cemi.ack", false, decimal},
        {"control_field_1.confirm_flag", "cemi.ce", false, decimal},
        {"control_field_2.destination_address_type", "cemi.at", false, decimal},
        {"control_field_2.hop_count", "cemi.hc", false, decimal},
        {"control_field_2.extended_frame_format", "cemi.eff", false, hex2},
        {"npdu.length", "cemi.len", false, decimal},
        {"tpdu.data_control_flag", "cemi.tpt", false, decimal},
        {"tpdu.numbered", "cemi.st", false, decimal},
        {"apdu.apci", "cemi.ac", false, hex4, isShort},
        {"apdu.apci", "cemi.ax", false, hex4, isLong},
        {"apdu.serial_number", "cemi.data", false, octets},
        {"apdu.domain_address", "cemi.data", true, domain},
        {"apdu.object_type", "cemi.ot", false, decimal},
        {"apdu.pid", "cemi.pid", false, decimal},
        {"apdu.test_info", "cemi.data", true, octets},
        {"apdu.test_info_response", "cemi.data", true, octets},
        {"apdu.seq_nr", "cemi.data", false, octets},
        {"apdu.data", "cemi.data", true, octets, groupData},
        {"apdu.scf", "cemi.scf.sai", true, hex2}, // the second occurrence is the service
    };
    std::vector<std::string> fields;
    // Several rows name the same peer field, and each is requested once.
    for (const PeerField& p : peerFields)
        if (std::find(fields.begin(), fields.end(), p.field) == fields.end())
            fields.push_back(p.field);
    // These fields belong to the security control field and are compared by hand at the end of the
    // loop, so they have no row in the table.
    for (const char* field : {"cemi.scf", "cemi.scf.t", "cemi.scf.sbc"})
        fields.push_back(field);

    std::vector<Bytes> frames;
    for (const WireVector& vector : linkFrameVectors())
        frames.push_back(vector.octets);
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    // The loop pairs frames and dissections by index, so a missing dissection has to stop the test
    // here.
    ASSERT_EQ(dissections.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const WireVector& vector = linkFrameVectors()[i];
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(vector.name + ":" + d.describe());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        std::size_t compared = 0;
        for (const DecodedValue& field : vector.fields)
        {
            const auto peer = std::find_if(peerFields.begin(), peerFields.end(),
                                           [&field, &vector](const PeerField& p) {
                                               return field.key == p.key && (!p.applies || p.applies(vector, field.value));
                                           });
            // A key without a matching row is passed over. The count below keeps this from hiding
            // a vector that was hardly compared at all.
            if (peer == peerFields.end())
                continue;
            const auto shown = occurrences(d[peer->field]);
            EXPECT_EQ(peer->last ? shown.back() : shown.front(), peer->text(field.value)) << field.key;
            ++compared;
        }
        // The number follows from the table: fifteen rows from the message code to the numbered
        // flag, and one of the two APCI rows.
        EXPECT_GE(compared, 16u); // the header and the APCI at least

        // the domain address services, which tshark shows as plain data: all octets behind the APCI
        const std::uint16_t apci = valueOf(vector, "apdu.apci").convert<std::uint16_t>();
        if (apci >= 0x3E0 && apci <= 0x3EE)
        {
            // The peer may split these octets over several data fields, such as serial number and
            // domain address, so the parts are joined before the comparison.
            std::string data;
            for (const std::string& part : occurrences(d["cemi.data"]))
                data += part;
            // TPCI and APCI take two octets, so the service's data starts two behind the start of
            // the TPDU.
            EXPECT_EQ(data, hexOctets(octetsOf(vector.octets, apduOffset(vector.octets) + 2, vector.octets.size())));
        }

        // the security control field, bit by bit, as an SCF view over its octet reads it
        if (apduName(vector) != "SecureApdu")
            continue;
        Bytes octets = vector.octets;
        // The view covers a single octet and refers to the local copy, which has to stay alive
        // while it is read.
        const SCF scf(octets.data() + apduOffset(octets) + 2, 1, Buffer::Reference);
        EXPECT_EQ(d["cemi.scf"], TsharkPeer::hexNumber(scf.get(0), 2));
        EXPECT_EQ(d["cemi.scf.t"], std::to_string(scf.getToolAccess()));
        // The peer uses one field name for two values: the first is the algorithm checked here,
        // and the last is the service, which the table above compares.
        EXPECT_EQ(occurrences(d["cemi.scf.sai"]).front(),
                  TsharkPeer::hexNumber(scf.getSecurityAlgorithmIdentifier(), 2));
        EXPECT_EQ(d["cemi.scf.sbc"], std::to_string(scf.getSystemBroadcastFlag()));
    }
}

// Lets tshark judge frames that were built from decoded fields. The names pick standard, extended
// and RF frames, a frame with additional information from a bus monitor, a secured APDU and a
// network parameter service.
TEST(CemiWireVectorTest, TsharkDissectsLinkFramesBuiltByTheLinkFrame)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    const std::vector<FrameRow> rows = apduRows();
    const std::vector<std::string> names{"GroupValueWrite", "GroupValueWrite extended", "GroupValueWrite RF",
                                         "GroupValueRead busmonitor status", "SecureApdu authenticated",
                                         "SystemNetworkParameterRead"};
    std::vector<Bytes> frames;
    for (const std::string& name : names)
    {
        const WireVector& vector = wireVector(cemiWireVectors(), name);
        const FrameRow* apduRow = cemiFrameRow(rows, apduName(vector));
        ASSERT_NE(apduRow, nullptr);
        // The vector's octets are passed too, because an APDU that can't be built from its decoded
        // keys is taken from them.
        frames.push_back(buildWithLpdu(decodedLink(vector.octets), vector.octets, *apduRow));
    }
    // the control: a length octet that misstates the APDU is an error to the peer
    LPDU misstated(frames.front());
    // One more than the right length, with the octets left as they are. This shows that the peer
    // does notice such an error, so its silence on the other frames means something.
    misstated.getNpdu().setLength(static_cast<std::uint8_t>(misstated.getNpdu().getLength() + 1));
    frames.push_back(misstated.getVector());

    const std::vector<std::string> fields{"cemi.sa", "cemi.da", "cemi.len", "cemi.prio", "cemi.hc", "cemi.ft"};
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    ASSERT_EQ(dissections.size(), frames.size());
    EXPECT_TRUE(dissections.back().malformed || !dissections.back().errors.empty());
    // Runs over the names, not the frames, and so leaves out the control at the end.
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(names[i] + ":" + d.describe());
        // The expected values are read from the built frame itself, so both readers look at the
        // same octets.
        const LPDU lpdu(frames[i]);
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        EXPECT_EQ(d["cemi.sa"], TsharkPeer::hexNumber(lpdu.getSource(), 4));
        EXPECT_EQ(d["cemi.da"], TsharkPeer::hexNumber(lpdu.getDestination(), 4));
        EXPECT_EQ(d["cemi.len"], std::to_string(lpdu.getNpdu().getLength()));
        EXPECT_EQ(d["cemi.prio"], std::to_string(lpdu.getControlField1().getPriority()));
        EXPECT_EQ(d["cemi.hc"], std::to_string(lpdu.getControlField2().getHopCount()));
        EXPECT_EQ(d["cemi.ft"], std::to_string(lpdu.getControlField1().getFrameTypeFlag()));
    }
}
