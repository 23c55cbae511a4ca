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

/// Runs the reader; a failure of one of the documented types ends it, any other goes through
/// (and is a finding).
template <class Run>
void tolerating(Run&& run)
{
    run();
}

template <class Documented, class... More, class Run>
void tolerating(Run&& run)
{
    try
    {
        tolerating<More...>(run);
    }
    catch (const Documented&)
    {
    }
}

} // namespace tarvo::fuzz
