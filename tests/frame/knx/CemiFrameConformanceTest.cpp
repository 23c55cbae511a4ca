/*
 * Describes the cEMI frame classes as a table of octets and the values they decode to, and checks
 * the classes against it. The table covers single control octets, the transport and application
 * headers, and the domain address, secure and system network services. One test hands the rows one
 * by one to checkFrameRow, the other compares which classes have a sized constructor with a fixed
 * list. The table function and the lookup by name lie outside the unnamed namespace, so other test
 * sources can link to them. A new frame class needs a row here, and an entry in that list too if
 * it has a variable part.
 */
#include "frame/knx/APCILong.h"
#include "frame/knx/APCIShort.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/DomainAddressRead.h"
#include "frame/knx/DomainAddressResponsePl.h"
#include "frame/knx/DomainAddressResponseRf.h"
#include "frame/knx/DomainAddressSelectiveType0Read.h"
#include "frame/knx/DomainAddressSelectiveType1Read.h"
#include "frame/knx/DomainAddressSerialNumberRead.h"
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/DomainAddressSerialNumberResponsePl.h"
#include "frame/knx/DomainAddressSerialNumberResponseRf.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/DomainAddressSerialNumberWritePl.h"
#include "frame/knx/DomainAddressSerialNumberWriteRf.h"
#include "frame/knx/DomainAddressWritePl.h"
#include "frame/knx/DomainAddressWriteRf.h"
#include "frame/knx/GenericMessage.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/SCF.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knx/SystemNetworkParameterResponse.h"
#include "frame/knx/SystemNetworkParameterWrite.h"
#include "frame/knx/TPDU.h"
#include "frame/knx/CemiFrameRows.h"
#include "support/OctetStrings.h"

#include <gtest/gtest.h>

using namespace tarvo::frame::knx;

