#pragma once

#include <cstddef>

namespace tarvo::utility {

/// Overwrites size bytes at data with zeros. Unlike a plain memset, the compiler may not
/// drop the writes because the memory is released right afterwards; used for every buffer
/// that held key material (FDSK, authorisation keys) before it goes.
void secureWipe(void* data, std::size_t size) noexcept;

/// Wipes the elements of a contiguous container (std::vector, std::array, std::string).
/// Only the elements are wiped, so a container holding a secret must not grow after the
/// secret is in it: reserve its final size first.
template <typename Container>
void secureWipe(Container& bytes) noexcept
{
    if (!bytes.empty())
        secureWipe(bytes.data(), bytes.size() * sizeof(*bytes.data()));
}

/// Wipes a container when the scope ends, also when it ends by an exception.
///
///     std::vector<std::uint8_t> payload;
///     utility::ScopedWipe wipePayload(payload);
template <typename Container>
class ScopedWipe
{
public:
    explicit ScopedWipe(Container& bytes) noexcept
        : _bytes(bytes)
    {
    }

    ~ScopedWipe() { secureWipe(_bytes); }

    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    Container& _bytes;
};

} // namespace tarvo::utility
