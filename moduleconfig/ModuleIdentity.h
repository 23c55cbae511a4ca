#pragma once

#include <array>
#include <cstdint>

namespace tarvo::moduleconfig {

/// The one place of what identifies the maker's bus-access modules: where a module shows its
/// identity (a property of its device object, or a signature in its memory), the device types
/// that are modules, and which of them have no KNX Secure or the OEM production path.
class ModuleIdentity
{
public:
    ModuleIdentity() = delete;

    /// A device type with its extension.
    struct Model
    {
        std::uint16_t type;
        std::uint8_t extension;
    };

    /// The identification property of the device object (object index 0): element 1 is the
    /// identification value, element 2 the manufacturer code, the device type (most
    /// significant octet first) and its extension.
    static constexpr std::uint8_t DeviceObject = 0;
    static constexpr std::uint8_t IdentificationProperty = 0xF0;
    static constexpr std::array<std::uint8_t, 10> IdentificationValue = {'V', 'E', 'X', 'O', 'M', 'O', 'D', 'U', 'L', 'E'};
    /// The octets of element 2 where the device type and its extension lie.
    static constexpr std::size_t DeviceTypeOffset = 2;
    static constexpr std::size_t ExtensionOffset = 4;

    /// Modules of the first series show a signature in memory instead.
    static constexpr std::uint16_t SignatureAddress = 0x3F00;
    static constexpr std::array<std::uint8_t, 6> MemorySignature = {'V', 'X', 'M', 'O', 'D', 'Q'};

    /// The modules: Q-1 (the first series, recognised by the memory signature), Q-2, Q-3.
    static constexpr std::uint16_t ModuleQ1 = 0x0A01;
    static constexpr std::uint16_t ModuleQ2 = 0x0A02;
    static constexpr std::uint16_t ModuleQ3 = 0x0A03;
    static constexpr std::uint16_t LegacyModuleType = ModuleQ1;
    static constexpr std::array<std::uint16_t, 3> AcceptedDeviceTypes = {ModuleQ1, ModuleQ2, ModuleQ3};
    /// Modules without KNX Secure, each with extension 0.
    static constexpr std::array<std::uint16_t, 2> NonSecureModuleTypes = {ModuleQ1, ModuleQ2};
    /// The model with the OEM production path.
    static constexpr Model OemCapableModel = {ModuleQ3, 0x02};

    static bool isAccepted(std::uint16_t deviceType);
    static bool isNonSecure(std::uint16_t deviceType, std::uint8_t extension);
    static bool isOemCapable(std::uint16_t deviceType, std::uint8_t extension);
};

} // namespace tarvo::moduleconfig
