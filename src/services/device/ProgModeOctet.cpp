/*
 * Reads and writes one octet of a device, either as a property element or as a memory cell, and
 * chooses between the two. The functions are static and keep no state: the reads and writes each
 * build an inner service from the caller's DeviceService, run it against that service's individual
 * address and take any result from its output view. A caller holding ByMaskVersion has to turn it
 * into another value with realisationOfMask before it calls read.
 */
#include "services/device/ProgModeOctet.h"

#include "knx/MaskVersion.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicesException.h"
#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/PropertyValueWrite.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <bitset>

namespace tarvo::services {

namespace {

constexpr const char* kOctetKind = "PDT_BITSET8";

} // namespace

void ProgModeOctet::requireRealisation(Poco::UInt32 realisation, const std::string& key)
{
    DeviceServiceShape::requireInput(realisation <= ByMaskVersion, key);
}

Poco::UInt32 ProgModeOctet::realisationOfMask(DeviceService& service, bool refuseProtected)
{
    DeviceDescriptorType0Read read(service);
    read.run(service.getIndividualAddress());
    const unsigned int mask = DeviceDescriptorType0Read_Out(read).getMaskVersion();
    // This test comes before the mapping, so a refused mask 0xFFFF does not reach it; without
    // `refuseProtected` that mask is mapped like any other.
    if (refuseProtected && mask == ProtectedMask)
        throw NegativeResponseDeviceProtectedException();
    return static_cast<Poco::UInt32>(knx::MaskVersion::getProgModeRealisationType(mask));
}

Poco::UInt8 ProgModeOctet::readProperty(DeviceService& service)
{
    PropertyValueRead read(service);
    // One element from index 1, because element 0 holds the current number of elements.
    read.run(service.getIndividualAddress(), ObjectIndex, PropertyId, 1, 1);
    return DeviceServiceShape::requireOneOctet(PropertyValueRead_Out(read).getData(), kOctetKind);
}

Poco::UInt8 ProgModeOctet::readMemory(DeviceService& service)
{
    MemoryRead read(service);
    read.run(service.getIndividualAddress(), MemoryAddress, 1);
    const ServiceBytes data = MemoryRead_Out(read).getData();
    // The read takes an answer with fewer octets than asked; without one there is no octet.
    if (data.empty())
        throw DeviceErrorException(fmt::format("Expected data size is 1 ({})", kOctetKind));
    return data.front();
}

Poco::UInt8 ProgModeOctet::readFirstSucceeding(DeviceService& service, Poco::Logger& logger, Poco::UInt32& used)
{
    try
    {
        const Poco::UInt8 octet = readProperty(service);
        // Set only once the read has returned, so a read that throws leaves the caller's value as
        // it was.
        used = Property;
        return octet;
    }
    catch (const OperationCancelledException&)
    {
        // A cancelled run ends here: the memory is not tried.
        throw;
    }
    catch (const Poco::Exception& e)
    {
        if (logger.information())
            logger.information(fmt::format(
                "Service ReadProgMode propertyBased failed, now try it MemoryMapped. (Error: {})", e.displayText()));
    }
    const Poco::UInt8 octet = readMemory(service);
    used = Memory;
    return octet;
}

Poco::UInt8 ProgModeOctet::read(DeviceService& service, Poco::Logger& logger, Poco::UInt32& realisation)
{
    switch (realisation)
    {
    case Property:
        return readProperty(service);
    case Memory:
        return readMemory(service);
    default:
        // `realisation` is also the out parameter here: it enters as 0 and leaves as 1 or 2.
        return readFirstSucceeding(service, logger, realisation);
    }
}

void ProgModeOctet::writeProperty(DeviceService& service, Poco::UInt8 octet)
{
    PropertyValueWrite write(service);
    write.run(service.getIndividualAddress(), ObjectIndex, PropertyId, 1, 1, octet, true);
}

void ProgModeOctet::writeMemory(DeviceService& service, Poco::UInt8 octet)
{
    MemoryWrite write(service);
    write.run(service.getIndividualAddress(), MemoryAddress, ServiceBytes{withParity(octet)}, false, true);
}

Poco::UInt8 ProgModeOctet::withParity(Poco::UInt8 octet)
{
    // Bit 7 of the input is dropped first, so an octet that already has its parity keeps it: 0x01
    // has one 1 bit and becomes 0x81, 0x81 gives 0x81 again, and 0x03 with two 1 bits stays 0x03.
    const auto bits = static_cast<Poco::UInt8>(octet & 0x7F);
    return static_cast<Poco::UInt8>(std::bitset<7>(bits).count() % 2 == 1 ? bits | 0x80 : bits);
}

} // namespace tarvo::services
