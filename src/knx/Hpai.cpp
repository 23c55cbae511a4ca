/*
 * Append order is wire order: length, protocol, address, port, which makes 1 + 1 + 4 + 2 = 8
 * octets.
 */
#include "knx/Hpai.h"

namespace tarvo {
namespace knx {

Hpai::Hpai()
{
    addFormatter(&length_);
    addFormatter(&protocol_);
    addFormatter(&address_);
    addFormatter(&port_);
}

Hpai::~Hpai() = default;

void Hpai::setDefaults()
{
    length_.set(Length);
    protocol_.set(Ipv4Udp);
}

} // namespace knx
} // namespace tarvo