namespace tarvo::test {

namespace {

// Fills the fixed-length fields in the table, so that a frame's length can be read as a sum: 2
// octets of APCI and zeros(27) make the 29 of DomainAddressSerialNumberResponseIp.
Bytes zeros(std::size_t n)
{
    // The parentheses matter: in braces, n and 0 would be taken as a list of two octets instead of
    // a count and a value.
    return Bytes(n, 0);
}

} // namespace

// Builds the table anew on every call and returns it by value, so a caller that wants pointers
// into it must keep the vector. The order of the rows is part of the result, because the test of
// the sized constructors compares names in sequence. In a row, the number behind the first octets
// is their count, and the two must be changed together. The key lists leave out "apci", although
// the decoded values of the application services do check it.
std::vector<FrameRow> cemiFrameRows()
{
    // Keys run from the highest bit down. The row's 0x73 is 0111 0011: frame type 0, repeat 1,
    // system broadcast 1, priority 00, acknowledge 1, confirm 1. Bit 6 is set as well but has no
    // key. The octets 0xAA 0xBB behind it must not affect the result.
    const Keys controlField1{"frame_type_flag",          "repeat_flag", "system_broadcast_flag", "priority",
                             "acknowledge_request_flag", "confirm_flag"};
    // Shared by the Pl and Rf forms of the serial number response and write, although the address
    // differs in kind: two octets read as a number in Pl (0x01 0x2C is 300), six octets kept as
    // bytes in Rf. The Ip forms carry other fields and list their own keys.
    const Keys serialAddress{"serial_number", "domain_address"};
    // Fits the read and the write; the response names its last field "test_info_response" and has
    // its own list. The pid takes the upper 12 bits of two octets, and the low 4 bits are dropped:
    // 0x01 0x75 gives 0x017, which is 23, and 0xAB 0xCF gives 0xABC.
    const Keys systemNetwork{"object_type", "pid", "test_info"};
    // Six different octets, so a field read from a wrong offset or in a wrong order shows up. They
    // follow the two APCI octets directly in the rows that use them.
    const Bytes serial{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
    // Six octets compared as bytes and not as a number, so the leading zeros have to survive
    // decoding. The selective read of type 1 uses them as the start address, with an end address
    // of the same length.
    const Bytes rf{0x00, 0x00, 0x00, 0x01, 0x23, 0x45};
    // The APCI is the low 10 bits of the first two octets, and several rows set bits above it to
    // prove the masking: 0xFD 0xD5 gives 0x1D5, and 0x4B 0xE1 gives 0x3E1. The short form keeps 4
    // bits of code and 6 of data, so 0x00 0xBF is code 2 with data 0x3F. In SecureApdu, "scf" is
    // only the low 3 bits of its octet (0x1A gives 2), and the data is what remains beyond 13
    // fixed octets: 16 octets leave 3. Classes do not refuse a foreign code, as the read row with
    // 0x1C9 shows.
    return {
        row<ControlField1>({0xBC}, 1, controlField1)
            .decodes({0x73, 0xAA, 0xBB}, {{"frame_type_flag", v8(0)},
                                          {"repeat_flag", v8(1)},
                                          {"system_broadcast_flag", v8(1)},
                                          {"priority", v8(0)},
                                          {"acknowledge_request_flag", v8(1)},
                                          {"confirm_flag", v8(1)}}),
        row<ControlField2>({0x60}, 1, {"destination_address_type", "hop_count", "extended_frame_format"})
            .decodes({0xDF},
                     {{"destination_address_type", v8(1)}, {"hop_count", v8(5)}, {"extended_frame_format", v8(15)}}),
        row<GenericMessage>({0x00}, 1, {"message_code", "data"})
            .decodes({0x29}, {{"message_code", v8(0x29)}, {"data", vbytes({})}})
            .decodes({0xFC, 0x01, 0x02}, {{"message_code", v8(0xFC)}, {"data", vbytes({0x01, 0x02})}}),
        row<NPDU>({0x00}, 1, {"length"}).decodes({0x0F, 0x99}, {{"length", v8(15)}}),
        row<TPDU>({0x00}, 1, {"data_control_flag", "numbered", "seq_no", "control_data"})
            .decodes({0xD6}, {{"data_control_flag", v8(1)}, {"numbered", v8(1)}, {"seq_no", v8(5)}, {"control_data", v8(2)}}),

        row<APCILong>({0x00, 0x00}, 2, {"data"})
            .decodes({0xFD, 0xD5, 0x01}, {{"apci", v16(0x1D5)}, {"data", vbytes({0x01})}}),
        row<APCIShort>({0x00, 0x00}, 2, {"data_short", "data"})
            .decodes({0x00, 0xBF, 0x07}, {{"apci", v16(2)}, {"data_short", v8(0x3F)}, {"data", vbytes({0x07})}}),

        row<SCF>({0x00}, 1,
                 {"tool_access", "security_algorithm_identifier", "system_broadcast_flag",
                  "security_application_layer_service"})
            .decodes({0x97}, {{"tool_access", v8(1)},
                              {"security_algorithm_identifier", v8(1)},
                              {"system_broadcast_flag", v8(0)},
                              {"security_application_layer_service", v8(7)}}),
        row<SecureApdu>(concat({{0x03, 0xF1}, zeros(11)}), 13, {"scf", "seq_nr", "data", "message_authentication_code"})
            .decodes(concat({{0x03, 0xF1, 0x10}, {0, 0, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0xA1, 0xA2, 0xA3, 0xA4}}),
                     {{"apci", v16(0x3F1)},
                      {"scf", v8(0)},
                      {"seq_nr", vbytes({0, 0, 0, 0, 0, 7})},
                      {"data", vbytes({0x12, 0x34, 0x56})},
                      {"message_authentication_code", vbytes({0xA1, 0xA2, 0xA3, 0xA4})}})
            .decodes(concat({{0x03, 0xF1, 0x1A}, zeros(10)}), {{"apci", v16(0x3F1)},
                                                               {"scf", v8(2)},
                                                               {"seq_nr", vbytes(zeros(6))},
                                                               {"data", vbytes({})},
                                                               {"message_authentication_code", vbytes(zeros(4))}}),

        row<DomainAddressWritePl>({0x03, 0xE0, 0, 0}, 4, {"domain_address"})
            .decodes({0x03, 0xE0, 0x01, 0x2C}, {{"apci", v16(0x3E0)}, {"domain_address", v16(300)}}),
        row<DomainAddressWriteRf>(concat({{0x03, 0xE0}, zeros(6)}), 8, {"domain_address"})
            .decodes(concat({{0x03, 0xE0}, rf}), {{"apci", v16(0x3E0)}, {"domain_address", vbytes(rf)}}),
        row<DomainAddressRead>({0x03, 0xE1}, 2, {}).decodes({0x4B, 0xE1, 0x00}, {{"apci", v16(0x3E1)}}),
        row<DomainAddressResponsePl>({0x03, 0xE2, 0, 0}, 4, {"domain_address"})
            .decodes({0x03, 0xE2, 0xFF, 0xFE, 0x01}, {{"apci", v16(0x3E2)}, {"domain_address", v16(0xFFFE)}}),
        row<DomainAddressResponseRf>(concat({{0x03, 0xE2}, zeros(6)}), 8, {"domain_address"})
            .decodes(concat({{0x03, 0xE2}, rf}), {{"apci", v16(0x3E2)}, {"domain_address", vbytes(rf)}}),
        row<DomainAddressSelectiveType0Read>({0x03, 0xE3, 0, 0, 0, 0, 0}, 7,
                                             {"type", "domain_address_base", "individual_address_start",
                                              "individual_address_range"})
            .decodes({0x03, 0xE3, 0x00, 0x12, 0x11, 0x01, 0x05}, {{"apci", v16(0x3E3)},
                                                                  {"type", v8(0)},
                                                                  {"domain_address_base", v8(0x12)},
                                                                  {"individual_address_start", v16(0x1101)},
                                                                  {"individual_address_range", v8(5)}}),
        row<DomainAddressSelectiveType1Read>(concat({{0x03, 0xE3, 0x01}, zeros(13)}), 16,
                                             {"type", "domain_address_start", "domain_address_end", "reserved"})
            .decodes(concat({{0x03, 0xE3, 0x07}, rf, {0, 0, 0, 0x01, 0x23, 0x50}, {0x09}}),
                     {{"apci", v16(0x3E3)},
                      {"type", v8(7)},
                      {"domain_address_start", vbytes(rf)},
                      {"domain_address_end", vbytes({0, 0, 0, 0x01, 0x23, 0x50})},
                      {"reserved", v8(9)}}),
        row<DomainAddressSerialNumberRead>(concat({{0x03, 0xEC}, zeros(6)}), 8, {"serial_number"})
            .decodes(concat({{0x03, 0xEC}, serial}), {{"apci", v16(0x3EC)}, {"serial_number", vbytes(serial)}}),
        row<DomainAddressSerialNumberResponsePl>(concat({{0x03, 0xED}, zeros(8)}), 10, serialAddress)
            .decodes(concat({{0x03, 0xED}, serial, {0x01, 0x2C}}),
                     {{"apci", v16(0x3ED)}, {"serial_number", vbytes(serial)}, {"domain_address", v16(300)}}),
        row<DomainAddressSerialNumberResponseRf>(concat({{0x03, 0xED}, zeros(12)}), 14, serialAddress)
            .decodes(concat({{0x03, 0xED}, serial, rf}),
                     {{"apci", v16(0x3ED)}, {"serial_number", vbytes(serial)}, {"domain_address", vbytes(rf)}}),
        // The backbone key is masked, so the decoded form does not build the frame again.
        row<DomainAddressSerialNumberResponseIp>(
            concat({{0x03, 0xED}, zeros(27)}), 29,
            {"serial_number", "multicast_address", "routing_security_version", "backbone_key"}, false)
            .decodes(concat({{0x03, 0xED}, serial, {0xE0, 0x00, 0x17, 0x0C, 0x02}, zeros(16)}),
                     {{"apci", v16(0x3ED)},
                      {"serial_number", vbytes(serial)},
                      {"multicast_address", Poco::Dynamic::Var(std::uint32_t{0xE000170C})},
                      {"routing_security_version", v8(2)},
                      {"backbone_key", vtext("********")}}),
        row<DomainAddressSerialNumberWritePl>(concat({{0x03, 0xEE}, zeros(8)}), 10, serialAddress)
            .decodes(concat({{0x03, 0xEE}, serial, {0x00, 0x05}}),
                     {{"apci", v16(0x3EE)}, {"serial_number", vbytes(serial)}, {"domain_address", v16(5)}}),
        row<DomainAddressSerialNumberWriteRf>(concat({{0x03, 0xEE}, zeros(12)}), 14, serialAddress)
            .decodes(concat({{0x03, 0xEE}, serial, rf}),
                     {{"apci", v16(0x3EE)}, {"serial_number", vbytes(serial)}, {"domain_address", vbytes(rf)}}),
        row<DomainAddressSerialNumberWriteIp>(concat({{0x03, 0xEE}, zeros(10)}), 12,
                                              {"serial_number", "multicast_address"})
            .decodes(concat({{0x03, 0xEE}, serial, {0xE0, 0x00, 0x17, 0x0C, 0x55}}),
                     {{"apci", v16(0x3EE)},
                      {"serial_number", vbytes(serial)},
                      {"multicast_address", Poco::Dynamic::Var(std::uint32_t{0xE000170C})}}),

        row<SystemNetworkParameterRead>({0x01, 0xC8, 0, 0, 0, 0}, 6, systemNetwork)
            .decodes({0x01, 0xC8, 0x00, 0x0B, 0x01, 0x75, 0x01},
                     {{"apci", v16(0x1C8)}, {"object_type", v16(11)}, {"pid", v16(23)}, {"test_info", vbytes({0x01})}})
            .decodes({0xFD, 0xC9, 0, 0, 0, 0},
                     {{"apci", v16(0x1C9)}, {"object_type", v16(0)}, {"pid", v16(0)}, {"test_info", vbytes({})}}),
        row<SystemNetworkParameterResponse>({0x01, 0xC9, 0, 0, 0, 0}, 6, {"object_type", "pid", "test_info_response"})
            .decodes({0x01, 0xC9, 0x00, 0x0B, 0xAB, 0xCF, 0x01, 0x02}, {{"apci", v16(0x1C9)},
                                                                        {"object_type", v16(11)},
                                                                        {"pid", v16(0xABC)},
                                                                        {"test_info_response", vbytes({0x01, 0x02})}}),
        row<SystemNetworkParameterWrite>({0x01, 0xCA, 0, 0, 0, 0}, 6, systemNetwork)
            .decodes({0x01, 0xCA, 0xFF, 0xFF, 0xFF, 0xF0, 0x10, 0x20},
                     {{"apci", v16(0x1CA)},
                      {"object_type", v16(0xFFFF)},
                      {"pid", v16(0xFFF)},
                      {"test_info", vbytes({0x10, 0x20})}}),
    };
}

// Finds a row by its name and returns a pointer into the caller's vector, valid only as long as
// that vector lives and is not reallocated. Passing the result of cemiFrameRows() directly would
// leave the pointer dangling after the statement. If a name occurred twice, the first row would
// win.
const FrameRow* cemiFrameRow(const std::vector<FrameRow>& rows, const std::string& name)
{
    // Has to be a reference: the address of a loop copy would be dead on return.
    for (const FrameRow& r : rows)
        if (r.name == name)
            return &r;
    // Marks the running test as failed but does not stop it, so the caller must still test the
    // result for null before using it.
    ADD_FAILURE() << "no frame row named \"" << name << "\"";
    return nullptr;
}

} // namespace tarvo::test

using tarvo::test::FrameRow;

// Failures do not end the loop: even a fatal assertion inside checkFrameRow would leave only that
// helper, and the next row would still be checked.
TEST(CemiFrameConformanceTest, EveryClass)
{
    // The loop keeps the returned vector alive until it ends, so the references to its rows stay
    // valid.
    for (const FrameRow& r : tarvo::test::cemiFrameRows())
        tarvo::test::checkFrameRow(r);
}

// Works in both directions: a class that loses its sized constructor is missing from the result,
// and one that gains it without being listed is extra.
TEST(CemiFrameConformanceTest, SizedConstructorOnExactlyTheClassesWithAVariablePart)
{
    // In the order of the table rows, since vectors are compared element by element; moving a row
    // there means moving its name here. These are the classes whose last or inner field grows with
    // the message, such as "data" or "test_info". In the fixed-size rows, surplus octets are
    // ignored instead, as with the 0x99 behind the NPDU length.
    const std::vector<std::string> expected{"GenericMessage",
                                            "APCILong",
                                            "APCIShort",
                                            "SecureApdu",
                                            "SystemNetworkParameterRead",
                                            "SystemNetworkParameterResponse",
                                            "SystemNetworkParameterWrite"};
    EXPECT_EQ(tarvo::test::sizedFrames(tarvo::test::cemiFrameRows()), expected);
}
