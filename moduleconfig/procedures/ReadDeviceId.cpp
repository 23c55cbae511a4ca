#include "procedures/ReadDeviceId.h"

#include "ModuleIdentity.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicesException.h"
#include "services/device/MemoryRead.h"
#include "services/device/PropertyValueRead.h"

#include <algorithm>

namespace tarvo::moduleconfig::procedures {

namespace {

constexpr unsigned short ProtectedMask = 0xFFFF;

template <typename Expected>
bool equals(const services::ServiceBytes& data, const Expected& expected)
{
    return data.size() == expected.size() && std::equal(data.begin(), data.end(), expected.begin());
}

} // namespace

const std::string ReadDeviceId::ServiceTypeLabel = "ReadDeviceId";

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
    catch (const services::OperationCancelledException&)
    {
        throw;
    }
    catch (...)
    {
        // Any failure of either read, the library's own or not, leaves it to the memory.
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
    catch (const services::OperationCancelledException&)
    {
        throw;
    }
    catch (...)
    {
        // Whatever failed, the device stays not identified.
    }
}

} // namespace tarvo::moduleconfig::procedures
