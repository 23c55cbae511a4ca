/*
 * Writes the slot entries of a tunnelling-information DIB as one block.
 */
#include "frame/knxnetip/TunnellingInformationDIB.h"

namespace tarvo::frame::knxnetip {

void TunnellingInformationDIB::setTunnelingSlots(const std::vector<TunnellingSlot>& slots)
{
    const Buffer octets = DibEntries<TunnellingSlot>::join(slots, MaxSlots, "tunnelling slots");
    // Set before the data, which it sizes: three slots give 4 + 12 = 16, so 12 octets are copied.
    setStructureLength(static_cast<std::uint8_t>(4 + octets.getSize()));
    setTunnelingSlotsData(octets);
}

} // namespace tarvo::frame::knxnetip
