/*
 * Gives the shared network parameter write service its system variant by adding the constructors
 * and a service type label; the writing itself comes from the base template.
 */
#include "services/SystemNetworkParameterWrite.h"

#include "utility/Lasting.h"

namespace tarvo::services {

// The member is a reference, so the text it is bound to has to outlive every use of the label.
const std::string& SystemNetworkParameterWrite::ServiceTypeLabel = utility::lastingText("SystemNetworkParameterWrite");

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(SystemNetworkParameterWrite,
                                     NetworkParameterWriteService<SystemNetworkParameterWriteTraits>);

void SystemNetworkParameterWrite::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
}

} // namespace tarvo::services
