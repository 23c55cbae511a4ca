/*
 * Fixes the field order of the device information block and converts the friendly name between
 * UTF-8 outside and Latin-1 inside.
 */
#include "knx/DeviceInformationDIB.h"

#include "utility/TextUtilities.h"

namespace tarvo {
namespace knx {

DeviceInformationDIB::DeviceInformationDIB()
{
    addFormatter(&length_);
    addFormatter(&type_);
    addFormatter(&medium_);
    addFormatter(&status_);
    addFormatter(&individualAddress_);
    addFormatter(&projectInstallationId_);
    addFormatter(&serialNumber_);
    addFormatter(&multicastAddress_);
    addFormatter(&macAddress_);
    addFormatter(&friendlyName_);
}

DeviceInformationDIB::~DeviceInformationDIB() = default;

void DeviceInformationDIB::setDefaults()
{
    length_.set(Length);
    type_.set(DeviceInfoType);
}

void DeviceInformationDIB::setDeviceFriendlyName(const std::string& utf8)
{
    std::string latin1 = utility::utf8ToLatin1(utf8);
    // The cut comes after the conversion, when each character is one octet, so it cannot split a
    // character as cutting the UTF-8 text could.
    if (latin1.size() > FriendlyNameLength)
        latin1.resize(FriendlyNameLength);
    friendlyName_.text = latin1;
}

std::string DeviceInformationDIB::getDeviceFriendlyName() const
{
    return utility::latin1ToUtf8(friendlyName_.text);
}

} // namespace knx
} // namespace tarvo
