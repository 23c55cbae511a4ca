/*
 * Asks one device for its mask version and stores the result as an output. run(address) fills the
 * address input and hands over to Service::run; runImpl does the exchange through RequestResponse,
 * checks the type in the answer and lets maskVersionOf decode the octets. It writes the output
 * last, so a failed read does not write it.
 */
#include "services/DeviceDescriptorType0Read.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/DeviceDescriptorType0_Formatter.h"
#include "services/RequestResponse.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::DeviceDescriptor_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DeviceDescriptor_Response_Scaffold<knx::ApplicationResponseTelegram>;

/// The descriptor octets as the mask version; fewer than two octets are no descriptor.
unsigned short maskVersionOf(const std::vector<std::uint8_t>& descriptor)
{
    knx::DeviceDescriptorType0_Formatter maskVersion;
    try
    {
        // A formatter failure here is caused by the device's answer, so it becomes a device error.
        maskVersion.read(descriptor);
    }
    catch (const Poco::Exception&)
    {
        throw DeviceErrorException("DeviceDescriptor is invalid");
    }
    return maskVersion.getMaskVersion();
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DeviceDescriptorType0Read, DeviceService);

void DeviceDescriptorType0Read::run(unsigned short address)
{
    DeviceDescriptorType0Read_In(*this).setIndividualAddress(address);
    Service::run();
}

bool DeviceDescriptorType0Read::runImpl()
{
    Request request;
    setTelegramInputs(request);
    // The data byte holds the descriptor type asked for.
    request.setDataByte(0);
    Response response;

    RequestResponse::run(*this, request, response);

    const std::uint8_t type = response.getDataByte();
    // Tested before the general mismatch, which would otherwise catch 0x3F as well and hide the
    // device's refusal.
    if (type == ErrorDescriptorType)
        throw NegativeResponseException("Get DeviceDescriptorType::Error");
    if (type != 0)
        throw DeviceErrorException("DeviceDescriptorType mismatch");
    DeviceDescriptorType0Read_Out(*this).setMaskVersion(maskVersionOf(response.getPayload().getDescriptor()));
    return true;
}

} // namespace tarvo::services
