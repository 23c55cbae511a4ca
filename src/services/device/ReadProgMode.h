#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_READ_PROG_MODE_KEYS(IN, OUT) \
    IN(RealisationType, Poco::UInt32, 0)   \
    OUT(IsProgModeEnabled, bool, false)

namespace tarvo::services {

/// Reads whether one device is in programming mode, from its programming-mode octet (see
/// ProgModeOctet) where "input.RealisationType" says: 0 the property first and, when reading
/// it fails, the memory (the failure logged on "tarvo.service.ReadProgMode"), 1 the property,
/// 2 the memory, 3 as the device's mask version tells (read with DeviceDescriptorType0Read;
/// "input.RealisationType" then holds what it told). Sends nothing itself.
class ReadProgMode : public DeviceService
{
    TARVO_DEVICE_SERVICE(ReadProgMode, TARVO_READ_PROG_MODE_KEYS)

    void run(unsigned short individualAddress, Poco::UInt32 realisationType);

    // The steps; each returns the programming-mode octet.
    Poco::UInt8 readProgModeProperty();
    Poco::UInt8 readProgModeMemory();
    Poco::UInt8 readViaFirstSucceedRealisationType();

protected:
    /// A realisation type of 0 to 3 ("input.RealisationType").
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_INPUT_VIEW(ReadProgMode, TARVO_READ_PROG_MODE_KEYS);

/// The output of a ReadProgMode.
class ReadProgMode_Out : public ServiceView<ReadProgMode>
{
public:
    using ServiceView<ReadProgMode>::ServiceView;

    void setProgModeEnabled(bool enabled) { write<bool>(ReadProgMode::IsProgModeEnabled_Out, enabled); }
    bool isProgModeEnabled() const { return read<bool>(ReadProgMode::IsProgModeEnabled_Out); }
};

} // namespace tarvo::services
