#pragma once

#include "access/core/KnxPort.h"

namespace tarvo::access {

/// A KNX port without hardware: it opens without a transport, answers the interface queries
/// of the open sequence itself (cEMI, link layer, TP, 254-octet APDUs) and reports every sent
/// telegram only on its sent-packet route. Packets injected through routeRx are received as
/// from a real interface.
class MockPort : public KnxPort
{
public:
    static const std::string& ConnectorTypeLabel;

    MockPort();
    ~MockPort() override;

protected:
    /// For test benches that choose the local device management per protocol.
    explicit MockPort(LocalDeviceManager::Creators creators);

    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void rxImpl() override;
    unsigned int getMaxApduLengthImpl() override;
    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;
    unsigned int readMediaTypesImpl() override;

private:
    void initMockPortProperties();
};

} // namespace tarvo::access
