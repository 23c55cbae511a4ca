/*
 * Reads KNXnet/IP wire vectors through two models and builds their octets again, then has tshark
 * dissect the rebuilt frames. A vector's name up to the colon picks its entry in models(). The
 * decode-only path turns octets into a PropertyCollection, refines generic structures with
 * specialise() and hands only those fields to a builder. The telegram path goes through model(),
 * which copies getters into the same keys and writes the object back. Both yield a Reading, so one
 * loop checks fields and octets for either. The dissector test takes its frames from the
 * decode-only path.
 */
#include "frame/ip/Frame.h"
#include "frame/ip/HPAI_IPV4.h"
#include "frame/ip/ServiceFrames.h"
#include "frame/ip/TunnelingCRD.h"
#include "frame/ip/TunnelingCRI.h"
#include "knx/KnxNetIpFrames.h"
#include "support/TelegramBytes.h"
#include "support/TsharkPeer.h"
#include "support/WireVectors.h"
#include "utility/PropertyCollection.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <type_traits>

namespace ip = tarvo::frame::ip;
namespace telegram = tarvo::knx;
using tarvo::frame::Buffer;
using tarvo::test::Bytes;
using tarvo::test::WireVector;
using Reading = tarvo::test::WireReading;
using tarvo::utility::PropertyCollection;

// The decode-only model and the telegram model read the shared connection, tunnelling and
// device-configuration wire vectors alike and build their octets again.

