#pragma once

#include "stack/core/LayerOwner.h"

#include <cstdint>
#include <string>

namespace tarvo::stack {

/// What a layer of a KNX port's chain needs of the chain besides the hand-over: the port's
/// addresses and keyring. KnxStack implements it; KnxLayer knows its chain by this alone.
class KnxLayerOwner : public virtual LayerOwner
{
public:
    /// The port's "knx.individual_address" (0 when unset).
    virtual std::uint16_t getDeviceIndividualAddress() const = 0;
    /// On a tunnelling port its "knx.ip.tunnel_individual_address" (0 when unset), otherwise
    /// the device address.
    virtual std::uint16_t getTunnelIndividualAddress() const = 0;
    /// The port's "knx.keyring_id" as text; fails when the key is absent or empty.
    virtual std::string getKeyringId() const = 0;

protected:
    KnxLayerOwner() = default;
    ~KnxLayerOwner() = default;
    KnxLayerOwner(const KnxLayerOwner&) = default;
    KnxLayerOwner& operator=(const KnxLayerOwner&) = default;
};

} // namespace tarvo::stack
