/*
 * Stores the label that names this service as its service type; the inputs, their checks and the
 * sending come from the base template instance.
 */
#include "services/NetworkParameterWriteBroadcast.h"

#include "utility/Lasting.h"

namespace tarvo::services {

const std::string& NetworkParameterWriteBroadcast::ServiceTypeLabel =
    utility::lastingText("NetworkParameterWriteBroadcast");

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(NetworkParameterWriteBroadcast,
                                     NetworkParameterWriteService<NetworkParameterWriteTraits>);

void NetworkParameterWriteBroadcast::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
}

} // namespace tarvo::services
