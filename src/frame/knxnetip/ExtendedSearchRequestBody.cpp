/*
 * Builds and reads an extended search request, with the search parameters stored and looked up
 * from the offset behind the control endpoint, which therefore has to be in place first.
 */
#include "frame/knxnetip/ExtendedSearchRequestBody.h"

namespace tarvo::frame::knxnetip {

ExtendedSearchRequestBody::ExtendedSearchRequestBody(const Hpai& controlEndpoint)
    : ControlEndpointAccess(controlEndpoint.getSize())
{
    setControlEndpoint(controlEndpoint);
}

void ExtendedSearchRequestBody::setSRPs(const std::vector<SRP>& parameters)
{
    setStructures(parametersIndex(), parameters);
}

std::vector<SRP> ExtendedSearchRequestBody::getSRPs() const
{
    return copiesFrom<SRP>(parametersIndex());
}

std::optional<SRP> ExtendedSearchRequestBody::getSRP(knx::SearchRequestParameterType type) const
{
    return firstOfType<SRP>(parametersIndex(), static_cast<std::uint8_t>(type));
}

std::optional<RequestSRP> ExtendedSearchRequestBody::getRequestDIBs() const
{
    std::optional<SRP> parameter = getSRP(knx::SearchRequestParameterType::RequestDibs);
    if (!parameter)
        return std::nullopt;
    // The local parameter ends with this call, so the result copies its octets. The type code 4
    // that the constructor writes matches the one searched for.
    return RequestSRP(parameter->getPointer(), parameter->getSize(), Buffer::Copy);
}

} // namespace tarvo::frame::knxnetip
