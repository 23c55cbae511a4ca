/*
 * Runs the shared KNXnet/IP wire vectors through two implementations, the frame views and the
 * telegram model, and requires either one to report the fields of the vector and to produce its
 * octets again. The part of a vector's name before the colon selects an entry in models(), which
 * holds a reader for each implementation. A reader takes octets and returns a Reading: the decoded
 * fields under common property names, and the rebuilt octets. The views are rebuilt from decoded
 * values, the telegram model from the object that read the octets. Both are measured against the
 * vector, not against each other.
 */
#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/KnxNetIpHeader.h"
#include "knx/KnxNetIpFrames.h"
#include "support/TelegramBytes.h"
#include "support/WireVectors.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace fv = tarvo::frame::knxnetip;
namespace telegram = tarvo::knx;
using tarvo::frame::Buffer;
using tarvo::test::Bytes;
using tarvo::test::WireVector;
using Reading = tarvo::test::WireReading;
using tarvo::utility::PropertyCollection;

// The frame views and the telegram model read every shared KNXnet/IP wire vector alike and
// build its octets again.

namespace {

// ---- frame views ----

void join(PropertyCollection& target, const std::string& prefix, const tarvo::frame::Buffer& part)
{
    // Structures share property names, structure_length for one, so the part is decoded by itself
    // and then moved under its prefix. An endpoint's ip_address becomes
    // control_endpoint.ip_address, the form fromPrefixed() takes apart again.
    PropertyCollection decoded;
    part.toPropertyCollection(decoded);
    target.join("", prefix, decoded, false);
}

/// Decodes a structure and builds it again from its decoded form.
template <class View>
Reading viewStructure(const Bytes& octets)
{
    Reading r;
    // The view refers to this copy instead of holding octets of its own, so the copy must live as
    // long as the view; being declared first, it does.
    Bytes in = octets;
    const View view(in.data(), in.size(), Buffer::Reference);
    view.toPropertyCollection(r.fields);
    // Built from the properties alone, not from the view, so a field lost or misread on the way
    // into the property form can show up as different octets.
    r.rebuilt = View(r.fields).getVector();
    return r;
}

/// A structure built from the part of a decoded datagram under "prefix.".
template <class View>
View fromPrefixed(const PropertyCollection& fields, const std::string& prefix)
{
    // Undoes join(): the names lose their prefix, so "device_hardware.mac" is read as "mac", the
    // name the structure uses for itself.
    return View(tarvo::test::prefixedPart(fields, prefix));
}

/// Decodes a search or description response and builds it again from the decoded fields.
template <class Body>
Reading viewDatagram(const Bytes& octets)
{
    // The two bodies differ at either end: a search response starts with a control endpoint, a
    // description response finishes with other device information. The branches are if constexpr,
    // so the calls for one body are not compiled for the other.
    constexpr bool search = std::is_same_v<Body, fv::SearchResponseBody>;
    Reading r;
    const fv::KnxNetIpFrame frame(octets);
    EXPECT_TRUE(frame.isValid());
    join(r.fields, "header", frame.getHeader());
    const Body body(frame.getBody());
    EXPECT_TRUE(body.isValid());
    if constexpr (search)
        join(r.fields, "control_endpoint", body.getControlEndpoint());
    join(r.fields, "device_hardware", body.getDeviceHardware());
    join(r.fields, "supported_service_families", body.getSupportedServiceFamilies());
    if constexpr (!search)
        r.fields.setProperty("other_device_information", body.getOtherDeviceInformation().getVector());

    // Rebuilt through the plain DIB, whose property form holds the entries as raw
    // description_data. The octets are then taken as a SupportedServicesDIB, the type handed to
    // the body constructors.
    Bytes families = fromPrefixed<fv::DIB>(r.fields, "supported_service_families").getVector();
    const fv::SupportedServicesDIB supported(families.data(), families.size(), Buffer::Copy);
    const auto device = fromPrefixed<fv::DeviceInformationDIB>(r.fields, "device_hardware");
    // The service type comes from the decoded header, but the total length is not handed on: the
    // frame has to arrive at it from the body, and the octet comparison checks it.
    const telegram::ServiceType type{r.fields.getProperty("header.service_type_id").convert<std::uint16_t>()};
    if constexpr (search)
    {
        const Body built(fromPrefixed<fv::Hpai>(r.fields, "control_endpoint"), device, supported);
        r.rebuilt = fv::KnxNetIpFrame(type, built).getVector();
    }
    else
    {
        Body built(device, supported);
        // The constructor takes only the two DIBs. What followed them is put in at its index
        // afterwards, which is why built is not const; if nothing followed, an empty buffer goes
        // in.
        built.setStructure(built.otherDeviceInformationIndex(),
                           Buffer(r.fields.getProperty("other_device_information").extract<Bytes>()));
        r.rebuilt = fv::KnxNetIpFrame(type, built).getVector();
    }
    return r;
}

/// Decodes a secure-service datagram through the frame's property form (the bodies without a form
/// of their own add their fields through their getters) and builds it again from the body's fields.
template <class Body>
Reading viewSecure(const Bytes& octets)
{
    Reading r;
    const fv::KnxNetIpFrame frame(octets);
    EXPECT_TRUE(frame.isValid());
    frame.toPropertyCollection(r.fields);
    // The frame itself chooses the class of the body, and the cast gives null if that is not Body.
    // The reading is then returned with its fields but without rebuilt octets, and the test
    // carries on with the next vector.
    const auto body = std::dynamic_pointer_cast<Body>(frame.getBodyPolymorphic());
    if (body == nullptr)
    {
        ADD_FAILURE() << "the dispatch gave another body class";
        return r;
    }
    const telegram::ServiceType type{frame.getServiceTypeId()};
    if constexpr (std::is_same_v<Body, fv::SessionRequestBody>)
    {
        // The endpoint's address ends up as body.control_endpoint.ip_address. The request is
        // rebuilt from the collection and not from body, so the property form of the endpoint is
        // part of the check.
        join(r.fields, "body.control_endpoint", body->getControlEndpoint());
        r.fields.setProperty("body.public_value", body->getPublicValue().getVector());
        const Buffer value(r.fields.getProperty("body.public_value").extract<Bytes>());
        r.rebuilt = fv::KnxNetIpFrame(type, Body(fromPrefixed<fv::Hpai>(r.fields, "body.control_endpoint"), value))
                        .getVector();
    }
    else if constexpr (std::is_same_v<Body, fv::SessionResponseBody>)
    {
        // The same detour through the collection: the values go in under the vector's names and
        // come out again for the constructor, the session identifier converted back to 16 bits.
        r.fields.setProperty("body.secure_session_identifier", body->getSessionIdentifier());
        r.fields.setProperty("body.public_value", body->getPublicValue().getVector());
        r.fields.setProperty("body.message_authentication_code", body->getAuthenticationCode());
        const Body built(r.fields.getProperty("body.secure_session_identifier").convert<std::uint16_t>(),
                         Buffer(r.fields.getProperty("body.public_value").extract<Bytes>()),
                         r.fields.getProperty("body.message_authentication_code").extract<Bytes>());
        r.rebuilt = fv::KnxNetIpFrame(type, built).getVector();
    }
    else
    {
        // Wrapper, authenticate, status and timer notify bodies are built straight from the
        // properties that toPropertyCollection() filled in above under "body.".
        r.rebuilt = fv::KnxNetIpFrame(type, fromPrefixed<Body>(r.fields, "body")).getVector();
    }
    return r;
}

// ---- telegram model ----

template <class Formatter>
Bytes rewritten(Formatter& formatter)
{
    return tarvo::test::written(formatter);
}

// The prefix p is empty or ends with a dot: "header." gives header.total_length. The names have to
// be those of the views, since both readings are compared with the same vector.
void modelHeader(PropertyCollection& c, const std::string& p, const telegram::KnxNetIpHeader& h)
{
    c.setProperty(p + "header_length", h.getHeaderLength());
    c.setProperty(p + "protocol_version", h.getProtocolVersion());
    c.setProperty(p + "service_type_id", h.getServiceTypeId());
    c.setProperty(p + "total_length", h.getTotalLength());
}

void modelHpai(PropertyCollection& c, const std::string& p, const telegram::Hpai& h)
{
    c.setProperty(p + "structure_length", h.getHpaiLength());
    c.setProperty(p + "host_protocol_code", h.getProtocol());
    // One number, not dotted text, to match the property form of the view.
    c.setProperty(p + "ip_address", h.getIpAddress().toUInt());
    c.setProperty(p + "port_number", h.getPortNumber());
}

void modelDevice(PropertyCollection& c, const std::string& p, const telegram::DeviceInformationDIB& d)
{
    c.setProperty(p + "structure_length", d.getDibLength());
    c.setProperty(p + "description_type_code", d.getDescriptionType());
    c.setProperty(p + "medium", d.getKnxMedium());
    c.setProperty(p + "device_status", d.getDeviceStatus());
    c.setProperty(p + "individual_address", d.getIndividualAddress());
    c.setProperty(p + "project_installation_id", d.getProjectInstallationId());
    // toVector() gives plain octets, so the serial number, like the MAC below, has the same form
    // as in the view.
    c.setProperty(p + "serial_number", d.getSerialNumber().toVector());
    c.setProperty(p + "routing_multicast_address", d.getRoutingMulticastAddress().toUInt());
    c.setProperty(p + "mac", d.getMacAddress().toVector());
    c.setProperty(p + "device_friendly_name", d.getDeviceFriendlyName());
}

void modelFamilies(PropertyCollection& c, const std::string& p, const telegram::SupportedServicesDIB& d)
{
    // The telegram model holds id and version pairs, the plain DIB view raw octets. Flattened in
    // order, families 2 and 3 of version 1 become 02 01 03 01, so both can be held against one
    // description_data field.
    Bytes data;
    for (const auto& family : d.getSupportedServiceFamilies())
        data.insert(data.end(), {family.getId(), family.getVersion()});
    c.setProperty(p + "structure_length", d.getDibLength());
    c.setProperty(p + "description_type_code", d.getDescriptionType());
    c.setProperty(p + "description_data", data);
}

template <class Model, class Fill>
Reading model(const Bytes& octets, Fill fill)
{
    Reading r;
    Model m;
    // read() returns the number of octets it used; fewer than the vector has would mean that
    // trailing octets were passed over.
    EXPECT_EQ(m.read(octets), octets.size());
    // fill copies the getters' values into the fields under the common names. The octets are then
    // written from m itself, so a wrong name in fill shows in the fields and not in the octets.
    fill(r.fields, m);
    r.rebuilt = rewritten(m);
    return r;
}

using Reader = std::function<Reading(const Bytes&)>;

struct Models
{
    // Empty for the kinds that this test leaves out; an empty std::function tests false and is
    // skipped.
    Reader views;
    Reader telegram; ///< empty where the telegram model has no such frame
};

/// One entry per kind of vector: the part of its name before ':'.
const std::map<std::string, Models>& models()
{
    // Built once, on the first call. The test compares find() and end() from separate calls of
    // models(), which is valid only because both work on the same static map. A kind with empty
    // readers still needs its row, or the lookup fails.
    static const std::map<std::string, Models> table = {
        {"header",
         {viewStructure<fv::KnxNetIpHeader>,
          [](const Bytes& o) {
              return model<telegram::KnxNetIpHeader>(o, [](auto& c, auto& m) { modelHeader(c, "", m); });
          }}},
        {"hpai",
         {viewStructure<fv::Hpai>,
          [](const Bytes& o) { return model<telegram::Hpai>(o, [](auto& c, auto& m) { modelHpai(c, "", m); }); }}},
        {"connection header",
         {viewStructure<fv::ConnectionHeader>,
          [](const Bytes& o) {
              // No prefix on the names, because the vector is the bare structure and not a
              // datagram.
              return model<telegram::ConnectionHeader>(o, [](auto& c, auto& m) {
                  c.setProperty("structure_length", m.getLength());
                  c.setProperty("communication_channel_id", m.getChannelId());
                  c.setProperty("sequence_counter", m.getSequenceCounter());
              });
          }}},
        {"device information dib",
         {viewStructure<fv::DeviceInformationDIB>,
          [](const Bytes& o) {
              return model<telegram::DeviceInformationDIB>(o, [](auto& c, auto& m) { modelDevice(c, "", m); });
          }}},
        {"supported services dib",
         {viewStructure<fv::DIB>,
          [](const Bytes& o) {
              // The view reader of this kind is the plain DIB, not SupportedServicesDIB, so its
              // entries come out as description_data, the name modelFamilies() writes too.
              return model<telegram::SupportedServicesDIB>(o, [](auto& c, auto& m) { modelFamilies(c, "", m); });
          }}},
        {"search response",
         {[](const Bytes& o) { return viewDatagram<fv::SearchResponseBody>(o); },
          [](const Bytes& o) {
              // The prefixes are those viewDatagram() passes to join(), here with the dot written
              // out.
              return model<telegram::SearchResponseFrame>(o, [](auto& c, auto& m) {
                  modelHeader(c, "header.", m.getHeader());
                  modelHpai(c, "control_endpoint.", m.getBody().getHpai());
                  modelDevice(c, "device_hardware.", m.getBody().getDeviceInfo());
                  modelFamilies(c, "supported_service_families.", m.getBody().getSupportedServices());
              });
          }}},
        {"description response",
         {[](const Bytes& o) { return viewDatagram<fv::DescriptionResponseBody>(o); },
          [](const Bytes& o) {
              return model<telegram::DescriptionResponseFrame>(o, [](auto& c, auto& m) {
                  modelHeader(c, "header.", m.getHeader());
                  modelDevice(c, "device_hardware.", m.getBody().getDeviceInfo());
                  modelFamilies(c, "supported_service_families.", m.getBody().getSupportedServices());
                  // What follows the two DIBs, as raw octets under the name viewDatagram() uses.
                  c.setProperty("other_device_information", m.getBody().getOtherDeviceInformation().getBuffer());
              });
          }}},
        // The telegram model has no secure session bodies.
        {"secure wrapper", {viewSecure<fv::SecureWrapperBody>, {}}},
        {"session request", {viewSecure<fv::SessionRequestBody>, {}}},
        {"session response", {viewSecure<fv::SessionResponseBody>, {}}},
        {"session authenticate", {viewSecure<fv::SessionAuthenticateBody>, {}}},
        {"session status", {viewSecure<fv::SessionStatusBody>, {}}},
        {"timer notify", {viewSecure<fv::TimerNotifyBody>, {}}},
        // These frame views have no connection, tunnelling or device-configuration bodies: the
        // decode-only model and the telegram model read these rows (tests/frame/ip).
        {"search request", {}},
        {"description request", {}},
        {"connect request", {}},
        {"connect response", {}},
        {"connection state request", {}},
        {"connection state response", {}},
        {"disconnect request", {}},
        {"disconnect response", {}},
        {"tunnelling request", {}},
        {"tunnelling ack", {}},
        {"device configuration request", {}},
        {"device configuration ack", {}},
    };
    return table;
}

} // namespace

