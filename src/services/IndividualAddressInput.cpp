/*
 * Fetches an individual address from a service property and refuses 0, so a caller receives either
 * a non-zero address or an exception.
 */
#include "services/IndividualAddressInput.h"

#include "services/AddressExtraction.h"
#include "services/Service.h"
#include "services/ServicesException.h"

namespace tarvo::services {

unsigned short requireIndividualAddress(const Service& service, const std::string& key)
{
    const unsigned short address = extractIndividualAddress(service.getProperty(key));
    if (address == 0)
        throw InvalidInputParameterException(key);
    return address;
}

} // namespace tarvo::services
