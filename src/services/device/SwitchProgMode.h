#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_SWITCH_PROG_MODE_KEYS(IN, OUT) \
    IN(EnableProgMode, bool, false)          \
    IN(RealisationType, Poco::UInt32, 0)

namespace tarvo::services {

/// Switches one device's programming mode on or off ("input.EnableProgMode"): reads its
/// programming-mode octet as ReadProgMode does (a protected device, mask version 0xFFFF, with
/// realisation type 3 fails with NegativeResponseDeviceProtectedException, 8224) and writes it
/// back with bit 0 replaced, the other bits as read, to the property (the answer must repeat
/// it) or to the memory (with its parity bit, read back and compared). "input.RealisationType"
/// keeps the path that was taken (1 or 2), so a second run goes the same way. Failures of
/// the property read with type 0 are logged on "tarvo.service.SwitchProgMode".
class SwitchProgMode : public DeviceService
{
    TARVO_DEVICE_SERVICE(SwitchProgMode, TARVO_SWITCH_PROG_MODE_KEYS)

    void run(unsigned short individualAddress, bool enable, Poco::UInt32 realisationType);

    // The steps that read; each returns the programming-mode octet.
    Poco::UInt8 readProgMode();
    Poco::UInt8 readProgModeProperty();
    Poco::UInt8 readProgModeMemory();
    Poco::UInt8 readViaFirstSucceedRealisationType();

    // The steps that write.
    void writeProgMode(Poco::UInt8 octet);
    void writeProgModeProperty(Poco::UInt8 octet);
    void writeProgModeMemory(Poco::UInt8 octet);

protected:
    /// A realisation type of 0 to 3 ("input.RealisationType").
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_INPUT_VIEW(SwitchProgMode, TARVO_SWITCH_PROG_MODE_KEYS);

} // namespace tarvo::services
