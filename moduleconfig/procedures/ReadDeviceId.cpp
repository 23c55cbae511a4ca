#include "procedures/ReadDeviceId.h"

#include "ModuleIdentity.h"
#include "NoAnswerException.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicesException.h"
#include "services/device/MemoryRead.h"
#include "services/device/PropertyValueRead.h"
#include "utility/Lasting.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

namespace tarvo::moduleconfig::procedures {

namespace {

constexpr unsigned short ProtectedMask = 0xFFFF;

template <typename Expected>
bool equals(const services::ServiceBytes& data, const Expected& expected)
{
    return data.size() == expected.size() && std::equal(data.begin(), data.end(), expected.begin());
}

} // namespace

const std::string& ReadDeviceId::ServiceTypeLabel = utility::lastingText("ReadDeviceId");

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ReadDeviceId, DeviceService);

void ReadDeviceId::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setConnectionOriented(true);
}

void ReadDeviceId::run(std::uint16_t address)
{
    setIndividualAddress(address);
    Service::run();
}

bool ReadDeviceId::runImpl()
{
    _deviceType = 0;
    _deviceTypeState = NotIdentified;
    _deviceTypeExtension = 0;
    setConnectionOriented(true);
    const std::uint16_t address = getIndividualAddress();

    services::DeviceDescriptorType0Read descriptor(*this);
    descriptor.run(address);
    if (services::DeviceDescriptorType0Read_Out(descriptor).getMaskVersion() == ProtectedMask)
        throw services::NegativeResponseDeviceProtectedException();

    if (!readIdentificationProperty(address))
        readMemorySignature(address);
    return true;
}

bool ReadDeviceId::readIdentificationProperty(std::uint16_t address)
{
    try
    {
        services::PropertyValueRead first(*this);
        first.run(address, ModuleIdentity::DeviceObject, ModuleIdentity::IdentificationProperty, 1, 1);
        if (!equals(services::PropertyValueRead_Out(first).getData(), ModuleIdentity::IdentificationValue))
            return true;

        services::PropertyValueRead second(*this);
        second.run(address, ModuleIdentity::DeviceObject, ModuleIdentity::IdentificationProperty, 1, 2);
        const services::ServiceBytes element = services::PropertyValueRead_Out(second).getData();
        _deviceTypeState = Identified;
        if (element.size() >= ModuleIdentity::DeviceTypeOffset + 2)
            _deviceType = static_cast<std::uint16_t>((element[ModuleIdentity::DeviceTypeOffset] << 8) |
                                                     element[ModuleIdentity::DeviceTypeOffset + 1]);
        if (element.size() > ModuleIdentity::ExtensionOffset)
            _deviceTypeExtension = element[ModuleIdentity::ExtensionOffset];
        return true;
    }
    catch (const std::exception& failure)
    {
        // A module that cannot be reached is no module that refused: the failure ends the
        // identification. A module that took the request (the identification is connected, so
        // its transport layer acknowledged it) and only left the answer out may be one without
        // the property, so the memory decides, as after any other failure of either read.
        if (isNoAnswer(failure) && typeid(failure) != typeid(services::ResponseTimeoutException))
            throw;
        return false;
    }
    catch (...)
    {
        return false;
    }
}

void ReadDeviceId::readMemorySignature(std::uint16_t address)
{
    try
    {
        services::MemoryRead read(*this);
        read.run(address, ModuleIdentity::SignatureAddress,
                 static_cast<Poco::UInt8>(ModuleIdentity::MemorySignature.size()));
        if (!equals(services::MemoryRead_Out(read).getData(), ModuleIdentity::MemorySignature))
            return;
        _deviceTypeState = Identified;
        _deviceType = ModuleIdentity::LegacyModuleType;
        _deviceTypeExtension = 0;
    }
    catch (const std::exception& failure)
    {
        // Without an answer nothing is known of the device; whatever else failed, it stays not
        // identified.
        if (isNoAnswer(failure))
            throw;
    }
    catch (...)
    {
    }
}

} // namespace tarvo::moduleconfig::procedures
