#pragma once

#include "frame/knxnetip/SRP.h"

#include <vector>

namespace tarvo::frame::knxnetip {

/// The search request parameter that asks a server for DIBs (type code 4): one description
/// type code per octet behind the head. Its decoded form and defaults are the SRP's.
class RequestSRP : public SRP
{
public:
    /// What the 8-bit structure length can carry: 2 + 253 = 255 octets.
    static constexpr std::size_t MaxCodes = 253;

    /// 02 04.
    RequestSRP();
    /// The SRP over the octets (BufferTooSmallException below 2), then type code 4 written into
    /// them (into the caller's octets when it views them).
    RequestSRP(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// 02 04, then setRequestDIBs.
    explicit RequestSRP(const std::vector<std::uint8_t>& descriptionTypeCodes);

    /// Structure length 2 + the number of codes, then the codes from octet 2 on (no filler
    /// octet for an odd count). Poco::RangeException, before any write, for more than 253 codes.
    void setRequestDIBs(const std::vector<std::uint8_t>& descriptionTypeCodes);
    /// A copy of every octet from octet 2 to the end.
    std::vector<std::uint8_t> getRequestDIBs() const { return getVector(2); }
};

} // namespace tarvo::frame::knxnetip
