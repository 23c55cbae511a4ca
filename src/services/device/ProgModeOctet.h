#pragma once

#include <Poco/Types.h>

#include <string>

namespace Poco {
class Logger;
}

namespace tarvo::services {

class DeviceService;

/// Where and how the programming-mode services read and write a device's programming-mode
/// octet (bit 0 the mode), each step through an inner service made from the running one: the
/// octet of property 54 of object index 0, or the memory octet at 0x0060, whose bit 7 is the
/// parity of bits 0 to 6 (an even number of 1 bits in all).
class ProgModeOctet
{
public:
    /// The values of "input.RealisationType".
    enum Realisation : Poco::UInt32
    {
        /// The property first; when reading it fails, the memory.
        FirstSucceeding = 0,
        Property = 1,
        Memory = 2,
        /// Chosen from the device's mask version (device descriptor type 0).
        ByMaskVersion = 3
    };

    static constexpr Poco::UInt8 ObjectIndex = 0;
    static constexpr Poco::UInt8 PropertyId = 54;
    static constexpr Poco::UInt32 MemoryAddress = 0x0060;
    /// The mask version of a protected device.
    static constexpr unsigned int ProtectedMask = 0xFFFF;

    ProgModeOctet() = delete;

    /// 0 to 3; InvalidInputParameterException (8197) with `key` otherwise.
    static void requireRealisation(Poco::UInt32 realisation, const std::string& key);

    /// The realisation that the device's mask version tells (0, 1 or 2); with
    /// `refuseProtected`, a protected device (mask 0xFFFF) fails with
    /// NegativeResponseDeviceProtectedException (8224).
    static Poco::UInt32 realisationOfMask(DeviceService& service, bool refuseProtected);

    /// The property's one octet; another size is a DeviceErrorException (8198, "Expected data
    /// size is 1 (PDT_BITSET8)").
    static Poco::UInt8 readProperty(DeviceService& service);
    /// The memory octet; an answer without octets is the same DeviceErrorException.
    static Poco::UInt8 readMemory(DeviceService& service);
    /// The property, and when reading it fails (a Poco::Exception, cancellation excepted) the
    /// memory, the failure logged at information priority on `logger`; `used` is the
    /// realisation that gave the octet.
    static Poco::UInt8 readFirstSucceeding(DeviceService& service, Poco::Logger& logger, Poco::UInt32& used);
    /// Reads by the realisation: property, memory, or first succeeding for any other value.
    static Poco::UInt8 read(DeviceService& service, Poco::Logger& logger, Poco::UInt32& realisation);

    /// Writes the octet to the property; the device's answer must repeat it.
    static void writeProperty(DeviceService& service, Poco::UInt8 octet);
    /// Writes bits 0 to 6 of the octet with their parity in bit 7 to the memory, read back and
    /// compared.
    static void writeMemory(DeviceService& service, Poco::UInt8 octet);
    /// Bits 0 to 6 of the octet, bit 7 set when an odd number of them are 1.
    static Poco::UInt8 withParity(Poco::UInt8 octet);
};

} // namespace tarvo::services
