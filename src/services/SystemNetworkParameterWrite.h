#pragma once

#include "services/NetworkParameterWriteService.h"

namespace tarvo::services {

/// Writes a network parameter to every device that holds it with one
/// A_SystemNetworkParameter_Write: a 12-bit property id (1 to 4095) and 1 to 10 value octets.
class SystemNetworkParameterWrite : public NetworkParameterWriteService<SystemNetworkParameterWriteTraits>
{
public:
    static const std::string& ServiceTypeLabel;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(SystemNetworkParameterWrite);

private:
    void setProperties();
};

/// The inputs of a SystemNetworkParameterWrite.
using SystemNetworkParameterWrite_In = NetworkParameterWriteInputs<SystemNetworkParameterWriteTraits>;

} // namespace tarvo::services
