#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

namespace cemi {
class Frame;
}

/// The part of an application telegram's defaults that does not depend on its payload type,
/// kept out of the scaffold template so that the many telegram types share one copy.
class ApplicationTelegramDefaults
{
public:
    ApplicationTelegramDefaults() = delete;

    /// Sets the APCI and its default address type and, when withBroadcastFlag, its default
    /// system-broadcast flag.
    static void apply(cemi::Frame& frame, std::uint16_t apci, bool withBroadcastFlag);
};

} // namespace knx
} // namespace tarvo
