#include "support/WireVectors.h"

namespace tarvo::test {

namespace {

Bytes cat(Bytes head, const Bytes& rest)
{
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

/// An L_Data.ind from 1.1.5 to the group address 0/0/0, system broadcast, priority low, hop
/// count 6, without additional information, carrying the APDU (from its TPCI octet).
Bytes ldataInd(const Bytes& apdu)
{
    return cat({0x29, 0x00, 0xAC, 0xE0, 0x11, 0x05, 0x00, 0x00, static_cast<std::uint8_t>(apdu.size() - 1)}, apdu);
}

/// The keys of that header, as a link frame's decoded form names them, then those of the APDU,
/// a frame of class frameName; the vector is named after the class and the variant.
WireVector lData(const std::string& frameName, const Bytes& apdu, std::vector<DecodedValue> apduFields,
                 const std::string& variant = "")
{
    std::vector<DecodedValue> fields = {
        {"message_code", v8(0x29)},
        {"source", v16(0x1105)},
        {"destination", v16(0x0000)},
        {"control_field_1.frame_type_flag", v8(1)},
        {"control_field_1.repeat_flag", v8(1)},
        {"control_field_1.system_broadcast_flag", v8(0)},
        {"control_field_1.priority", v8(3)},
        {"control_field_1.acknowledge_request_flag", v8(0)},
        {"control_field_1.confirm_flag", v8(0)},
        {"control_field_2.destination_address_type", v8(1)},
        {"control_field_2.hop_count", v8(6)},
        {"control_field_2.extended_frame_format", v8(0)},
        {"npdu.length", v8(static_cast<std::uint8_t>(apdu.size() - 1))},
        {"tpdu.data_control_flag", v8(0)},
        {"tpdu.numbered", v8(0)},
        {"tpdu.seq_no", v8(0)},
        {"tpdu.control_data", v8(static_cast<std::uint8_t>(apdu[0] & 0x03))},
        {"apdu.frame.name", vtext(frameName.c_str())},
    };
    for (DecodedValue& field : apduFields)
        fields.push_back({"apdu." + field.key, std::move(field.value)});
    return WireVector{variant.empty() ? frameName : frameName + " " + variant, ldataInd(apdu), std::move(fields)};
}

const Bytes Serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
const Bytes RfDomain{0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
const Bytes Multicast{0xE0, 0x00, 0x17, 0x0C}; // 224.0.23.12
const Bytes BackboneKey{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                        0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
const Bytes SeqNr{0x00, 0x00, 0x00, 0x00, 0x01, 0x02};
const Bytes Mac{0xC1, 0xC2, 0xC3, 0xC4};

Poco::Dynamic::Var v32(std::uint32_t value)
{
    return value;
}

} // namespace

// Every field a model reads is stated, so that no default decides a comparison.
const std::vector<WireVector>& cemiWireVectors()
{
    static const std::vector<WireVector> table = {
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
    };
    return table;
}

} // namespace tarvo::test
