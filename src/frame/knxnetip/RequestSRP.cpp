/*
 * Builds the parameter that lists wanted DIB types, with each constructor setting the type code
 * itself so that it does not depend on the octets passed in.
 */
#include "frame/knxnetip/RequestSRP.h"

#include "frame/knxnetip/DibEntries.h"
#include "knx/CodeDescriptions.h"

namespace tarvo::frame::knxnetip {

namespace {

constexpr auto RequestDibs = static_cast<std::uint8_t>(knx::SearchRequestParameterType::RequestDibs);

} // namespace

RequestSRP::RequestSRP()
{
    setTypeCode(RequestDibs);
}

RequestSRP::RequestSRP(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : SRP(data, length, mode)
{
    setTypeCode(RequestDibs);
}

RequestSRP::RequestSRP(const std::vector<std::uint8_t>& descriptionTypeCodes)
    : RequestSRP()
{
    setRequestDIBs(descriptionTypeCodes);
}

void RequestSRP::setRequestDIBs(const std::vector<std::uint8_t>& descriptionTypeCodes)
{
    // Checked before the cast below: 254 codes would make 256, which wraps to 0 in 8 bits.
    checkEntryCount(descriptionTypeCodes.size(), MaxCodes, "description type codes");
    // The type data is bounded by the structure length, so the length goes first; three codes give
    // 5.
    setStructureLength(static_cast<std::uint8_t>(2 + descriptionTypeCodes.size()));
    setTypeData(Buffer(descriptionTypeCodes));
}

} // namespace tarvo::frame::knxnetip
