/*
 * Answers by lookup in the header's constant tables whether a device type is a module and,
 * together with its extension, whether it lacks KNX Secure or has the OEM production path.
 */
#include "ModuleIdentity.h"

#include <algorithm>

namespace tarvo::moduleconfig {

bool ModuleIdentity::isAccepted(std::uint16_t deviceType)
{
    return std::find(AcceptedDeviceTypes.begin(), AcceptedDeviceTypes.end(), deviceType) != AcceptedDeviceTypes.end();
}

bool ModuleIdentity::isNonSecure(std::uint16_t deviceType, std::uint8_t extension)
{
    // Type 0x0A02 matches with extension 0 but not with extension 1.
    return extension == 0 &&
           std::find(NonSecureModuleTypes.begin(), NonSecureModuleTypes.end(), deviceType) != NonSecureModuleTypes.end();
}

bool ModuleIdentity::isOemCapable(std::uint16_t deviceType, std::uint8_t extension)
{
    return deviceType == OemCapableModel.type && extension == OemCapableModel.extension;
}

} // namespace tarvo::moduleconfig
