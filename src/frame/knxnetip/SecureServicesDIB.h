#pragma once

#include "frame/knxnetip/SupportedServicesDIB.h"

namespace tarvo::frame::knxnetip {

/// The secured-service-families DIB (description type 6): laid out as the supported-service-
/// families DIB.
class SecureServicesDIB : public SupportedServicesDIB
{
public:
    /// Structure length 2, description type code 6.
    SecureServicesDIB();
    using SupportedServicesDIB::SupportedServicesDIB;
};

} // namespace tarvo::frame::knxnetip
