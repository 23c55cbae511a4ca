/*
 * Asks one device for its type 2 descriptor and copies the decoded fields to the outputs. The
 * answer passes three checks in order: the error type, the expected type, then the descriptor's
 * own validity. Only after these does the code touch the output view, so a failed read does not
 * leave a half-filled result.
 */
#include "services/device/DeviceDescriptorType2Read.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/DeviceDescriptorType2_Formatter.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/RequestResponse.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

using Request = knx::DeviceDescriptor_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DeviceDescriptor_Response_Scaffold<knx::ApplicationResponseTelegram>;

constexpr std::uint8_t kDescriptorType = 2;

/// The descriptor read from its octets; fewer than the fields take are no descriptor.
void readDescriptor(knx::DeviceDescriptorType2_Formatter& descriptor, const std::vector<std::uint8_t>& octets)
{
    // Stays false when read() throws, so octets that cannot be read and octets that read as
    // invalid end in the same exception. Exceptions outside the Poco::Exception family pass
    // through.
    bool valid = false;
    try
    {
        descriptor.read(octets);
        valid = descriptor.isValid();
    }
    catch (const Poco::Exception&)
    {
    }
    if (!valid)
        throw DeviceErrorException("DeviceDescriptor is invalid");
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DeviceDescriptorType2Read, DeviceService);

void DeviceDescriptorType2Read::run(unsigned short individualAddress)
{
    DeviceDescriptorType2Read_In(*this).setIndividualAddress(individualAddress);
    Service::run();
}

bool DeviceDescriptorType2Read::runImpl()
{
    Request request;
    setTelegramInputs(request);
    // The requested type travels in the telegram's data byte, and the answer's type is taken from
    // the same field below.
    request.setDataByte(kDescriptorType);
    Response response;

    RequestResponse::run(*this, request, response);

    const std::uint8_t type = response.getDataByte();
    // Tested before the comparison with kDescriptorType, which would otherwise report the device's
    // refusal as a mere type mismatch.
    if (type == DeviceDescriptorType0Read::ErrorDescriptorType)
        throw NegativeResponseException("Get DeviceDescriptorType::Error");
    DeviceServiceShape::requireMatch(type == kDescriptorType, "DeviceDescriptorType");
    knx::DeviceDescriptorType2_Formatter descriptor;
    // Throws before the first setter below runs if the octets hold no valid descriptor.
    readDescriptor(descriptor, response.getPayload().getDescriptor());

    DeviceDescriptorType2Read_Out out(*this);
    out.setManufacturer(descriptor.getManufacturer());
    out.setApplicationId(descriptor.getApplicationId());
    out.setApplicationVersion(descriptor.getApplicationVersion());
    out.setManagementProfile(descriptor.getManagementProfile());
    out.setChannelCountA(descriptor.getChannelCountA());
    out.setChannelCodeA(descriptor.getChannelCodeA());
    out.setChannelCountB(descriptor.getChannelCountB());
    out.setChannelCodeB(descriptor.getChannelCodeB());
    out.setChannelCountC(descriptor.getChannelCountC());
    out.setChannelCodeC(descriptor.getChannelCodeC());
    out.setChannelCountD(descriptor.getChannelCountD());
    out.setChannelCodeD(descriptor.getChannelCodeD());
    return true;
}

} // namespace tarvo::services
