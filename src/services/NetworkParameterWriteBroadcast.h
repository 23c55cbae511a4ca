#pragma once

#include "services/NetworkParameterWriteService.h"

namespace tarvo::services {

/// Writes a network parameter to every device that holds it with one A_NetworkParameter_Write:
/// an 8-bit property id (1 to 255) and 1 to 11 value octets.
class NetworkParameterWriteBroadcast : public NetworkParameterWriteService<NetworkParameterWriteTraits>
{
public:
    static const std::string& ServiceTypeLabel;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(NetworkParameterWriteBroadcast);

private:
    void setProperties();
};

/// The inputs of a NetworkParameterWriteBroadcast.
using NetworkParameterWriteBroadcast_In = NetworkParameterWriteInputs<NetworkParameterWriteTraits>;

} // namespace tarvo::services
