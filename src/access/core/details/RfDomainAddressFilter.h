#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::access {

class KnxPacket;

/// Decides whether a received cEMI telegram belongs to the port's own RF domain. Only a
/// well-formed RF L_Data.ind with a valid RF item first in its additional information, that
/// is no system broadcast and carries a foreign domain address, is dropped; everything it
/// cannot judge is routed.
class RfDomainAddressFilter
{
public:
    RfDomainAddressFilter() = delete;

    /// True when the telegram is to be routed. An empty `domainAddress` drops every RF
    /// L_Data.ind that is no system broadcast.
    static bool shouldRoute(const std::shared_ptr<KnxPacket>& packet, const std::vector<std::uint8_t>& domainAddress);
};

} // namespace tarvo::access
