/*
 * Checks the serial number and new address inputs of a service and sends the finished address
 * write. The validators send nothing themselves, so a service has to call them before
 * sendAddressWrite. The functions work only through the service passed in and keep no state.
 */
#include "services/AddressServiceSteps.h"

#include "knx/cemi/Frame.h"
#include "services/AddressExtraction.h"
#include "services/Service.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <vector>

namespace tarvo::services {

knx::SixByteArray validateSerialNumberInput(const Service& service, const std::string& key)
{
    std::vector<std::uint8_t> bytes;
    try
    {
        bytes = service.getProperty(key).extract<std::vector<std::uint8_t>>();
    }
    catch (const Poco::Exception&)
    {
        // No value, or a value that is no byte list.
        throw InvalidInputParameterException(key);
    }
    if (bytes.size() != knx::SixByteArray::Size)
        throw InvalidInputParameterException(key);
    return knx::SixByteArray(bytes);
}

unsigned short validateNewAddressInput(const Service& service, const std::string& key)
{
    const unsigned short address = extractIndividualAddress(service.getProperty(key));
    // Zero is refused however it was written, for example as the integer 0 or as "0x0".
    if (address == 0)
        throw InvalidInputParameterException(key);
    return address;
}

void sendAddressWrite(Service& service, knx::cemi::Frame& request)
{
    // The pause follows only a send that returned; if sendRequest throws, there is no wait.
    service.getServicePort().sendRequest(request, Service::DefaultTimeout);
    service.waitWriteComplete();
}

} // namespace tarvo::services
