#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::fuzz {

/// A fuzz input as the readers take it: the octets as a vector, or as text.
inline std::vector<std::uint8_t> octets(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + size);
}

inline std::string text(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

/// Runs each reader over the same input, in order: one type list, one call per type.
template <class... Readers>
struct EachReader
{
    template <class Call>
    static void run(Call&& call)
    {
        (call.template operator()<Readers>(), ...);
    }
};

} // namespace tarvo::fuzz
