#pragma once

#include "frame/knxnetip/ControlEndpointAccess.h"
#include "frame/knxnetip/RequestSRP.h"
#include "frame/knxnetip/StructuredBody.h"
#include "knx/CodeDescriptions.h"

#include <optional>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of an extended search request (0x020B): control endpoint HPAI, then search
/// request parameters one after another up to the end.
class ExtendedSearchRequestBody final : public ControlEndpointAccess<StructuredBody>
{
public:
    using ControlEndpointAccess::ControlEndpointAccess;
    /// Owning, the HPAI at offset 0.
    explicit ExtendedSearchRequestBody(const Hpai& controlEndpoint);

    /// The parameters' octets one behind the other, from the control endpoint's structure length on.
    void setSRPs(const std::vector<SRP>& parameters);
    /// Copies of the parameters behind the control endpoint. BufferTooSmallException for a
    /// length below 2, OutOfBoundsException for one that reaches past the end.
    std::vector<SRP> getSRPs() const;
    /// The first parameter whose type octet, taken whole, is type.
    std::optional<SRP> getSRP(tarvo::knx::SearchRequestParameterType type) const;
    /// A copy of the first request-DIBs parameter (type 4).
    std::optional<RequestSRP> getRequestDIBs() const;

private:
    std::size_t parametersIndex() const { return structureOffset(1); }
};

} // namespace tarvo::frame::knxnetip
