/*
 * Runs the KNXnet/IP header, endpoint, DIB, SRP and list-entry structures through one shared
 * conformance check. structureRows describes each structure by its expected octets, a size, its
 * property keys and sample telegrams with the values they decode to. The test hands each row to
 * checkFrameRow, so a further structure needs a new row and no new test body. Several samples
 * carry a wrong length octet or surplus octets, which fixes how decoding treats malformed input.
 */
#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/KnxNetIpHeader.h"
#include "frame/knxnetip/RequestSRP.h"
#include "frame/knxnetip/SRP.h"
#include "frame/knxnetip/SecureServicesDIB.h"
#include "frame/knxnetip/ServiceFamily.h"
#include "frame/knxnetip/SupportedServicesDIB.h"
#include "frame/knxnetip/TunnellingInformationDIB.h"
#include "frame/knxnetip/TunnellingSlot.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::Keys;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v32;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using Row = tarvo::test::FrameRow;

namespace {

// The three keys shared by the DIB types. The device and extended device rows append their own
// keys to a copy; the tunnelling DIB uses these alone, so its APDU length and slots show up only
// inside description_data.
const Keys DibKeys{"structure_length", "description_type_code", "description_data"};

// Builds a 54-octet device DIB: length 0x36 = 54 and type code 1, then head from octet 2, the name
// from octet 24, and zeros in the gaps. head may hold up to 22 octets and name up to 30.
Bytes namedDeviceDib(Bytes head, const std::string& name)
{
    Bytes octets = concat({{0x36, 0x01}, std::move(head)});
    // This puts the name at octet 24 however short head is, but it also cuts a longer head without
    // notice.
    octets.resize(24, 0);
    octets.insert(octets.end(), name.begin(), name.end());
    octets.resize(54, 0);
    return octets;
}

std::vector<Row> structureRows()
{
    Keys device = DibKeys;
    device.insert(device.end(), {"medium", "device_status", "individual_address", "project_installation_id",
                                 "serial_number", "routing_multicast_address", "mac", "device_friendly_name"});
    Keys extended = DibKeys;
    extended.insert(extended.end(), {"medium_status", "maximal_local_apdu_length", "device_descriptor_type0"});

    // The head is exactly 22 octets and the name exactly 30, so no filler is left and no zero ends
    // the name. Decoding has to stop at the field's end and still return all 30 characters.
    const Bytes fullName = namedDeviceDib({0x02, 0x01, 0x11, 0x0A, 0x00, 0x07, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78,
                                           0xE0, 0x00, 0x17, 0x0C, 0x02, 0x00, 0x5E, 0x10, 0x20, 0x30},
                                          std::string(30, 'n'));
    // In the DIB samples the data length is the structure length less the two head octets: length
    // 5 gives 3 data octets and leaves the sixth octet out. Length 10 with 6 octets held, or
    // length 1, below the head, gives the text "---" for the data while the other keys still
    // decode. In the extended device sample octets 4 and 5, 0x00 and 0xFE, make 254, and octet 3
    // appears only in description_data.
    return {
        row<KnxNetIpHeader>({0x06, 0x10, 0x00, 0x00, 0x00, 0x06}, 6,
                            {"header_length", "protocol_version", "service_type_id", "total_length"})
            .decodes({0x06, 0x10, 0x02, 0x05, 0x00, 0x1A},
                     {{"header_length", v8(6)}, {"protocol_version", v8(16)}, {"service_type_id", v16(517)},
                      {"total_length", v16(26)}}),
        row<ConnectionHeader>({0x04, 0x00, 0x00, 0x00}, 4,
                              {"structure_length", "communication_channel_id", "sequence_counter"})
            .decodes({0x04, 0x15, 0x09, 0xEE},
                     {{"structure_length", v8(4)}, {"communication_channel_id", v8(0x15)}, {"sequence_counter", v8(9)}})
            .decodes({0x00, 0x01, 0x02, 0x03, 0x04}, // no length is checked; extra octets stay
                     {{"structure_length", v8(0)}, {"communication_channel_id", v8(1)}, {"sequence_counter", v8(2)}}),
        row<Hpai>({0x08, 0, 0, 0, 0, 0, 0, 0}, 8, {"structure_length", "host_protocol_code", "ip_address", "port_number"})
            .decodes({0x08, 0x01, 0xC0, 0xA8, 0x01, 0x01, 0x0E, 0x57},
                     {{"structure_length", v8(8)}, {"host_protocol_code", v8(1)}, {"ip_address", v32(0xC0A80101)},
                      {"port_number", v16(3671)}}),
        row<DIB>({0x02, 0x00}, 2, DibKeys)
            .decodes({0x02, 0x07}, {{"structure_length", v8(2)}, {"description_type_code", v8(7)},
                                    {"description_data", vbytes({})}})
            .decodes({0x05, 0xFE, 0x01, 0x02, 0x03, 0x04},
                     {{"structure_length", v8(5)}, {"description_type_code", v8(0xFE)},
                      {"description_data", vbytes({1, 2, 3})}})
            .decodes({0x0A, 0x02, 0x01, 0x02, 0x03, 0x04}, // length beyond the octets held
                     {{"structure_length", v8(10)}, {"description_type_code", v8(2)}, {"description_data", vtext("---")}})
            .decodes({0x01, 0x02}, {{"structure_length", v8(1)}, {"description_type_code", v8(2)},
                                    {"description_data", vtext("---")}}),
        row<DeviceInformationDIB>(namedDeviceDib({}, ""), 54, device)
            .decodes(fullName,
                     {{"structure_length", v8(54)},
                      {"description_type_code", v8(1)},
                      {"description_data", vbytes(Bytes(fullName.begin() + 2, fullName.end()))},
                      {"medium", v8(2)},
                      {"device_status", v8(1)},
                      {"individual_address", v16(0x110A)},
                      {"project_installation_id", v16(7)},
                      {"serial_number", vbytes({0x00, 0xFA, 0x12, 0x34, 0x56, 0x78})},
                      {"routing_multicast_address", v32(0xE000170C)},
                      {"mac", vbytes({0x02, 0x00, 0x5E, 0x10, 0x20, 0x30})},
                      {"device_friendly_name", vtext("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn")}}),
        row<ExtendedDeviceInformationDIB>({0x08, 0x08, 0, 0, 0, 0, 0, 0}, 8, extended)
            .decodes({0x08, 0x08, 0x01, 0x00, 0x00, 0xFE, 0x07, 0xB0},
                     {{"structure_length", v8(8)}, {"description_type_code", v8(8)},
                      {"description_data", vbytes({0x01, 0x00, 0x00, 0xFE, 0x07, 0xB0})}, {"medium_status", v8(1)},
                      {"maximal_local_apdu_length", v16(254)}, {"device_descriptor_type0", v16(0x07B0)}}),
        row<SRP>({0x02, 0x00}, 2, {"structure_length", "type_code", "type_data"})
            .decodes({0x04, 0x84, 0x06, 0x07}, // the mandatory flag stays in the type code
                     {{"structure_length", v8(4)}, {"type_code", v8(0x84)}, {"type_data", vbytes({6, 7})}})
            .decodes({0x00, 0x01, 0x02},
                     {{"structure_length", v8(0)}, {"type_code", v8(1)}, {"type_data", vtext("---")}}),
        row<ServiceFamily>({0x00, 0x01}, 2, {"id", "version"}).decodes({0x04, 0x02}, {{"id", v8(4)}, {"version", v8(2)}}),
        row<TunnellingSlot>({0, 0, 0, 0}, 4, {"individual_address", "status"})
            .decodes({0x11, 0x0A, 0x00, 0x05}, {{"individual_address", v16(0x110A)}, {"status", v16(5)}}),
        row<TunnellingInformationDIB>({0x04, 0x07, 0x00, 0x00}, 4, DibKeys)
            .decodes({0x08, 0x07, 0x00, 0xFE, 0x11, 0x0A, 0x00, 0x05},
                     {{"structure_length", v8(8)}, {"description_type_code", v8(7)},
                      {"description_data", vbytes({0x00, 0xFE, 0x11, 0x0A, 0x00, 0x05})}}),
    };
}

} // namespace

// Each row is checked on its own, with no state carried from one structure to the next by this
// loop.
TEST(KnxNetIpStructureConformance, EveryStructureFollowsItsDescriptor)
{
    for (const Row& r : structureRows())
        tarvo::test::checkFrameRow(r);
}