TEST(KnxNetIpWireVectors, BothModelsReadAndBuildEveryVector)
{
    // An empty table would run the loop no times and pass, so it is refused first.
    ASSERT_FALSE(tarvo::test::knxNetIpWireVectors().empty());
    for (const WireVector& vector : tarvo::test::knxNetIpWireVectors())
    {
        SCOPED_TRACE(vector.name);
        // "session request: tcp endpoint" gives "session request". Without a colon find() returns
        // npos, and substr() keeps the whole name as the kind.
        const std::string kind = vector.name.substr(0, vector.name.find(':'));
        const auto entry = models().find(kind);
        // Ends the whole test, since the end iterator must not be dereferenced. A new kind of
        // vector therefore needs a row in models().
        ASSERT_NE(entry, models().end()) << "no models for the kind \"" << kind << "\"";
        // Both pairs have the same type, a label and a Reader, as a braced list in a range-for
        // requires.
        for (const auto& [label, read] : {std::pair{"frame views", entry->second.views},
                                          std::pair{"telegram model", entry->second.telegram}})
        {
            if (!read)
                continue;
            SCOPED_TRACE(label);
            // Runs inside both traces, so a failure raised within the reader names the vector and
            // the implementation.
            const Reading reading = read(vector.octets);
            // The two checks complement each other: a value misread and written back the same way
            // leaves the octets right and shows only in the fields.
            tarvo::test::expectWireFields(reading.fields, vector);
            EXPECT_EQ(tarvo::test::hexText(reading.rebuilt), tarvo::test::hexText(vector.octets));
        }
    }
}
