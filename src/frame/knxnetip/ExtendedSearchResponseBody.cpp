/*
 * Builds and reads an extended search response. DIBs are stored and found from the offset behind
 * the control endpoint, so the endpoint has to be in place before setDIBs or a lookup. The typed
 * getters pass their type code to typedDib, which takes the first match from getDib and remakes it
 * as the requested class.
 */
#include "frame/knxnetip/ExtendedSearchResponseBody.h"

namespace tarvo::frame::knxnetip {

using knx::DescriptionTypeCode;

ExtendedSearchResponseBody::ExtendedSearchResponseBody(const Hpai& controlEndpoint)
    : ControlEndpointAccess(controlEndpoint.getSize())
{
    setControlEndpoint(controlEndpoint);
}

void ExtendedSearchResponseBody::setDIBs(const std::vector<DIB>& dibs)
{
    setStructures(dibsIndex(), dibs);
}

std::vector<DIB> ExtendedSearchResponseBody::getDIBs() const
{
    return copiesFrom<DIB>(dibsIndex());
}

std::optional<DIB> ExtendedSearchResponseBody::getDib(DescriptionTypeCode code) const
{
    return firstOfType<DIB>(dibsIndex(), static_cast<std::uint8_t>(code));
}

// The getters below instantiate this template, so its definition can stay here instead of in the
// header.
template <class T>
std::optional<T> ExtendedSearchResponseBody::typedDib(DescriptionTypeCode code) const
{
    std::optional<DIB> dib = getDib(code);
    if (!dib)
        return std::nullopt;
    // The local dib ends with this call, so the result needs its own copy of the octets.
    return T(dib->getPointer(), dib->getSize(), Buffer::Copy);
}

std::optional<DeviceInformationDIB> ExtendedSearchResponseBody::getDeviceHardware() const
{
    return typedDib<DeviceInformationDIB>(DescriptionTypeCode::DeviceInfo);
}

std::optional<SupportedServicesDIB> ExtendedSearchResponseBody::getSupportedServiceFamilies() const
{
    return typedDib<SupportedServicesDIB>(DescriptionTypeCode::SupportedServiceFamilies);
}

std::optional<SecureServicesDIB> ExtendedSearchResponseBody::getSecureServices() const
{
    return typedDib<SecureServicesDIB>(DescriptionTypeCode::SecuredServiceFamilies);
}

std::optional<TunnellingInformationDIB> ExtendedSearchResponseBody::getTunnellingInfo() const
{
    return typedDib<TunnellingInformationDIB>(DescriptionTypeCode::TunnellingInfo);
}

std::optional<ExtendedDeviceInformationDIB> ExtendedSearchResponseBody::getExtendedDeviceInfo() const
{
    return typedDib<ExtendedDeviceInformationDIB>(DescriptionTypeCode::ExtendedDeviceInfo);
}

} // namespace tarvo::frame::knxnetip