namespace {

// ---- decode-only model ----

/// The structure joined under key read again through its specialised view, whose keys join too.
template <class View>
void specialise(PropertyCollection& fields, const std::string& key)
{
    // readDecodeOnly tries the same keys on each kind of frame, so a structure the frame lacks is
    // normal and skipped.
    if (!fields.hasPropertyKey(key + ".frame.data"))
        return;
    Bytes octets = fields.getProperty(key + ".frame.data").extract<Bytes>();
    PropertyCollection decoded;
    // The generic structure gives its tail as plain octets. The view reads the same octets and
    // adds keys such as address and port, which built() needs later to make that view again.
    View(octets.data(), octets.size(), Buffer::Copy).toPropertyCollection(decoded);
    fields.join("", key, decoded, false);
}

/// The generic structure G over the octets of the specialised view built from the fields under prefix.
template <class G, class View>
G built(const PropertyCollection& fields, const std::string& prefix)
{
    // The view is local, so the result must copy: a reference to its octets would dangle on
    // return.
    View view(tarvo::test::prefixedPart(fields, prefix));
    return G(view.getPointer(), view.getSize(), Buffer::Copy);
}

ip::HPAI endpoint(const PropertyCollection& fields, const std::string& prefix)
{
    return built<ip::HPAI, ip::HPAI_IPV4>(fields, prefix);
}

std::uint8_t octet(const PropertyCollection& fields, const std::string& key)
{
    return fields.getProperty(key).convert<std::uint8_t>();
}

using Builder = std::function<Bytes(const PropertyCollection&)>;

Reading readDecodeOnly(const Bytes& octets, const Builder& build)
{
    Reading r;
    // The frame is made from a pointer into this copy, which must therefore stay alive and
    // unchanged until the fields are read.
    Bytes in = octets;
    const ip::Frame frame(in.data(), in.size(), false);
    // A function that returns a value can't use gtest's fatal ASSERT checks, so a failure here is
    // recorded and reading goes on.
    EXPECT_TRUE(frame.getServiceFrame()->isValid());
    frame.getServiceFrame()->toPropertyCollection(r.fields);
    for (const char* key : {"discovery_endpoint", "control_endpoint", "data_endpoint"})
        specialise<ip::HPAI_IPV4>(r.fields, key);
    specialise<ip::TunnelingCRI>(r.fields, "connection_request_information");
    specialise<ip::TunnelingCRD>(r.fields, "connection_response_data_block");
    // The specialised keys have to be joined before this call. The builder sees the fields alone,
    // not the octets, so a matching result shows that no value was lost on the way.
    r.rebuilt = build(r.fields);
    return r;
}

template <class S>
Bytes endpointRequest(const PropertyCollection& f)
{
    return S(endpoint(f, "discovery_endpoint")).getVector();
}

// Like the other builders, this one passes on no header.* field. Service type and total length
// must come from the frame class itself, and the comparison with the vector's octets covers them.
Bytes connectRequest(const PropertyCollection& f)
{
    ip::ConnectRequest request;
    request.setControlEndpoint(endpoint(f, "control_endpoint"));
    request.setDataEndpoint(endpoint(f, "data_endpoint"));
    request.setConnectionRequestInformation(built<ip::CRI, ip::TunnelingCRI>(f, "connection_request_information"));
    return request.getVector();
}

Bytes connectResponse(const PropertyCollection& f)
{
    ip::ConnectResponse response;
    response.setCommunicationChannelID(octet(f, "communication_channel_id"));
    response.setStatus(octet(f, "status"));
    response.setDataEndpoint(endpoint(f, "data_endpoint"));
    // The block is built as a TunnelingCRD, so that the individual address is written as a field,
    // and then handed over as the generic CRD.
    response.setConnectionResponseDataBlock(built<ip::CRD, ip::TunnelingCRD>(f, "connection_response_data_block"));
    return response.getVector();
}

template <class S>
Bytes channelRequest(const PropertyCollection& f)
{
    S request;
    request.setCommunicationChannelID(octet(f, "communication_channel_id"));
    request.setControlEndpoint(endpoint(f, "control_endpoint"));
    return request.getVector();
}

template <class S>
Bytes channelResponse(const PropertyCollection& f)
{
    S response;
    response.setCommunicationChannelID(octet(f, "communication_channel_id"));
    response.setStatus(octet(f, "status"));
    return response.getVector();
}

/// A tunnelling or device-configuration frame: the connection header, and a request's cEMI message.
template <class S>
Bytes dataFrame(const PropertyCollection& f)
{
    S frame;
    frame.setConnectionHeader(ip::ConnectionHeader(tarvo::test::prefixedPart(f, "connection_header")));
    // Only requests derive from DataRequest<S>. For an acknowledgement the branch is dropped at
    // compile time, so S needs no setData and the fields need no "data.frame.data".
    if constexpr (std::is_base_of_v<ip::DataRequest<S>, S>)
        frame.setData(Buffer(f.getProperty("data.frame.data").extract<Bytes>()));
    return frame.getVector();
}

// ---- telegram model ----

void modelHpai(PropertyCollection& c, const std::string& prefix, const telegram::Hpai& h)
{
    // The keys must be spelled as the decode-only model spells them, since both readings are held
    // against the same vector. The address is stored as one number, not as text.
    c.setProperty(prefix + ".structure_length", h.getHpaiLength());
    c.setProperty(prefix + ".host_protocol_code", h.getProtocol());
    c.setProperty(prefix + ".address", h.getIpAddress().toUInt());
    c.setProperty(prefix + ".port", h.getPortNumber());
}

void modelConnectionHeader(PropertyCollection& c, const telegram::ConnectionHeader& h)
{
    c.setProperty("connection_header.structure_length", h.getLength());
    c.setProperty("connection_header.communication_channel_id", h.getChannelId());
    c.setProperty("connection_header.sequence_counter", h.getSequenceCounter());
    c.setProperty("connection_header.service_type_specific", h.getStatusCode());
}

void modelChannel(PropertyCollection& c, std::uint8_t channel)
{
    c.setProperty("communication_channel_id", static_cast<std::int32_t>(channel));
}

void modelStatus(PropertyCollection& c, std::uint8_t status)
{
    c.setProperty("status", static_cast<std::int32_t>(status));
}

template <class Model, class Fill>
Reading model(const Bytes& octets, Fill fill)
{
    Reading r;
    Model m;
    EXPECT_EQ(m.read(octets), octets.size());
    EXPECT_TRUE(m.isValid());
    const telegram::KnxNetIpHeader& h = m.getHeader();
    r.fields.setProperty("header.header_size", h.getHeaderLength());
    r.fields.setProperty("header.version", h.getProtocolVersion());
    r.fields.setProperty("header.service_type", h.getServiceTypeId());
    r.fields.setProperty("header.total_length", h.getTotalLength());
    fill(r.fields, m.getBody());
    // Unlike the decode-only path, this writes out the object that was read, not one rebuilt from
    // the fields.
    r.rebuilt = tarvo::test::written(m);
    return r;
}

template <class Model>
Reading endpointModel(const Bytes& o)
{
    return model<Model>(o, [](auto& c, const auto& b) { modelHpai(c, "discovery_endpoint", b.getHpai()); });
}

template <class Model>
Reading channelRequestModel(const Bytes& o)
{
    return model<Model>(o, [](auto& c, const auto& b) {
        modelChannel(c, b.getChannelId());
        modelHpai(c, "control_endpoint", b.getHpai());
    });
}

template <class Model>
Reading channelResponseModel(const Bytes& o)
{
    return model<Model>(o, [](auto& c, const auto& b) {
        modelChannel(c, b.getChannelId());
        modelStatus(c, b.getStatusCode());
    });
}

template <class Model>
Reading dataModel(const Bytes& o)
{
    return model<Model>(o, [](auto& c, const auto& b) {
        modelConnectionHeader(c, b.getConnectionHeader());
        // decltype(b) is a const reference, for which is_base_of_v is false, so decay_t must strip
        // it. Without that the message would silently be left out of the fields.
        if constexpr (std::is_base_of_v<telegram::DataRequestBody, std::decay_t<decltype(b)>>)
            c.setProperty("data.frame.data", b.getTelegram());
    });
}

Reading connectRequestModel(const Bytes& o)
{
    return model<telegram::TunnelingConnectRequestFrame>(o, [](auto& c, const auto& b) {
        modelHpai(c, "control_endpoint", b.getControlEndpointHpai());
        modelHpai(c, "data_endpoint", b.getDataEndpointHpai());
        c.setProperty("connection_request_information.structure_length", b.getCri().getCriLength());
        c.setProperty("connection_request_information.connection_type_code", b.getCri().getConnectionType());
        c.setProperty("connection_request_information.knx_layer", b.getCri().getKnxLayer());
    });
}

Reading connectResponseModel(const Bytes& o)
{
    return model<telegram::TunnelingConnectResponseFrame>(o, [](auto& c, const auto& b) {
        modelChannel(c, b.getChannelId());
        modelStatus(c, b.getStatusCode());
        modelHpai(c, "data_endpoint", b.getHpai());
        c.setProperty("connection_response_data_block.structure_length", b.getCrd().getCrdLength());
        c.setProperty("connection_response_data_block.connection_type_code", b.getCrd().getConnectionType());
        c.setProperty("connection_response_data_block.knx_individual_address", b.getCrd().getIndividualAddress());
    });
}

using Reader = std::function<Reading(const Bytes&)>;

// The members take different input: the builder gets fields, because readDecodeOnly does the
// reading for each kind, while the telegram reader takes octets and does both halves.
struct Models
{
    Builder decodeOnly;
    Reader telegram;
};

/// One entry per kind of vector: the part of its name before ':'.
const std::map<std::string, Models>& models()
{
    // Built on the first call and kept for the rest of the program, so references to entries stay
    // valid. A key must equal the text before the colon exactly; vectors whose kind isn't found
    // are skipped.
    static const std::map<std::string, Models> table = {
        {"search request", {endpointRequest<ip::SearchRequest>, endpointModel<telegram::SearchRequestFrame>}},
        {"description request",
         {endpointRequest<ip::DescriptionRequest>, endpointModel<telegram::DescriptionRequestFrame>}},
        {"connect request", {connectRequest, connectRequestModel}},
        {"connect response", {connectResponse, connectResponseModel}},
        {"connection state request",
         {channelRequest<ip::ConnectionStateRequest>, channelRequestModel<telegram::ConnectionStateRequestFrame>}},
        {"connection state response",
         {channelResponse<ip::ConnectionStateResponse>, channelResponseModel<telegram::ConnectionStateResponseFrame>}},
        {"disconnect request",
         {channelRequest<ip::DisconnectRequest>, channelRequestModel<telegram::DisconnectRequestFrame>}},
        {"disconnect response",
         {channelResponse<ip::DisconnectResponse>, channelResponseModel<telegram::DisconnectResponseFrame>}},
        {"tunnelling request", {dataFrame<ip::TunnellingRequest>, dataModel<telegram::TunnelingRequestFrame>}},
        {"tunnelling ack", {dataFrame<ip::TunnellingAck>, dataModel<telegram::TunnelingAckFrame>}},
        {"device configuration request",
         {dataFrame<ip::DeviceConfigurationRequest>, dataModel<telegram::DeviceConfigurationRequestFrame>}},
        {"device configuration ack",
         {dataFrame<ip::DeviceConfigurationAck>, dataModel<telegram::DeviceConfigurationAckFrame>}},
    };
    return table;
}

} // namespace

