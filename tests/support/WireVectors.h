#pragma once

#include "support/FrameConformance.h"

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

/// The vector of that name; fails the calling test (and returns an empty vector) when there is none.
const WireVector& wireVector(const std::vector<WireVector>& table, const std::string& name);

} // namespace tarvo::test
