#pragma once

#include "knx/AbstractCRI.h"
#include "knx/ByteFormatter.h"

namespace tarvo {
namespace knx {

/// The CRI of a tunnelling connection (type 4): the KNX layer asked for and a reserved octet.
class TunnelingCRI : public AbstractCRI
{
public:
    static constexpr std::uint8_t ConnectionType = 4;

    TunnelingCRI();
    ~TunnelingCRI() override;

    void setKnxLayer(std::uint8_t layer) { knxLayer_.set(layer); }
    std::uint8_t getKnxLayer() const { return knxLayer_.get(); }

private:
    ByteFormatter knxLayer_;
    ByteFormatter reserved_;
};

} // namespace knx
} // namespace tarvo