TEST(IpWireVectors, BothModelsReadAndBuildEveryServiceVector)
{
    std::set<std::string> seen;
    for (const WireVector& vector : tarvo::test::knxNetIpWireVectors())
    {
        // A name like "connect request: x" gives "connect request". Without a colon, find returns
        // npos and substr keeps the whole name.
        const std::string kind = vector.name.substr(0, vector.name.find(':'));
        const auto entry = models().find(kind);
        if (entry == models().end())
            continue; // a row of the other frame views
        SCOPED_TRACE(vector.name);
        seen.insert(kind);
        const Builder& build = entry->second.decodeOnly;
        // Both models are wrapped as a Reader, so the checks below are written once. build refers
        // to an entry of the static table, so the lambda may capture it by reference.
        for (const auto& [label, read] :
             {std::pair<const char*, Reader>{"decode-only model",
                                             [&build](const Bytes& o) { return readDecodeOnly(o, build); }},
              std::pair<const char*, Reader>{"telegram model", entry->second.telegram}})
        {
            SCOPED_TRACE(label);
            const Reading reading = read(vector.octets);
            tarvo::test::expectWireFields(reading.fields, vector);
            EXPECT_EQ(tarvo::test::hexText(reading.rebuilt), tarvo::test::hexText(vector.octets));
        }
    }
    // seen holds only keys of the table, so equal sizes mean that each kind had at least one
    // vector.
    EXPECT_EQ(seen.size(), models().size()) << "a kind of the decode-only model has no vector";
}

