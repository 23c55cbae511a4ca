#pragma once

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/device/MemorySpace.h"

namespace tarvo::services {

/// The memory services' telegrams: A_Memory_Read, A_Memory_Write and A_Memory_Response, with a
/// 16-bit address and the count in the data bits of the APCI.
struct MemoryTelegrams
{
    using Read = knx::Memory_Read_Scaffold<knx::ApplicationRequestTelegram>;
    using Write = knx::Memory_Write_Scaffold<knx::ApplicationRequestTelegram>;
    using Response = knx::Memory_Response_Scaffold<knx::ApplicationResponseTelegram>;
    static constexpr const MemorySpace& Space = MemorySpace::Memory;
    static constexpr bool CountInApci = true;
};

/// The user memory services' telegrams: A_UserMemory_Read, A_UserMemory_Write and
/// A_UserMemory_Response, with a 20-bit address and the count in the low nibble of the octet
/// that carries the address extension.
struct UserMemoryTelegrams
{
    using Read = knx::UserMemory_Read_Scaffold<knx::ApplicationRequestTelegram>;
    using Write = knx::UserMemory_Write_Scaffold<knx::ApplicationRequestTelegram>;
    using Response = knx::UserMemory_Response_Scaffold<knx::ApplicationResponseTelegram>;
    static constexpr const MemorySpace& Space = MemorySpace::User;
    static constexpr bool CountInApci = false;
};

} // namespace tarvo::services
