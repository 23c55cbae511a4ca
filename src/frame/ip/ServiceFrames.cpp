#include "frame/ip/ServiceFrames.h"

#include "frame/ip/TunnelingCRI.h"

#include <Poco/Exception.h>

#include <string>

namespace tarvo::frame::ip {

namespace {

/// What a service frame cannot do: read or write the other device information of a description
/// response. Code 0 and an empty message; the rest is Poco::Exception's.
class NotSupportedException : public Poco::Exception
{
public:
    NotSupportedException()
        : Poco::Exception(std::string(), 0)
    {
    }
    ~NotSupportedException() noexcept override = default;
};

/// One check of a service frame on the structure at a place of its body.
enum class Check : std::uint8_t
{
    End,               ///< no further check (the zero of an unused step)
    Endpoint,          ///< an HPAI: host protocol 1 or 2 (else last error 0x01) and structure length 8
    ConnectionRequest, ///< a CRI by its connection type (last errors 0x22, 0x23, 0x29)
    TotalLengthEight,  ///< the header's total length is 8
    ConnectionHeader   ///< a connection header of 4 octets with structure length 4
};

struct Step
{
    Check check;
    BodyPlace place;
};

constexpr Step endpoint(const BodyEntry& entry)
{
    return {Check::Endpoint, entry.place};
}

constexpr Step connectionHeader(const BodyEntry& entry)
{
    return {Check::ConnectionHeader, entry.place};
}

/// The checks of one service type, after the header has named it, in order; the first that fails
/// makes the frame invalid.
struct ServiceRule
{
    std::uint16_t serviceType;
    Step steps[3];
};

constexpr Step TotalLengthEight{Check::TotalLengthEight, {0, 0}};

constexpr ServiceRule ServiceRules[] = {
    {SearchRequest::Descriptor.serviceType, {endpoint(SearchRequest::DiscoveryEndpoint)}},
    {SearchResponse::Descriptor.serviceType, {endpoint(SearchResponse::ControlEndpoint)}},
    {DescriptionRequest::Descriptor.serviceType, {endpoint(DescriptionRequest::DiscoveryEndpoint)}},
    {DescriptionResponse::Descriptor.serviceType, {}},
    {ConnectRequest::Descriptor.serviceType,
     {endpoint(ConnectRequest::ControlEndpoint), endpoint(ConnectRequest::DataEndpoint),
      {Check::ConnectionRequest, ConnectRequest::ConnectionRequestInformation.place}}},
    {ConnectResponse::Descriptor.serviceType, {endpoint(ConnectResponse::DataEndpoint)}},
    {ConnectionStateRequest::Descriptor.serviceType, {endpoint(ConnectionStateRequest::ControlEndpoint)}},
    {ConnectionStateResponse::Descriptor.serviceType, {TotalLengthEight}},
    {DisconnectRequest::Descriptor.serviceType, {endpoint(DisconnectRequest::ControlEndpoint)}},
    {DisconnectResponse::Descriptor.serviceType, {TotalLengthEight}},
    {DeviceConfigurationRequest::Descriptor.serviceType,
     {connectionHeader(DeviceConfigurationRequest::ConnectionHeaderEntry)}},
    {DeviceConfigurationAck::Descriptor.serviceType, {connectionHeader(DeviceConfigurationAck::ConnectionHeaderEntry)}},
    {TunnellingRequest::Descriptor.serviceType, {connectionHeader(TunnellingRequest::ConnectionHeaderEntry)}},
    {TunnellingAck::Descriptor.serviceType, {connectionHeader(TunnellingAck::ConnectionHeaderEntry)}},
};

} // namespace

bool ServiceFrame::followsServiceRules(std::uint16_t serviceType) const
{
    if (getHeader(false).getServiceType() != serviceType)
        return false;
    for (const ServiceRule& rule : ServiceRules)
    {
        if (rule.serviceType != serviceType)
            continue;
        for (const Step& step : rule.steps)
        {
            bool passed = true;
            switch (step.check)
            {
            case Check::End:
                return true;
            case Check::Endpoint:
                passed = endpointRule(indexOf(step.place));
                break;
            case Check::ConnectionRequest:
                passed = connectionRequestRule(indexOf(step.place));
                break;
            case Check::TotalLengthEight:
                passed = getHeader(false).getTotalLength() == 8;
                break;
            case Check::ConnectionHeader:
                passed = validateConnectionHeader(connectionHeader(indexOf(step.place), false));
                break;
            }
            if (!passed)
                return false;
        }
        return true;
    }
    return true;
}

bool ServiceFrame::endpointRule(unsigned index) const
{
    const HPAI endpoint = hpai(index, false);
    const std::uint8_t code = endpoint.getHostProtocolCode();
    if (code != 1 && code != 2) // IPv4 over UDP, IPv4 over TCP
    {
        _lastError = HostProtocolTypeNotSupported;
        return false;
    }
    _lastError = NoError;
    return endpoint.getStructureLength() == 8;
}

bool ServiceFrame::connectionRequestRule(unsigned index) const
{
    CRI information = cri(index, false);
    switch (information.getConnectionTypeCode())
    {
    case 4: // tunnel connection: the KNX layer of a TunnelingCRI
    {
        if (information.getSize() != 4)
        {
            _lastError = ConnectionOptionNotSupported;
            return false;
        }
        const std::uint8_t layer =
            TunnelingCRI(information.getPointer(), information.getSize(), Buffer::Reference).getKNXLayer();
        if (layer != 0x02 && layer != 0x04 && layer != 0x80) // link layer, raw, busmonitor
        {
            _lastError = TunnellingLayerNotSupported;
            return false;
        }
        return true;
    }
    case 0xF0:
        return information.getSize() == 3;
    case 3: // device management connection
        if (information.getSize() != 2)
        {
            _lastError = ConnectionOptionNotSupported;
            return false;
        }
        return true;
    default:
        _lastError = ConnectionTypeNotSupported;
        return false;
    }
}

SearchResponse::SearchResponse(const HPAI& controlEndpoint, const DIB& deviceHardware,
                               const DIB& supportedServiceFamilies)
{
    setControlEndpoint(controlEndpoint);
    setDeviceHardware(deviceHardware);
    setSupportedServiceFamilies(supportedServiceFamilies);
}

DIB DescriptionResponse::getOtherDeviceInformation(bool) const
{
    throw NotSupportedException();
}

void DescriptionResponse::setOtherDeviceInformation(const DIB&)
{
    throw NotSupportedException();
}

} // namespace tarvo::frame::ip
