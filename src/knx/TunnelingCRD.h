#pragma once

#include "knx/AbstractCRD.h"
#include "knx/WordFormatter.h"

namespace tarvo {
namespace knx {

/// The CRD of a tunnelling connection (type 4): the individual address given to the tunnel.
class TunnelingCRD : public AbstractCRD
{
public:
    static constexpr std::uint8_t ConnectionType = 4;

    TunnelingCRD();
    ~TunnelingCRD() override;

    void setIndividualAddress(std::uint16_t address) { individualAddress_.set(address); }
    std::uint16_t getIndividualAddress() const { return individualAddress_.get(); }

private:
    WordFormatter individualAddress_;
};

} // namespace knx
} // namespace tarvo
