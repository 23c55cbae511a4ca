#include "knx/AddressHopOctet.h"

namespace tarvo {
namespace knx {

AddressHopOctet::AddressHopOctet() : OctetFormatter(DefaultOctet)
{
    set(DefaultOctet);
}

AddressHopOctet::~AddressHopOctet() = default;

void AddressHopOctet::set(std::uint8_t octet)
{
    addressType_ = field(octet, 7, 1);
    hopCount_ = field(octet, 4, 3);
    lowNibble_ = field(octet, 0, 4);
}

std::uint8_t AddressHopOctet::get() const
{
    return static_cast<std::uint8_t>(place(addressType_, 7, 1) | place(hopCount_, 4, 3) | place(lowNibble_, 0, 4));
}

} // namespace knx
} // namespace tarvo
