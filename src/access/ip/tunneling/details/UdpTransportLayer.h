#pragma once

#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"

namespace tarvo::access {

/// The transport layer over UDP: disconnect and connection state attempted three times,
/// data frames three times, each waiting for its acknowledgement.
class UdpTransportLayer : public KnxNetIpTransportLayer
{
public:
    static const ExchangeRule Rule;

    explicit UdpTransportLayer(KnxNetIpConnector& connector);
    ~UdpTransportLayer() override;
};

} // namespace tarvo::access
