#pragma once

#include "knx/SixByteArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::services {

class Service;

// Byte-string inputs of the services (serial numbers, domain addresses, values, test infos).
// A key that holds no byte string, or one of a length outside the bounds, fails with
// InvalidInputParameterException (8197) whose message is the key.

/// The byte string under the key, of minimum to maximum bytes.
std::vector<std::uint8_t> requireByteString(const Service& service, const std::string& key, std::size_t minimum,
                                            std::size_t maximum);
/// Six zero bytes: the default of the serial-number and domain-address keys.
inline std::vector<std::uint8_t> sixZeroBytes()
{
    return std::vector<std::uint8_t>(knx::SixByteArray::Size, 0);
}

/// The byte string under the key, of exactly six bytes.
knx::SixByteArray requireSixBytes(const Service& service, const std::string& key);

} // namespace tarvo::services
