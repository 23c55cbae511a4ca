#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_RESTART_DEVICE_TYPE1_KEYS(IN, OUT) \
    IN(EraseCode, Poco::UInt8, 1)                \
    IN(ChannelNumber, Poco::UInt8, 0)            \
    OUT(ErrorCode, Poco::UInt8, 0)               \
    OUT(ProcessTime, Poco::UInt16, 0)

namespace tarvo::services {

/// The master reset of one device (A_Restart, restart type 1) with an erase code (0 to 8;
/// codes 0, 1, 3 and 4 take channel 0 only) and a channel number, answered by the device's
/// restart response: its error code (0 no error, 1 access denied, 2 erase code not
/// supported, 3 invalid channel number) and process time, handed back as they came. A nonzero
/// error code is no failure of the run.
class RestartDeviceType1 : public DeviceService
{
    TARVO_DEVICE_SERVICE(RestartDeviceType1, TARVO_RESTART_DEVICE_TYPE1_KEYS)

    void run(unsigned short individualAddress, Poco::UInt8 eraseCode, Poco::UInt8 channelNumber);

    /// Erase code 1, the confirmed restart.
    void runRestart(unsigned short individualAddress);
    /// Erase code 2.
    void runFactoryReset(unsigned short individualAddress, Poco::UInt8 channelNumber);
    /// Erase code 3.
    void runResetIndividualAddress(unsigned short individualAddress);
    /// Erase code 4.
    void runResetApplicationProgram(unsigned short individualAddress);
    /// Erase code 5.
    void runResetParameter(unsigned short individualAddress, Poco::UInt8 channelNumber);
    /// Erase code 6.
    void runResetLinks(unsigned short individualAddress, Poco::UInt8 channelNumber);

protected:
    /// An erase code of 0 to 8 ("input.EraseCode"), a channel number that it takes
    /// ("input.ChannelNumber").
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(RestartDeviceType1, TARVO_RESTART_DEVICE_TYPE1_KEYS);

} // namespace tarvo::services
