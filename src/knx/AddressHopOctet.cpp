/*
 * Starts the octet at 0x60: address type 0, hop count 6, low nibble 0.
 */
#include "knx/AddressHopOctet.h"

namespace tarvo {
namespace knx {

AddressHopOctet::AddressHopOctet() : OctetFormatter(DefaultOctet)
{
    set(DefaultOctet);
}

AddressHopOctet::~AddressHopOctet() = default;

} // namespace knx
} // namespace tarvo
