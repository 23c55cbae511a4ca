/*
 * Supplies the UDP exchange rule to the base transport layer; a 2 there means two repeats, so
 * three attempts.
 */
#include "access/ip/tunneling/details/UdpTransportLayer.h"

namespace tarvo::access {

const KnxNetIpTransportLayer::ExchangeRule UdpTransportLayer::Rule{{0, 2, 2}, 2, true};

UdpTransportLayer::UdpTransportLayer(KnxNetIpConnector& connector) : KnxNetIpTransportLayer(connector, Rule) {}

UdpTransportLayer::~UdpTransportLayer() = default;

} // namespace tarvo::access
