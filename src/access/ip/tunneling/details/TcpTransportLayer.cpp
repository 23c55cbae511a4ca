/*
 * Supplies KnxNetIpTransportLayer with a rule under which one time-out ends an exchange and the
 * send sequence counter stays 0.
 */
#include "access/ip/tunneling/details/TcpTransportLayer.h"

namespace tarvo::access {

const KnxNetIpTransportLayer::ExchangeRule TcpTransportLayer::Rule{{0, 0, 0}, 0, false};

TcpTransportLayer::TcpTransportLayer(KnxNetIpConnector& connector) : KnxNetIpTransportLayer(connector, Rule) {}

TcpTransportLayer::~TcpTransportLayer() = default;

} // namespace tarvo::access
