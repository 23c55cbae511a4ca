#pragma once

#include "knx/GenericTelegram.h"

#include <cstdint>

namespace tarvo::knx::cemi {

class Frame;

/// A cEMI telegram of any message code with a greedy payload: the view through which telegrams
/// of every kind are read and rewritten (the kernel's connection telegrams, the chain's local
/// transport layer, the EMI conversions).
using TelegramView = GenericTelegram<Frame, 0, true, false>;

/// The cEMI message codes of link-layer data.
enum LinkDataCode : std::uint8_t
{
    LDataReq = 0x11,
    LDataInd = 0x29,
    LDataCon = 0x2E
};

} // namespace tarvo::knx::cemi
