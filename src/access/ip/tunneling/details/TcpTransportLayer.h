#pragma once

#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"

namespace tarvo::access {

/// The transport layer over TCP: every exchange attempted once; data frames are sent
/// without waiting, the stream carries them.
class TcpTransportLayer : public KnxNetIpTransportLayer
{
public:
    static const ExchangeRule Rule;

    explicit TcpTransportLayer(KnxNetIpConnector& connector);
    ~TcpTransportLayer() override;
};

} // namespace tarvo::access
