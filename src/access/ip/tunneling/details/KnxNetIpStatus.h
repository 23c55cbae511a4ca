#pragma once

#include <cstdint>

namespace tarvo::access {

/// The KNXnet/IP statuses the connections act on.
struct KnxNetIpStatus
{
    static constexpr std::uint8_t NoError = 0x00;
    static constexpr std::uint8_t ConnectionIdError = 0x21;
    /// The server has lost its connection to the bus; the channel stands.
    static constexpr std::uint8_t KnxConnectionError = 0x27;
};

/// Passes the KNXnet/IP statuses that count as success, 0x00 (E_NO_ERROR) and 0x27
/// (E_KNX_CONNECTION); throws the access exception of any other status.
void validateStatusCode(std::uint8_t status);

} // namespace tarvo::access
