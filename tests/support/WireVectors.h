#pragma once

#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <string>
#include <vector>

namespace tarvo::test {

/// One named frame on the wire with the field values every model of its format must read from
/// it (keys as the frame views' decoded forms name them). Each model of a format (the telegram
/// model in src/knx and the frame views in src/frame) reads these octets and builds them again,
/// so two readers of one format cannot drift apart; the tshark peer dissects the same octets.
struct WireVector
{
    std::string name;
    Bytes octets;
    std::vector<DecodedValue> fields;
};

/// cEMI messages: link frames, transport frames, busmonitor and local management messages.
const std::vector<WireVector>& cemiWireVectors();
/// KNXnet/IP datagrams: header, structures and bodies.
const std::vector<WireVector>& knxNetIpWireVectors();

/// What one model of a format makes of a vector's octets: the fields under the vector's keys, and
/// the octets it builds again (from those fields, or by writing what it read).
struct WireReading
{
    utility::PropertyCollection fields;
    Bytes rebuilt;
};

/// Expects every field of the vector in the collection, with the value type and value the
/// vector states (octet vectors compared octet for octet).
void expectWireFields(const utility::PropertyCollection& fields, const WireVector& vector);

/// The entries of fields under "prefix." as a collection of their own, the prefix taken off (a
/// structure's part of a decoded datagram, ready for the structure's property-collection constructor).
utility::PropertyCollection prefixedPart(const utility::PropertyCollection& fields, const std::string& prefix);

/// The vector of that name; fails the calling test (and returns an empty vector) when there is none.
const WireVector& wireVector(const std::vector<WireVector>& table, const std::string& name);

} // namespace tarvo::test
