/*
 * Builds a secured-service-families DIB without entries: two octets, with the type code passed to
 * the inherited initDefaults.
 */
#include "frame/knxnetip/SecureServicesDIB.h"

#include "knx/CodeDescriptions.h"

namespace tarvo::frame::knxnetip {

SecureServicesDIB::SecureServicesDIB()
    : SupportedServicesDIB(2, 2)
{
    initDefaults(static_cast<std::uint8_t>(knx::DescriptionTypeCode::SecuredServiceFamilies));
}

} // namespace tarvo::frame::knxnetip
