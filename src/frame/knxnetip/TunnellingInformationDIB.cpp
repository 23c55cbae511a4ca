#include "frame/knxnetip/TunnellingInformationDIB.h"

#include "frame/knxnetip/DibEntries.h"

namespace tarvo::frame::knxnetip {

TunnellingInformationDIB::TunnellingInformationDIB(const TunnellingInformationDIB& other)
    : View(other)
{
}

TunnellingInformationDIB& TunnellingInformationDIB::operator=(const TunnellingInformationDIB& other)
{
    View::operator=(other);
    _slots.clear();
    return *this;
}

TunnellingInformationDIB::~TunnellingInformationDIB() = default;

void TunnellingInformationDIB::setTunnelingSlots(const std::vector<TunnellingSlot>& slots)
{
    const Buffer octets = DibEntries::join(slots, MaxSlots, "tunnelling slots");
    setStructureLength(static_cast<std::uint8_t>(4 + octets.getSize()));
    setTunnelingSlotsData(octets);
}

const std::vector<TunnellingSlot>& TunnellingInformationDIB::getTunnelingSlots() const
{
    DibEntries::split(getTunnelingSlotsData(), _slots);
    return _slots;
}

} // namespace tarvo::frame::knxnetip
