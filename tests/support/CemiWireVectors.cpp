/*
 * Builds a table of cEMI messages, each as a name, its octets and the decoded fields expected for
 * them. Small builders put the octets together and state the matching fields: one for link-layer
 * data, one for busmonitor indications, one for local management and one for local transport-layer
 * messages. The link and transport builders derive the header fields from their arguments, while
 * the fields of the payload are written out by hand beside its octets. The two must therefore be
 * changed together. The table is built on the first call and shared by later ones.
 */
#include "support/WireVectors.h"

#include <fmt/format.h>

namespace tarvo::test {

namespace {

// The head is taken by value, so a constant such as Serial can be passed first and stays
// unchanged. Nested calls append from the inside out: cat(cat(a, b), c) gives a, b, c.
Bytes cat(Bytes head, const Bytes& rest)
{
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

/// The header of a cEMI link-layer data message, octet by octet.
struct LinkHeader
{
    // The table uses 0x11 for L_Data.req and 0x29 for L_Data.ind.
    std::uint8_t messageCode;
    // Holds the blocks only, without the length octet in front of them. linkFrame writes their
    // size into a single octet, so they may take at most 255 octets.
    Bytes additionalInfo;
    // 0xBC is binary 1011 1100: frame type flag 1, repeat flag 1, system broadcast flag 1,
    // priority 3, no acknowledge request and no confirm flag. 0x3C differs only in the frame type
    // flag, 0xAC only in the system broadcast flag, which is then 0.
    std::uint8_t controlField1;
    // 0xE0 is binary 1110 0000: address type 1 for a group address, hop count 6 and extended frame
    // format 0.
    std::uint8_t controlField2;
    // An individual address as a number, with four bits of area, four of line and eight of device:
    // 0x1105 is 1.1.5.
    std::uint16_t source;
    // With address type 1 this is a group address: 0x0A03 is 1/2/3, from five, three and eight
    // bits.
    std::uint16_t destination;
};

/// An L_Data.ind from 1.1.5 to the group address 0/0/0, system broadcast, priority low, hop
/// count 6, without additional information.
const LinkHeader SystemBroadcastInd{0x29, {}, 0xAC, 0xE0, 0x1105, 0x0000};

// Takes width bits out of an octet, the topmost being bit number high, counted from 0 at the low
// end. bitsOf(0xE0, 6, 3) shifts by 4 to get 0x0E and masks with 7, which gives hop count 6. The
// width must not exceed high + 1, since the unsigned shift count would wrap round.
std::uint8_t bitsOf(std::uint8_t octet, unsigned high, unsigned width)
{
    // The shift binds tighter than the mask, so the field is moved down to bit 0 before it is cut
    // to its width.
    return static_cast<std::uint8_t>(octet >> (high + 1 - width) & ((1u << width) - 1));
}

/// The message with that header carrying the APDU (from its TPCI octet), and every key of a link
/// frame's decoded form that a model reads: the header's fields, the additional information's
/// octets and the fields given for its blocks, then those of the APDU, a frame of class frameName.
/// The vector is named after the class and the variant.
WireVector linkFrame(const std::string& frameName, const LinkHeader& h, const Bytes& apdu,
                     std::vector<DecodedValue> apduFields, const std::string& variant = "",
                     std::vector<DecodedValue> infoFields = {})
{
    // The NPDU length leaves out the TPCI octet: 00 80 0C 1F is four octets long and gives 3. The
    // APDU must have at least one octet, because its size is reduced by one here and its first
    // octet is read below.
    const auto npduLength = static_cast<std::uint8_t>(apdu.size() - 1);
    // The length of the additional information is written even when it is 0, so the control fields
    // start at octet 2 plus that length.
    Bytes octets = cat({h.messageCode, static_cast<std::uint8_t>(h.additionalInfo.size())}, h.additionalInfo);
    // Addresses go out high octet first, so 0x1105 becomes 11 05. The cast without a shift keeps
    // the low octet.
    octets = cat(octets, {h.controlField1, h.controlField2, static_cast<std::uint8_t>(h.source >> 8),
                          static_cast<std::uint8_t>(h.source), static_cast<std::uint8_t>(h.destination >> 8),
                          static_cast<std::uint8_t>(h.destination), npduLength});
    // The tpdu fields all come from the first APDU octet. In 03 E0 its low two bits are also the
    // top bits of the ten-bit APCI, so control_data is 3 while the APCI is stated as 0x3E0.
    std::vector<DecodedValue> fields = {
        {"message_code", v8(h.messageCode)},
        {"source", v16(h.source)},
        {"destination", v16(h.destination)},
        {"additional_info_length", v8(static_cast<std::uint8_t>(h.additionalInfo.size()))},
        {"additional_info.frame.data", vbytes(h.additionalInfo)},
        {"control_field_1.frame_type_flag", v8(bitsOf(h.controlField1, 7, 1))},
        {"control_field_1.repeat_flag", v8(bitsOf(h.controlField1, 5, 1))},
        {"control_field_1.system_broadcast_flag", v8(bitsOf(h.controlField1, 4, 1))},
        {"control_field_1.priority", v8(bitsOf(h.controlField1, 3, 2))},
        {"control_field_1.acknowledge_request_flag", v8(bitsOf(h.controlField1, 1, 1))},
        {"control_field_1.confirm_flag", v8(bitsOf(h.controlField1, 0, 1))},
        {"control_field_2.destination_address_type", v8(bitsOf(h.controlField2, 7, 1))},
        {"control_field_2.hop_count", v8(bitsOf(h.controlField2, 6, 3))},
        {"control_field_2.extended_frame_format", v8(bitsOf(h.controlField2, 3, 4))},
        {"npdu.length", v8(npduLength)},
        {"tpdu.data_control_flag", v8(bitsOf(apdu[0], 7, 1))},
        {"tpdu.numbered", v8(bitsOf(apdu[0], 6, 1))},
        {"tpdu.seq_no", v8(bitsOf(apdu[0], 5, 4))},
        {"tpdu.control_data", v8(bitsOf(apdu[0], 1, 2))},
        {"apdu.frame.name", vtext(frameName.c_str())},
    };
    // Callers give these keys relative to the additional information, so "0_info.type" becomes
    // "additional_info.0_info.type". Only the value is moved out; the key is read to build the new
    // one.
    for (DecodedValue& field : infoFields)
        fields.push_back({"additional_info." + field.key, std::move(field.value)});
    // The same for the payload: "apci" becomes "apdu.apci". A key that already has the prefix
    // would get it twice.
    for (DecodedValue& field : apduFields)
        fields.push_back({"apdu." + field.key, std::move(field.value)});
    // The variant keeps names apart where a frame class occurs more than once, as in "SecureApdu
    // authenticated" and "SecureApdu encrypted".
    return WireVector{variant.empty() ? frameName : frameName + " " + variant, cat(octets, apdu), std::move(fields)};
}

// For vectors that differ only in their APDU. DomainAddressRead with 03 E1 becomes 29 00 AC E0 11
// 05 00 00 01 03 E1, where the 01 before the APDU is the NPDU length.
WireVector lData(const std::string& frameName, const Bytes& apdu, std::vector<DecodedValue> apduFields,
                 const std::string& variant = "")
{
    return linkFrame(frameName, SystemBroadcastInd, apdu, std::move(apduFields), variant);
}

const Bytes Serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
// Six octets, where the Pl frames carry a domain address of two. Both kinds share an APCI, such as
// 0x3E0 for the write, so the vectors tell them apart by length.
const Bytes RfDomain{0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
// These four octets are expected back as one 32-bit number, 0xE000170C, not as an octet string.
const Bytes Multicast{0xE0, 0x00, 0x17, 0x0C}; // 224.0.23.12
// The octets go into the message, but the decoded form is expected to show only asterisks, so the
// key must not appear there.
const Bytes BackboneKey{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                        0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
const Bytes SeqNr{0x00, 0x00, 0x00, 0x00, 0x01, 0x02};
// Takes the last four octets of a secure APDU. The data is what lies between the six octets of
// SeqNr and these, so its length follows from the length of the whole message.
const Bytes Mac{0xC1, 0xC2, 0xC3, 0xC4};

/// An L_Busmon.ind as an interface's EMI busmonitor frame becomes: a busmonitor status block with
/// the status octet, a relative timestamp block, then the twisted-pair frame as it was on the bus.
WireVector busmonitor(const std::string& variant, std::uint8_t status, const char* statusText, std::uint16_t timestamp,
                      const Bytes& raw, std::vector<DecodedValue> frameFields)
{
    // The additional information is 7 octets long: 3 for the status block (type, length, status)
    // and 4 for the timestamp block (type, length, two octets). Status 0x85 and timestamp 0x0102
    // give 2B 07 03 01 85 04 02 01 02, and the raw frame follows without a length of its own.
    Bytes octets{0x2B, 0x07, 0x03, 0x01, status, 0x04, 0x02, static_cast<std::uint8_t>(timestamp >> 8),
                 static_cast<std::uint8_t>(timestamp)};
    // The status text is passed beside the status octet and is not derived from it, so the two
    // must agree: 0x85 goes with "Seq=5 F" and 0x02 with "Seq=2". Ticks are decimal and padded to
    // five digits, so 0x0102 reads 00258. The checksum is the frame's last octet, which means that
    // raw must not be empty.
    std::vector<DecodedValue> fields = {
        {"message_code", v8(0x2B)},
        {"additional_info_length", v8(7)},
        {"additional_info.#_info", v32(2)},
        {"additional_info.0_info.type", v8(3)},
        {"additional_info.0_info.length", v8(1)},
        {"additional_info.0_info.type:description", vtext("Busmonitor Status")},
        {"additional_info.0_info.info:description", vtext(statusText)},
        {"additional_info.1_info.type", v8(4)},
        {"additional_info.1_info.length", v8(2)},
        {"additional_info.1_info.type:description", vtext("Relative Timestamp")},
        {"additional_info.1_info.info:description", vtext(fmt::format("Ticks={:05}", timestamp).c_str())},
        {"checksum", v8(raw.back())},
    };
    // These keys are taken as they are, without a prefix. The standard frame packs address type,
    // hop count and length into one octet, so E1 gives 1, 6 and 1; the extended frame has E0 for
    // the first two and a separate length octet.
    for (DecodedValue& field : frameFields)
        fields.push_back(std::move(field));
    return WireVector{"L_Busmon.ind " + variant, cat(octets, raw), std::move(fields)};
}

/// A local-management message: its octets and every key of the decoded form that the dispatch
/// gives it (the view its code chooses, named frameName), the frame keys left out.
WireVector management(const std::string& name, const Bytes& octets, const std::string& frameName,
                      std::vector<DecodedValue> fields)
{
    // The view's name sits at the top level here, not under "apdu." as in a link frame. The octets
    // and the fields come from the caller separately, and nothing here checks that they match.
    fields.insert(fields.begin(), {"frame.name", vtext(frameName.c_str())});
    return WireVector{name, octets, std::move(fields)};
}

// On the wire the count and the start index share two octets, four bits and twelve bits: 10 01 is
// one element from index 1. In the negative confirmation 00 01 means no element from index 1, and
// the octet after it is the error code.
std::vector<DecodedValue> propHeader(std::uint8_t code, std::uint16_t objectType, std::uint8_t instance,
                                     std::uint8_t propertyId, std::uint8_t count, std::uint16_t startIndex)
{
    return {{"message_code", v8(code)},           {"interface_object_type", v16(objectType)},
            {"object_instance", v8(instance)},    {"property_id", v8(propertyId)},
            {"nr_of_elem", v8(count)},            {"start_index", v16(startIndex)}};
}

// Function properties have no count or start index, so what follows the property id is already
// payload. After 3B, the request's 00 02 is all data, while the confirmation's 00 02 01 is return
// code 0 and data 02 01.
std::vector<DecodedValue> funcHeader(std::uint8_t code, std::uint16_t objectType, std::uint8_t instance,
                                     std::uint8_t propertyId)
{
    return {{"message_code", v8(code)},
            {"interface_object_type", v16(objectType)},
            {"object_instance", v8(instance)},
            {"property_id", v8(propertyId)}};
}

// Appends the fields that only some messages have to a common header. Both lists are taken by
// value, so the values can be moved without touching the caller's.
std::vector<DecodedValue> plus(std::vector<DecodedValue> head, std::vector<DecodedValue> rest)
{
    for (DecodedValue& value : rest)
        head.push_back(std::move(value));
    return head;
}

/// A local transport-layer message: the six octets of the link frame's control fields and
/// addresses are zero, the PDU follows the NPDU length octet from its TPCI on.
WireVector transportMessage(const std::string& name, std::uint8_t code, const Bytes& pdu,
                            std::vector<DecodedValue> apduFields)
{
    // Counted as in linkFrame, without the TPCI octet: the six octets of the property read give 5.
    // An empty PDU would make the size wrap round.
    const auto npduLength = static_cast<std::uint8_t>(pdu.size() - 1);
    // Taken from the message code and not from the PDU, so the two must agree. The connected
    // indication 0x89 carries TPCI 4F, which has the numbered bit 0x40 set and sequence number 3;
    // the individual request 0x4A starts with 03, which has neither.
    const bool numbered = code == 0x41 || code == 0x89;
    // The data flag is fixed at 0, so this builder suits data PDUs and not control PDUs such as a
    // connect. Both flags are made with i32 here, where linkFrame uses v8.
    std::vector<DecodedValue> fields = {
        {"message_code", v8(code)},
        {"additional_info_length", v8(0)},
        {"npdu.length", v8(npduLength)},
        {"tpdu.data_control_flag", i32(0)},
        {"tpdu.numbered", i32(numbered ? 1 : 0)},
    };
    // The prefix turns "frame.name" into "apdu.frame.name", the same key that linkFrame uses for
    // the frame class.
    for (DecodedValue& field : apduFields)
        fields.push_back({"apdu." + field.key, std::move(field.value)});
    // Nine octets stand before the PDU, so the property read becomes 4A 00, six zeros, 05 and then
    // 03 D5 00 0B 10 01.
    return WireVector{name, cat({code, 0x00, 0, 0, 0, 0, 0, 0, npduLength}, pdu), std::move(fields)};
}

} // namespace

// Every field a model reads is stated, so that no default decides a comparison.
const std::vector<WireVector>& cemiWireVectors()
{
    // Used for the octets and for the expected data alike, so the two cannot drift apart.
    const Bytes fifteen{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    // One block of type 2 and length 8: an octet 02, the six octets of the serial number and the
    // 03 that is expected as LFN=3. With type and length it takes 10 octets, which is what
    // linkFrame writes as the length of the additional information.
    const Bytes rfInfo = cat(cat({0x02, 0x08, 0x02}, Serial), {0x03});
    // Built once, on the first call, from constants that are themselves set up at program start,
    // so another file's static initialiser must not call this. The stated APCI depends on the
    // service: 00 80 is given as 2, the top four of its ten bits, and 03 E0 as the full 0x3E0. In
    // the network parameter frames the property id takes twelve bits, so 01 70 is 0x17, or 23,
    // followed by four zero bits.
    static const std::vector<WireVector> table = {
        // What a default group value read request of the telegram model writes.
        linkFrame("GroupValueRead", {0x11, {}, 0xBC, 0xE0, 0x0000, 0x0000}, {0x00, 0x00}, {{"apci", v16(0)}},
                  "L_Data.req default"),
        linkFrame("GroupValueWrite", {0x29, {}, 0xBC, 0xE0, 0x1105, 0x0A03}, {0x00, 0x80, 0x0C, 0x1F},
                  {{"apci", v16(2)}, {"data", vbytes({0x0C, 0x1F})}}),
        // 15 data octets make NPDU length 16, beyond a standard frame: the frame type flag is 0.
        linkFrame("GroupValueWrite", {0x29, {}, 0x3C, 0xE0, 0x1105, 0x0A03}, cat({0x00, 0x80}, fifteen),
                  {{"apci", v16(2)}, {"data", vbytes(fifteen)}}, "extended"),
        // An RF system broadcast: the block names the sender's serial number.
        linkFrame("GroupValueWrite", {0x29, rfInfo, 0xA0, 0xE0, 0x05FF, 0x0001}, {0x00, 0x80, 0x01},
                  {{"apci", v16(2)}, {"data", vbytes({0x01})}}, "RF",
                  {{"#_info", v32(1)},
                   {"0_info.type", v8(2)},
                   {"0_info.length", v8(8)},
                   {"0_info.type:description", vtext("RF Info")},
                   {"0_info.info:description", vtext("SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi")}}),
        linkFrame("GroupValueRead", {0x29, {0x03, 0x01, 0x85, 0x04, 0x02, 0x01, 0x02}, 0xBC, 0xE0, 0x1105, 0x0A03},
                  {0x00, 0x00}, {{"apci", v16(0)}}, "busmonitor status",
                  {{"#_info", v32(2)},
                   {"0_info.type:description", vtext("Busmonitor Status")},
                   {"0_info.info:description", vtext("Seq=5 F")},
                   {"1_info.type:description", vtext("Relative Timestamp")},
                   {"1_info.info:description", vtext("Ticks=00258")}}),
        lData("DomainAddressWritePl", {0x03, 0xE0, 0x12, 0x34}, {{"apci", v16(0x3E0)}, {"domain_address", v16(0x1234)}}),
        lData("DomainAddressWriteRf", cat({0x03, 0xE0}, RfDomain),
              {{"apci", v16(0x3E0)}, {"domain_address", vbytes(RfDomain)}}),
        lData("DomainAddressRead", {0x03, 0xE1}, {{"apci", v16(0x3E1)}}),
        lData("DomainAddressResponsePl", {0x03, 0xE2, 0x12, 0x34},
              {{"apci", v16(0x3E2)}, {"domain_address", v16(0x1234)}}),
        lData("DomainAddressResponseRf", cat({0x03, 0xE2}, RfDomain),
              {{"apci", v16(0x3E2)}, {"domain_address", vbytes(RfDomain)}}),
        lData("DomainAddressSelectiveType0Read", {0x03, 0xE3, 0x00, 0x12, 0x11, 0x01, 0x05},
              {{"apci", v16(0x3E3)},
               {"type", v8(0)},
               {"domain_address_base", v8(0x12)},
               {"individual_address_start", v16(0x1101)},
               {"individual_address_range", v8(5)}}),
        lData("DomainAddressSelectiveType1Read",
              cat(cat({0x03, 0xE3, 0x01}, RfDomain), {0x00, 0x00, 0x00, 0x01, 0x23, 0x50, 0x00}),
              {{"apci", v16(0x3E3)},
               {"type", v8(1)},
               {"domain_address_start", vbytes(RfDomain)},
               {"domain_address_end", vbytes({0x00, 0x00, 0x00, 0x01, 0x23, 0x50})},
               {"reserved", v8(0)}}),
        lData("DomainAddressSerialNumberRead", cat({0x03, 0xEC}, Serial),
              {{"apci", v16(0x3EC)}, {"serial_number", vbytes(Serial)}}),
        lData("DomainAddressSerialNumberResponsePl", cat(cat({0x03, 0xED}, Serial), {0x12, 0x34}),
              {{"apci", v16(0x3ED)}, {"serial_number", vbytes(Serial)}, {"domain_address", v16(0x1234)}}),
        lData("DomainAddressSerialNumberResponseRf", cat(cat({0x03, 0xED}, Serial), RfDomain),
              {{"apci", v16(0x3ED)}, {"serial_number", vbytes(Serial)}, {"domain_address", vbytes(RfDomain)}}),
        lData("DomainAddressSerialNumberResponseIp", cat(cat(cat({0x03, 0xED}, Serial), cat(Multicast, {0x01})), BackboneKey),
              {{"apci", v16(0x3ED)},
               {"serial_number", vbytes(Serial)},
               {"multicast_address", v32(0xE000170C)},
               {"routing_security_version", v8(1)},
               {"backbone_key", vtext("********")}}),
        lData("DomainAddressSerialNumberWritePl", cat(cat({0x03, 0xEE}, Serial), {0x12, 0x34}),
              {{"apci", v16(0x3EE)}, {"serial_number", vbytes(Serial)}, {"domain_address", v16(0x1234)}}),
        lData("DomainAddressSerialNumberWriteRf", cat(cat({0x03, 0xEE}, Serial), RfDomain),
              {{"apci", v16(0x3EE)}, {"serial_number", vbytes(Serial)}, {"domain_address", vbytes(RfDomain)}}),
        lData("DomainAddressSerialNumberWriteIp", cat(cat({0x03, 0xEE}, Serial), Multicast),
              {{"apci", v16(0x3EE)}, {"serial_number", vbytes(Serial)}, {"multicast_address", v32(0xE000170C)}}),
        lData("SystemNetworkParameterRead", {0x01, 0xC8, 0x00, 0x0B, 0x01, 0x70, 0x01},
              {{"apci", v16(0x1C8)}, {"object_type", v16(11)}, {"pid", v16(23)}, {"test_info", vbytes({0x01})}}),
        lData("SystemNetworkParameterResponse", {0x01, 0xC9, 0x00, 0x0B, 0x01, 0x70, 0x01, 0x02},
              {{"apci", v16(0x1C9)},
               {"object_type", v16(11)},
               {"pid", v16(23)},
               {"test_info_response", vbytes({0x01, 0x02})}}),
        lData("SystemNetworkParameterWrite", {0x01, 0xCA, 0x00, 0x0B, 0x01, 0x70, 0x05},
              {{"apci", v16(0x1CA)}, {"object_type", v16(11)}, {"pid", v16(23)}, {"test_info", vbytes({0x05})}}),
        // Authentication only: a group value write in the clear between sequence number and code.
        lData("SecureApdu", cat(cat(cat({0x03, 0xF1, 0x00}, SeqNr), {0x00, 0x81}), Mac),
              {{"apci", v16(0x3F1)},
               {"scf", v8(0)},
               {"seq_nr", vbytes(SeqNr)},
               {"data", vbytes({0x00, 0x81})},
               {"message_authentication_code", vbytes(Mac)}},
              "authenticated"),
        // Authentication and encryption: the data is ciphertext, shown as it is.
        lData("SecureApdu", cat(cat(cat({0x03, 0xF1, 0x10}, SeqNr), {0x5A, 0x3C, 0x99, 0x01, 0x7E}), Mac),
              {{"apci", v16(0x3F1)},
               {"scf", v8(0)},
               {"seq_nr", vbytes(SeqNr)},
               {"data", vbytes({0x5A, 0x3C, 0x99, 0x01, 0x7E})},
               {"message_authentication_code", vbytes(Mac)}},
              "encrypted"),
        // What the telegram converter makes of EMI busmonitor frames.
        busmonitor("standard", 0x85, "Seq=5 F", 0x0102, {0xBC, 0x11, 0x01, 0x00, 0x01, 0xE1, 0x00, 0x80, 0x5A},
                   {{"frame_format", vtext("l_data")},
                    {"control_field_1.frame_type_flag", v8(1)},
                    {"control_field_1.priority", v8(3)},
                    {"control_field_2.destination_address_type", v8(1)},
                    {"control_field_2.hop_count", v8(6)},
                    {"source", v16(0x1101)},
                    {"destination", v16(0x0001)},
                    {"npdu.length", v8(1)},
                    {"apdu.frame.name", vtext("GroupValueWriteShort")}}),
        busmonitor("extended", 0x02, "Seq=2", 0xFFFE, {0x3C, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x02, 0x00, 0x80, 0x0C, 0x33},
                   {{"frame_format", vtext("l_data")},
                    {"control_field_1.frame_type_flag", v8(0)},
                    {"control_field_1.priority", v8(3)},
                    {"control_field_2.destination_address_type", v8(1)},
                    {"control_field_2.hop_count", v8(6)},
                    {"source", v16(0x1105)},
                    {"destination", v16(0x0A03)},
                    {"npdu.length", v8(2)},
                    {"apdu.frame.name", vtext("GroupValueWrite")},
                    {"apdu.data", vbytes({0x0C})}}),
        // A_PropertyValue_Read of the device object's serial number, connectionless.
        transportMessage("T_Data_Individual.req", 0x4A, {0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01},
                         {{"frame.name", vtext("PropertyValueRead")},
                          {"apci", v16(0x3D5)},
                          {"object_index", v8(0)},
                          {"property_id", v8(11)},
                          {"nr_of_elem", v8(1)},
                          {"start_index", v16(1)}}),
        // Its answer over a connection, sequence number 3.
        transportMessage("T_Data_Connected.ind", 0x89, {0x4F, 0xD6, 0x00, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78},
                         {{"frame.name", vtext("PropertyValueResponse")},
                          {"apci", v16(0x3D6)},
                          {"property_id", v8(11)},
                          {"data", vbytes({0x00, 0xFA, 0x12, 0x34, 0x56, 0x78})}}),
        // Local management of the interface: the serial number of the device object, the
        // programming mode of instance 1, and a function property of the cEMI server object.
        management("M_PropRead.req", {0xFC, 0x00, 0x00, 0x01, 0x0B, 0x10, 0x01}, "GenericMPropWithoutData",
                   propHeader(0xFC, 0, 1, 11, 1, 1)),
        management("M_PropRead.con", cat({0xFB, 0x00, 0x00, 0x01, 0x0B, 0x10, 0x01}, Serial), "GenericMPropWithData",
                   plus(propHeader(0xFB, 0, 1, 11, 1, 1), {{"data", vbytes(Serial)}})),
        management("M_PropRead.con negative", {0xFB, 0x00, 0x00, 0x01, 0x0B, 0x00, 0x01, 0x07}, "GenericMPropNegative",
                   plus(propHeader(0xFB, 0, 1, 11, 0, 1), {{"error", v8(7)}})),
        management("M_PropWrite.req", {0xF6, 0x00, 0x00, 0x01, 0x36, 0x10, 0x01, 0x01}, "GenericMPropWithData",
                   plus(propHeader(0xF6, 0, 1, 0x36, 1, 1), {{"data", vbytes({0x01})}})),
        management("M_PropWrite.con", {0xF5, 0x00, 0x00, 0x01, 0x36, 0x10, 0x01}, "GenericMPropWithoutData",
                   propHeader(0xF5, 0, 1, 0x36, 1, 1)),
        management("M_FuncPropCommand.req", {0xF8, 0x00, 0x08, 0x01, 0x3B, 0x00, 0x02}, "MFuncPropReq",
                   plus(funcHeader(0xF8, 8, 1, 0x3B), {{"data", vbytes({0x00, 0x02})}})),
        management("M_FuncPropStateRead.req", {0xF9, 0x00, 0x08, 0x01, 0x3B, 0x00}, "MFuncPropReq",
                   plus(funcHeader(0xF9, 8, 1, 0x3B), {{"data", vbytes({0x00})}})),
        management("M_FuncPropCommand.con", {0xFA, 0x00, 0x08, 0x01, 0x3B, 0x00, 0x02, 0x01}, "MFuncPropCon",
                   plus(funcHeader(0xFA, 8, 1, 0x3B), {{"return_code", v8(0)}, {"data", vbytes({0x02, 0x01})}})),
    };
    // The table is static and constant, so callers may keep references into it while the program
    // runs.
    return table;
}

} // namespace tarvo::test
