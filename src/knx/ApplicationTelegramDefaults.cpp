/*
 * Fills a frame with the values that follow from its APCI alone, using exact-match lookups.
 */
#include "knx/ApplicationTelegramDefaults.h"

#include "knx/AddressType.h"
#include "knx/BroadcastType.h"
#include "knx/cemi/Frame.h"

namespace tarvo {
namespace knx {

void ApplicationTelegramDefaults::apply(cemi::Frame& frame, std::uint16_t apci, bool withBroadcastFlag)
{
    frame.setApci(apci);
    frame.setAddressType(static_cast<std::uint8_t>(AddressType::getDefaultAddressType(apci)));
    // When false, the flag keeps whatever value the frame already had.
    if (withBroadcastFlag)
        frame.setSystemBroadcastFlag(static_cast<std::uint8_t>(BroadcastType::getDefaultBroadcastType(apci)));
}

} // namespace knx
} // namespace tarvo
