#pragma once

#include "knx/GenericTelegram.h"

#include <cstdint>

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::kernel::tl {

/// A cEMI telegram of any message code with a greedy payload: the view through which the
/// kernel reads and writes the telegrams of transport connections.
using TelegramView = knx::GenericTelegram<knx::cemi::Frame, 0, true, false>;

/// The cEMI message codes of link-layer data, the only telegrams a transport connection uses.
enum LinkDataCode : std::uint8_t
{
    LDataReq = 0x11,
    LDataInd = 0x29,
    LDataCon = 0x2E
};

} // namespace tarvo::kernel::tl
