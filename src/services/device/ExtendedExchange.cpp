/*
 * Carries extended requests and answers between the APDU views and the cEMI telegrams that
 * transport them. Going out, prepare() splits an APDU into its APCI and the remaining octets;
 * coming in, apduOf() joins them again so that a view can read the answer. sameFields() then
 * decides whether the answer belongs to the request.
 */
#include "services/device/ExtendedExchange.h"

#include "frame/FrameCodec.h"
#include "knx/CodeDescriptions.h"
#include "services/ExceptionBuilder.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo::services {

void ExtendedExchange::requireNonZero(const std::string& label, const std::string& key, unsigned int value)
{
    if (value == 0)
        throw InvalidInputParameterException(fmt::format("{}: {} 0 is not valid", label, key));
}

void ExtendedExchange::requireField(const std::string& label, const std::string& key, unsigned int value)
{
    // 0 and 4095 pass and 4096 is refused; a key that must not be 0 needs requireNonZero as well.
    if (value > MaxField)
        throw InvalidInputParameterException(fmt::format("{}: {} (max={})", label, key, MaxField));
}

void ExtendedExchange::refuseReturnCode(std::uint8_t code)
{
    const auto returnCode = static_cast<knx::ReturnCode>(code);
    if (knx::isNegativeReturnCode(returnCode))
        ExceptionBuilder::throwNegativeResponseException(returnCode);
}

void ExtendedExchange::prepare(DeviceService& service, Request& request, std::uint16_t apci, const frame::Buffer& apdu)
{
    // Takes the addressing from the service's inputs; the APDU supplies only the APCI and payload
    // set below.
    service.setTelegramInputs(request);
    // The two APCI octets travel in the telegram's own TPCI/APCI field.
    request.setApci(apci);
    request.setData(apdu.getVector(2));
}

void ExtendedExchange::sendOnly(DeviceService& service, Request& request)
{
    service.getServicePort().sendRequest(request, Service::DefaultTimeout);
}

std::vector<std::uint8_t> ExtendedExchange::apduOf(const Response& response)
{
    const std::uint16_t apci = response.getApci();
    const std::vector<std::uint8_t>& payload = response.getData();
    // Sized once and filled in place (an insert behind two octets trips a false array-bounds
    // warning of the optimiser).
    std::vector<std::uint8_t> apdu(2 + payload.size());
    // High octet first: an APCI of 0x0123 gives 0x01, then 0x23. The payload follows from index 2,
    // the offset at which prepare() cut the request.
    apdu[0] = static_cast<std::uint8_t>(apci >> 8);
    apdu[1] = static_cast<std::uint8_t>(apci & 0xFF);
    std::copy(payload.begin(), payload.end(), apdu.begin() + 2);
    return apdu;
}

bool ExtendedExchange::sameFields(const frame::Buffer& answer, const frame::Buffer& asked,
                                  const frame::FieldDescriptor* fields, std::size_t count)
{
    try
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            // The same descriptor reads both frames, so a field listed in a rule must have the
            // same position and width in the request and the answer.
            if (frame::FrameCodec::readNumber(answer, fields[i]) != frame::FrameCodec::readNumber(asked, fields[i]))
                return false;
        }
        return true;
    }
    catch (const Poco::Exception&)
    {
        // A field that cannot be read counts as a difference, so the telegram is passed over
        // instead of ending the service with an error.
        return false;
    }
}

} // namespace tarvo::services
