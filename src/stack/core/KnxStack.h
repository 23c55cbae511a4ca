#pragma once

#include "stack/core/AbstractStack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::stack {

/// The chain of a KNX port: exactly one layer, the transport layer under id 1 (the
/// pass-through KnxTransportLayer unless replaced).
class KnxStack : public AbstractStack
{
public:
    static constexpr unsigned int TransportLayerId = 1;

    explicit KnxStack(connector::QueueConnector& port);
    ~KnxStack() override;

    /// Puts a new transport layer under id 1: the local transport layer (on) or the
    /// pass-through layer (off). Each call builds a fresh layer, so a local transport layer
    /// switched on again starts without a peer address.
    void useLocalTransportLayer(bool on);

    /// Offset of the application data within a telegram; 0 for every destination and mode.
    unsigned int getApduOffset(std::uint16_t destination, bool connectionOriented) const;

    // Sequence numbers of secured communication; this build has none, so these do nothing.
    void setOwnSeqNumber(const std::vector<std::uint8_t>& sequenceNumber);
    void setDeviceSeqNumber(std::uint16_t address, const std::vector<std::uint8_t>& sequenceNumber);
    void syncSecuritySequenceNumber(std::uint16_t address);

    /// The port's "knx.individual_address" (0 when unset).
    std::uint16_t getDeviceIndividualAddress() const;
    /// On a tunnelling port its "knx.ip.tunnel_individual_address" (0 when unset), otherwise
    /// the device address.
    std::uint16_t getTunnelIndividualAddress() const;
    /// The port's "knx.keyring_id" as text; fails when the key is absent or empty.
    std::string getKeyringId() const;
};

} // namespace tarvo::stack
