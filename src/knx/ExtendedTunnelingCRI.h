#pragma once

#include "knx/TunnelingCRI.h"
#include "knx/WordFormatter.h"

namespace tarvo {
namespace knx {

/// A tunnelling CRI that also names the individual address the client wants.
class ExtendedTunnelingCRI : public TunnelingCRI
{
public:
    ExtendedTunnelingCRI();
    ~ExtendedTunnelingCRI() override;

    void setIndividualAddress(std::uint16_t address) { individualAddress_.set(address); }
    std::uint16_t getIndividualAddress() const { return individualAddress_.get(); }

private:
    WordFormatter individualAddress_;
};

} // namespace knx
} // namespace tarvo
