/*
 * Fills a supported-services DIB, with its head defaults or with family entries joined into one
 * block.
 */
#include "frame/knxnetip/SupportedServicesDIB.h"

#include "knx/CodeDescriptions.h"

namespace tarvo::frame::knxnetip {

SupportedServicesDIB::SupportedServicesDIB()
    : DIB(2, 2)
{
    initDefaults(static_cast<std::uint8_t>(knx::DescriptionTypeCode::SupportedServiceFamilies));
}

SupportedServicesDIB::SupportedServicesDIB(std::size_t size, std::size_t capacity)
    : DIB(size, capacity)
{
}

SupportedServicesDIB::SupportedServicesDIB(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : DIB(data, length, mode)
{
}

void SupportedServicesDIB::initDefaults(std::uint8_t descriptionTypeCode)
{
    setStructureLength(2);
    setDescriptionTypeCode(descriptionTypeCode);
}

void SupportedServicesDIB::setSupportedServiceFamilies(const std::vector<ServiceFamily>& families)
{
    // Joined first, so that too many families throw before the DIB is touched.
    const Buffer octets = DibEntries<ServiceFamily>::join(families, MaxFamilies, "service families");
    // Must precede the data, as the setter copies structure length - 2 octets: three families give
    // 2 + 6 = 8, so 6 are copied.
    setStructureLength(static_cast<std::uint8_t>(2 + octets.getSize()));
    setSupportedServiceFamiliesData(octets);
}

} // namespace tarvo::frame::knxnetip
