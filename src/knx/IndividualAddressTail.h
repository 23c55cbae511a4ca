#pragma once

#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A connection structure B (a CRI or CRD) followed by an individual address: the address
/// a client asks for, or the one the server gives the tunnel.
template <class B>
class IndividualAddressTail : public B
{
public:
    IndividualAddressTail()
    {
        this->addFormatter(&individualAddress_);
        this->updateStructureLength();
    }

    void setIndividualAddress(std::uint16_t address) { individualAddress_.set(address); }
    std::uint16_t getIndividualAddress() const { return individualAddress_.get(); }

private:
    WordFormatter individualAddress_;
};

} // namespace knx
} // namespace tarvo
