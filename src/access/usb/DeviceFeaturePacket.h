#pragma once

#include "access/core/TransportPacket.h"

namespace tarvo::access {

/// One reassembled device-feature message: the feature id, then its value; protocol
/// "usb_feature". The service id is the one of the transfer header.
class DeviceFeaturePacket : public TransportPacket
{
public:
    static const std::string& ProtocolName;

    enum ServiceId : std::uint8_t
    {
        Get = 1,
        Response = 2,
        Set = 3,
        Info = 4
    };

    DeviceFeaturePacket(const std::vector<std::uint8_t>& body, std::uint8_t serviceId);
    ~DeviceFeaturePacket() override;

    std::uint8_t getServiceId() const { return _serviceId; }

    static std::shared_ptr<DeviceFeaturePacket> convert(const std::shared_ptr<connector::Packet>& packet,
                                                        bool raise = false);

private:
    std::uint8_t _serviceId;
};

} // namespace tarvo::access