namespace {

/// What the dissector must read from a datagram: its service type, and the channel, sequence
/// counter, status, endpoint addresses and ports and the granted individual address among its
/// fields (several occurrences in wire order, joined by ",").
std::map<std::string, std::string> dissectorFields(const WireVector& vector)
{
    std::map<std::string, std::string> expected;
    // A field met twice is joined with a comma: ports 3671 and 3672 give "3671,3672". The vector's
    // fields must therefore be listed in wire order.
    auto add = [&expected](const std::string& field, const std::string& value) {
        std::string& text = expected[field];
        text += (text.empty() ? "" : ",") + value;
    };
    // The size test comes first because key.size() - end.size() would wrap round for a shorter
    // key.
    auto endsWith = [](const std::string& key, const std::string& end) {
        return key.size() >= end.size() && key.compare(key.size() - end.size(), end.size(), end) == 0;
    };
    for (const auto& field : vector.fields)
    {
        const std::string& key = field.key;
        // Octet strings have no numeric form, so they get 0 here; the "data.frame.data" branch
        // reads the first octet itself and needs at least one.
        const unsigned value = field.value.type() == typeid(Bytes) ? 0u : field.value.convert<unsigned>();
        // Values are compared as text and must have the dissector's form: a channel of 5 becomes
        // "0x05", while sequence counters and ports are decimal. A channel may stand alone or
        // below connection_header, hence the match on the end of the key.
        if (key == "header.service_type")
            add("knxip.service", fmt::format("0x{:04x}", value));
        else if (endsWith(key, "communication_channel_id"))
            add("knxip.channel", fmt::format("0x{:02x}", value));
        else if (key == "connection_header.sequence_counter")
            add("knxip.seqctr", std::to_string(value));
        else if (key == "status")
            add("knxip.status", fmt::format("0x{:02x}", value));
        else if (endsWith(key, "endpoint.address"))
            add("knxip.ipaddr", fmt::format("{}.{}.{}.{}", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                                            value & 0xFF));
        else if (endsWith(key, "endpoint.port"))
            add("knxip.port", std::to_string(value));
        else if (key == "connection_response_data_block.knx_individual_address")
            add("knxip.knxaddr", fmt::format("0x{:04x}", value));
        else if (key == "data.frame.data")
            add("cemi.mc", fmt::format("0x{:02x}", field.value.extract<Bytes>().front()));
    }
    return expected;
}

} // namespace

// The frames the decode-only model builds from the vectors' fields, read back by an independent
// dissector: the same fields, no expert error or warning.
TEST(IpTshark, DissectsLibraryBuiltServiceFrames)
{
    // frames, expected and names run in parallel: index i means the same vector in each. fields is
    // the union over the vectors used, without duplicates.
    std::vector<Bytes> frames;
    std::vector<std::map<std::string, std::string>> expected;
    std::vector<std::string> names;
    std::vector<std::string> fields;
    for (const WireVector& vector : tarvo::test::knxNetIpWireVectors())
    {
        const auto entry = models().find(vector.name.substr(0, vector.name.find(':')));
        if (entry == models().end())
            continue;
        frames.push_back(readDecodeOnly(vector.octets, entry->second.decodeOnly).rebuilt);
        EXPECT_EQ(tarvo::test::hexText(frames.back()), tarvo::test::hexText(vector.octets)) << vector.name;
        expected.push_back(dissectorFields(vector));
        names.push_back(vector.name);
        for (const auto& [field, value] : expected.back())
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
    }
    // This asks for as many frames as there are kinds, so a second vector of a kind already
    // covered would fail here.
    ASSERT_EQ(frames.size(), models().size());
    // The skip comes after the frames have been built and compared, so those checks also run where
    // tshark is absent.
    TARVO_SKIP_WITHOUT_TSHARK();
    using tarvo::test::TsharkPeer;
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::KnxNetIpUdp, fields);
    ASSERT_EQ(dissections.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        const auto& d = dissections[i];
        EXPECT_FALSE(d.malformed) << d.describe();
        EXPECT_TRUE(d.errors.empty()) << d.describe();
        EXPECT_TRUE(d.warnings.empty()) << d.describe();
        // The dissector was asked for the whole union of fields, but only those expected of this
        // vector are compared.
        for (const auto& [field, value] : expected[i])
            EXPECT_EQ(d[field], value) << field;
    }
}
