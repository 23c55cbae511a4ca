#pragma once

#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "knx/CodeDescriptions.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::frame::knxnetip {
class KnxNetIpFrame;
class TunnelingFeatureBody;
} // namespace tarvo::frame::knxnetip

namespace tarvo::access {

/// The KNXnet/IP connector of a tunnelling connection: cEMI telegrams in TUNNELLING_REQUEST
/// and TUNNELLING_ACK frames, a connection on one KNX layer (link layer, busmonitor or
/// raw), optionally for a chosen tunnel individual address, and the server's tunnelling
/// features.
class TunnelingConnector : public KnxNetIpConnector
{
public:
    TunnelingConnector();
    /// Closes an open connector; failures are ignored.
    ~TunnelingConnector() override;

    /// Stores the layer, then opens over UDP on port 3671, NAT mode off.
    void open(const std::string& ourIpAddress, const std::string& remoteIpAddress, unsigned int layer);
    using KnxNetIpConnector::open;

    using KnxNetIpConnector::connectLogical;
    /// Stores the layer, then connects.
    void connectLogical(unsigned int layer);

    /// Stores the layer; when connected, reconnects on it (a failure restores the previous
    /// layer, raises events 5 and 4 and is rethrown). When connected, a layer the connect
    /// request cannot carry fails with UnsupportedLayerException (4101) first, touching nothing.
    void setLayer(unsigned int layer);
    unsigned int getLayer() const { return _layer.load(); }
    /// The address asked for in the next CONNECT_REQUEST; 0 asks for none.
    void setRequestedTunnelIndividualAddress(std::uint16_t address) { _requestedAddress.store(address); }
    std::uint16_t getRequestedTunnelIndividualAddress() const { return _requestedAddress.load(); }

    /// The KNX layer code of the tunnelling CRI; UnsupportedLayerException (4101) for a
    /// layer that has none.
    static std::uint8_t convertToTunnelingKnxLayer(unsigned int layer);

    /// The individual address of the last accepted CONNECT_RESPONSE's CRD;
    /// AccessPortException (0x1000) when the CRD yields none.
    std::uint16_t getTunnelIndividualAddress() const;

    /// Writes one tunnelling feature of the server (TUNNELLING_FEATURE_SET); a negative return
    /// code throws the access exception of that code.
    void setFeature(knx::InterfaceFeatures feature, const std::vector<std::uint8_t>& value);
    /// Reads one tunnelling feature (TUNNELLING_FEATURE_GET); a negative return code throws
    /// InvalidTelegramException (4118).
    std::vector<std::uint8_t> getFeature(knx::InterfaceFeatures feature);
    /// One feature exchange: the body goes out as a data frame of the service type with our
    /// channel and the next send counter (under the control semaphore, so that no telegram
    /// shares the counter); then the TUNNELLING_FEATURE_RESPONSE is awaited. No response:
    /// TelegramTimeoutException (4119); one for another feature: InvalidTelegramException (4118).
    void sendFeatureService(std::uint16_t serviceType, frame::knxnetip::TunnelingFeatureBody& body,
                            frame::knxnetip::KnxNetIpFrame& response);

protected:
    void buildConnectRequest(std::vector<std::uint8_t>& bytes) override;
    void buildDataRequest(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& telegram,
                          std::uint8_t channelId, std::uint8_t sequenceCounter) override;
    void buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId, std::uint8_t sequenceCounter) override;
    void onRcvdTunnelingRequest(const std::vector<std::uint8_t>& bytes) override;
    /// TUNNELLING_FEATURE_RESPONSE and _INFO: the answer reaches its waiting exchange through the
    /// receive queues; here it is only acknowledged (over UDP, by the receive sequence rules).
    void onRcvdTunnelingFeature(const std::vector<std::uint8_t>& bytes) override;

private:
    std::atomic<unsigned int> _layer;
    std::atomic<std::uint16_t> _requestedAddress{0};
};

} // namespace tarvo::access
