/*
 * Builds a table of KNXnet/IP structures and datagrams, each row pairing the octets on the wire
 * with the field values a decoder should find in them. Small builders make the single structures;
 * composers then join their octets and copy their fields under a prefix, so a row's octets and its
 * expected values grow from the same parts. Two naming schemes stand side by side: header() and
 * hpai() name fields for the one model, ipHeader() and ipEndpoint() for the decode-only one. The
 * table is put together once, at the first call of knxNetIpWireVectors(), and handed out by
 * reference.
 */
#include "support/WireVectors.h"

#include "support/TelegramBytes.h"

#include <string>

namespace tarvo::test {

namespace {

/// The part's fields under "prefix." (the form in which a datagram names its structures).
void addFields(std::vector<DecodedValue>& fields, const std::string& prefix, const WireVector& part)
{
    // Only fields are copied; the caller joins the octets itself, in the same order. With the
    // prefix "header" the key "total_length" becomes "header.total_length".
    for (const DecodedValue& field : part.fields)
        fields.push_back({prefix + "." + field.key, field.value});
}

/// A header of the service type for a body of the given length.
WireVector header(const std::string& name, std::uint16_t serviceType, std::size_t bodyLength)
{
    // The total length counts the six octets of the header too: a body of 20 octets gives 26,
    // written as 0x00 0x1A. The field has 16 bits, so the body may have at most 65529 octets.
    const std::size_t total = 6 + bodyLength;
    return {name,
            {0x06, 0x10, static_cast<std::uint8_t>(serviceType >> 8), static_cast<std::uint8_t>(serviceType),
             static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
            {{"header_length", v8(6)},
             {"protocol_version", v8(0x10)},
             {"service_type_id", v16(serviceType)},
             {"total_length", v16(static_cast<std::uint16_t>(total))}}};
}

// The address must hold at least four octets, as they are indexed without a check. It is given in
// wire order, the port as a number.
WireVector hpai(const std::string& name, std::uint8_t protocol, Bytes address, std::uint16_t port)
{
    const std::uint32_t value = (std::uint32_t{address[0]} << 24) | (std::uint32_t{address[1]} << 16) |
                                (std::uint32_t{address[2]} << 8) | address[3];
    // The port goes out high octet first: 3671 is 0x0E57 and is written as 0x0E 0x57.
    return {name,
            {0x08, protocol, address[0], address[1], address[2], address[3], static_cast<std::uint8_t>(port >> 8),
             static_cast<std::uint8_t>(port)},
            {{"structure_length", v8(8)},
             {"host_protocol_code", v8(protocol)},
             {"ip_address", v32(value)},
             {"port_number", v16(port)}}};
}

// The octets are appended in wire order and the fields are stated separately below, so a changed
// value has to be changed in both unless it comes from one of the shared locals.
WireVector deviceInformation()
{
    const Bytes serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
    const Bytes mac{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    const std::string name = "KNX IP interface";
    // The first octet is the structure's own length, 0x36 = 54, and has to agree with the resize
    // below and with the stated structure_length.
    Bytes octets{0x36, 0x01, 0x02, 0x01, 0x11, 0x0A, 0x00, 0x07};
    octets.insert(octets.end(), serial.begin(), serial.end());
    octets.insert(octets.end(), {0xE0, 0x00, 0x17, 0x0C});
    octets.insert(octets.end(), mac.begin(), mac.end());
    octets.insert(octets.end(), name.begin(), name.end());
    // Before this call there are 8 + 6 + 4 + 6 = 24 octets and the 16 of the name, 40 in all; 14
    // zeros fill the name's room of 30. The expected text leaves the padding out. A name of more
    // than 30 octets would be cut here and no longer match its field.
    octets.resize(54, 0);
    return {"device information dib",
            octets,
            {{"structure_length", v8(54)},
             {"description_type_code", v8(1)},
             {"medium", v8(2)},
             {"device_status", v8(1)},
             {"individual_address", v16(0x110A)},
             {"project_installation_id", v16(7)},
             {"serial_number", vbytes(serial)},
             {"routing_multicast_address", v32(0xE000170C)},
             {"mac", vbytes(mac)},
             {"device_friendly_name", vtext(name.c_str())}}};
}

// The six octets after length and type are expected as one undivided value, so a further pair
// changes the first octet, structure_length and description_data together.
WireVector supportedServices()
{
    return {"supported services dib",
            {0x08, 0x02, 0x02, 0x01, 0x03, 0x01, 0x04, 0x01},
            {{"structure_length", v8(8)},
             {"description_type_code", v8(2)},
             {"description_data", vbytes({0x02, 0x01, 0x03, 0x01, 0x04, 0x01})}}};
}

/// Octets first, first + 1, ... (public values, authentication codes and enciphered frames,
/// which the library carries as they come).
Bytes counting(std::uint8_t first, std::size_t count)
{
    // The values differ from octet to octet, so a field read from a shifted position does not
    // compare equal. counting(0xA0, 16) gives 0xA0 to 0xAF; past 0xFF the cast wraps to 0x00.
    Bytes octets(count);
    for (std::size_t i = 0; i < count; ++i)
        octets[i] = static_cast<std::uint8_t>(first + i);
    return octets;
}

/// A secure-service datagram: its header's fields under "header.", the body's under "body.".
WireVector secure(const std::string& name, std::uint16_t serviceType, const Bytes& body,
                  std::vector<DecodedValue> bodyFields)
{
    // The header needs no name, because only its octets and fields are taken over. Its length
    // comes from the finished body, so the body has to be complete before this call.
    const WireVector head = header("", serviceType, body.size());
    WireVector vector{name, concat({head.octets, body}), {}};
    addFields(vector.fields, "header", head);
    // The fields were passed by value, so their values can be moved out; the key "user_id" becomes
    // "body.user_id".
    for (DecodedValue& field : bodyFields)
        vector.fields.push_back({"body." + field.key, std::move(field.value)});
    return vector;
}

/// The secure session services. The telegram model has no secure bodies: these rows are read by
/// the frame views and the tshark peer only.
std::vector<WireVector> secureVectors()
{
    const Bytes serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
    const Bytes sequence{0x00, 0x00, 0x00, 0x00, 0x00, 0x2A};
    const Bytes enciphered = counting(0x11, 10);
    const Bytes mac = counting(0xA0, 16);
    const Bytes publicValue = counting(0x40, 32);
    const WireVector endpoint = hpai("", 0x02, {0, 0, 0, 0}, 0); // over TCP: the connection is the route back

    // The endpoint's fields are prefixed here and once more in secure(), which gives names such as
    // "body.control_endpoint.port_number".
    std::vector<DecodedValue> request;
    addFields(request, "control_endpoint", endpoint);
    request.push_back({"public_value", vbytes(publicValue)});
    // The bodies are written out by hand in wire order. The wrapper has 2 + 6 + 6 + 2 + 10 + 16 =
    // 42 octets, so its header states 48. Six-octet counters are expected as 64-bit numbers: the
    // sequence ending in 0x2A reads as 42. Octets without a field of their own, such as the first
    // of the authenticate body and the second of the status body, still count towards the length.
    return {
        secure("secure wrapper: session 1", 0x0950,
               concat({{0x00, 0x01}, sequence, serial, {0x00, 0x00}, enciphered, mac}),
               {{"secure_session_identifier", v16(1)},
                {"sequence_information", v64(42)},
                {"serial_number", vbytes(serial)},
                {"message_tag", v16(0)},
                {"encapsulated_frame", vbytes(enciphered)},
                {"message_authentication_code", vbytes(mac)}}),
        secure("session request: tcp endpoint", 0x0951, concat({endpoint.octets, publicValue}), request),
        secure("session response: session 1", 0x0952, concat({{0x00, 0x01}, publicValue, mac}),
               {{"secure_session_identifier", v16(1)},
                {"public_value", vbytes(publicValue)},
                {"message_authentication_code", vbytes(mac)}}),
        secure("session authenticate: user 1", 0x0953, concat({{0x00, 0x01}, mac}),
               {{"user_id", v8(1)}, {"message_authentication_code", vbytes(mac)}}),
        secure("session status: keep-alive", 0x0954, {0x04, 0x00}, {{"status", v8(4)}}),
        secure("timer notify: tag 1234", 0x0955,
               concat({{0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, serial, {0x12, 0x34}, mac}),
               {{"timer_value", v64(0x000001000000)},
                {"serial_number", vbytes(serial)},
                {"message_tag", v16(0x1234)},
                {"message_authentication_code", vbytes(mac)}}),
    };
}

/// The header of a datagram as the decode-only model names it.
WireVector ipHeader(std::uint16_t serviceType, std::size_t bodyLength)
{
    // The octets are laid out as in header() and only the keys differ, so a change to the layout
    // belongs in both functions.
    const std::size_t total = 6 + bodyLength;
    return {"",
            {0x06, 0x10, static_cast<std::uint8_t>(serviceType >> 8), static_cast<std::uint8_t>(serviceType),
             static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
            {{"header_size", v8(6)},
             {"version", v8(0x10)},
             {"service_type", v16(serviceType)},
             {"total_length", v16(static_cast<std::uint16_t>(total))}}};
}

/// An IPv4 endpoint as the decode-only model's HPAI_IPV4 names it.
WireVector ipEndpoint(std::uint8_t protocol, std::uint32_t address, std::uint16_t port)
{
    // The same eight octets as hpai() makes, but from an address given as one number: 0xC0A80164
    // is split into 0xC0 0xA8 0x01 0x64.
    return {"",
            {0x08, protocol, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
             static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
             static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)},
            {{"structure_length", v8(8)},
             {"host_protocol_code", v8(protocol)},
             {"address", v32(address)},
             {"port", v16(port)}}};
}

/// A datagram of the service type: the header, then each part, its fields under its key (a part
/// without a key holds one-octet values of the body, named by its own fields).
WireVector ipDatagram(const std::string& name, std::uint16_t serviceType,
                      const std::vector<std::pair<std::string, WireVector>>& parts)
{
    // The lengths are summed first, since the header stands in front of the parts and states the
    // total. The connect response has parts of 1, 1, 8 and 4 octets, so its header says 6 + 14 =
    // 20.
    std::size_t length = 0;
    for (const auto& part : parts)
        length += part.second.octets.size();
    const WireVector head = ipHeader(serviceType, length);
    WireVector vector{name, head.octets, {}};
    addFields(vector.fields, "header", head);
    for (const auto& [key, part] : parts)
    {
        // The octets are appended whether or not the part has a key or fields, so they follow the
        // order of the list, which has to be the wire order.
        vector.octets.insert(vector.octets.end(), part.octets.begin(), part.octets.end());
        // Without a key the field names stay as they are, "status" for example; addFields() would
        // put a bare dot in front of them.
        if (key.empty())
            vector.fields.insert(vector.fields.end(), part.fields.begin(), part.fields.end());
        else
            addFields(vector.fields, key, part);
    }
    return vector;
}

/// The services that the telegram model writes and the decode-only model reads: connection,
/// tunnelling and device configuration besides search and description requests. The fields
/// carry the names of the decode-only model (its endpoints, CRI and CRD read as HPAI_IPV4,
/// TunnelingCRI and TunnelingCRD); carried cEMI messages are named "data.frame.data".
std::vector<WireVector> serviceVectors()
{
    const WireVector client = ipEndpoint(0x01, 0xC0A80164, 50100); // 192.168.1.100
    const WireVector server = ipEndpoint(0x01, 0xC0A8010A, 3671);  // 192.168.1.10
    // As a value directly in the body the channel is expected as i32, while the connection header
    // below states the same 0x15 as v8. The kinds belong to the expected values and are not
    // interchangeable here.
    const WireVector channel{"", {0x15}, {{"communication_channel_id", i32(0x15)}}};
    // An octet with no field: it takes its place in the datagram and in the total length, but no
    // expected value mentions it.
    const WireVector reserved{"", {0x00}, {}};
    const WireVector noError{"", {0x00}, {{"status", i32(0)}}};
    const WireVector tunnel{"",
                            {0x04, 0x04, 0x02, 0x00},
                            {{"structure_length", v8(4)}, {"connection_type_code", v8(4)}, {"knx_layer", v8(0x02)}}};
    const WireVector granted{"",
                             {0x04, 0x04, 0x11, 0x0A},
                             {{"structure_length", v8(4)},
                              {"connection_type_code", v8(4)},
                              {"knx_individual_address", v16(0x110A)}}};
    // All four octets are stated here, including the last one as service_type_specific, which the
    // connection row in knxNetIpWireVectors() leaves out.
    const WireVector connection{"",
                                {0x04, 0x15, 0x09, 0x00},
                                {{"structure_length", v8(4)},
                                 {"communication_channel_id", v8(0x15)},
                                 {"sequence_counter", v8(9)},
                                 {"service_type_specific", v8(0)}}};
    const Bytes groupWrite{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x09, 0x01, 0x01, 0x00, 0x81};
    const Bytes propertyRead{0xFC, 0x00, 0x0B, 0x01, 0x35, 0x10, 0x01};
    // The message is one field holding all its octets, not taken apart. Under the key "data" its
    // name becomes "data.frame.data".
    auto carried = [](const Bytes& cemi) { return WireVector{"", cemi, {{"frame.data", vbytes(cemi)}}}; };

    // An acknowledgement consists of the headers alone, 6 + 4 = 10 octets, while the tunnelling
    // request adds the 11 octets of its message and comes to 21. Requests and acknowledgements
    // share one connection header, hence the same channel and sequence number.
    return {
        ipDatagram("search request: udp discovery endpoint", 0x0201, {{"discovery_endpoint", client}}),
        ipDatagram("description request: udp control endpoint", 0x0203, {{"discovery_endpoint", client}}),
        ipDatagram("connect request: tunnel on the link layer", 0x0205,
                   {{"control_endpoint", client},
                    {"data_endpoint", client},
                    {"connection_request_information", tunnel}}),
        ipDatagram("connect response: channel 21, tunnel 1.1.10", 0x0206,
                   {{"", channel},
                    {"", noError},
                    {"data_endpoint", server},
                    {"connection_response_data_block", granted}}),
        ipDatagram("connection state request: channel 21", 0x0207,
                   {{"", channel}, {"", reserved}, {"control_endpoint", client}}),
        ipDatagram("connection state response: channel 21, no error", 0x0208, {{"", channel}, {"", noError}}),
        ipDatagram("disconnect request: channel 21", 0x0209,
                   {{"", channel}, {"", reserved}, {"control_endpoint", client}}),
        ipDatagram("disconnect response: channel 21, no error", 0x020A, {{"", channel}, {"", noError}}),
        ipDatagram("tunnelling request: group value write", 0x0420,
                   {{"connection_header", connection}, {"data", carried(groupWrite)}}),
        ipDatagram("tunnelling ack: channel 21, sequence 9", 0x0421, {{"connection_header", connection}}),
        ipDatagram("device configuration request: property read", 0x0310,
                   {{"connection_header", connection}, {"data", carried(propertyRead)}}),
        ipDatagram("device configuration ack: channel 21, sequence 9", 0x0311, {{"connection_header", connection}}),
    };
}

} // namespace

// Every field a model reads is stated, so that no default decides a comparison. A datagram names
// the fields of its header and structures under "header.", "control_endpoint.", "device_hardware."
// and "supported_service_families."; a secure-service datagram names its body's fields under
// "body." (as the frame's property form does), the control endpoint of a session request under
// "body.control_endpoint.". The search and description requests and the connection, tunnelling and
// device-configuration datagrams name their fields as the decode-only model does (serviceVectors).
const std::vector<WireVector>& knxNetIpWireVectors()
{
    // The lambda runs once, even when threads make the first call together, and the table lives
    // until the program ends, so callers may keep references to its rows.
    static const std::vector<WireVector> table = [] {
        const WireVector udp = hpai("hpai: udp endpoint", 0x01, {192, 168, 1, 10}, 3671);
        const WireVector tcp = hpai("hpai: tcp endpoint", 0x02, {10, 0, 0, 1}, 50100);
        const WireVector connection{"connection header: channel 21, sequence 9",
                                    {0x04, 0x15, 0x09, 0x00},
                                    {{"structure_length", v8(4)},
                                     {"communication_channel_id", v8(0x15)},
                                     {"sequence_counter", v8(9)}}};
        const WireVector device = deviceInformation();
        const WireVector families = supportedServices();
        const Bytes manufacturerDib{0x04, 0xFE, 0x00, 0xFA};

        // The single structures come first as rows of their own. The header row announces a body
        // of 20 octets that does not follow: it is a header alone, with total length 26. The
        // others are copied, as the two responses below use them again.
        std::vector<WireVector> vectors = {header("header: connect request", 0x0205, 20), udp, tcp, connection,
                                           device, families};

        // The body has 8 + 54 + 8 = 70 octets, so the total length is 76. The terms summed here
        // have to be the parts joined below, or the header would state a wrong length.
        const WireVector searchHeader =
            header("", 0x0202, udp.octets.size() + device.octets.size() + families.octets.size());
        WireVector search{"search response: udp endpoint",
                          concat({searchHeader.octets, udp.octets, device.octets, families.octets}),
                          {}};
        addFields(search.fields, "header", searchHeader);
        addFields(search.fields, "control_endpoint", udp);
        addFields(search.fields, "device_hardware", device);
        addFields(search.fields, "supported_service_families", families);
        vectors.push_back(search);

        // Here the body is 54 + 8 + 4 = 66 octets and the total length 72; there is no endpoint in
        // this datagram.
        const WireVector descriptionHeader =
            header("", 0x0204, device.octets.size() + families.octets.size() + manufacturerDib.size());
        WireVector description{"description response: with a manufacturer dib",
                               concat({descriptionHeader.octets, device.octets, families.octets, manufacturerDib}),
                               {}};
        addFields(description.fields, "header", descriptionHeader);
        addFields(description.fields, "device_hardware", device);
        addFields(description.fields, "supported_service_families", families);
        // The block is expected whole, with its length and type octets, under a key without a
        // prefix.
        description.fields.push_back({"other_device_information", vbytes(manufacturerDib)});
        vectors.push_back(description);

        // The loop keeps the returned temporary alive until it ends, so its rows can be moved
        // from.
        for (WireVector& vector : secureVectors())
            vectors.push_back(std::move(vector));
        for (WireVector& vector : serviceVectors())
            vectors.push_back(std::move(vector));
        return vectors;
    }();
    return table;
}

} // namespace tarvo::test
