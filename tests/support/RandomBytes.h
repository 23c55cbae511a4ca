#pragma once

#include <cstdint>
#include <random>

namespace tarvo::test {

/// Fills a byte container (vector or array) from the generator; a fixed seed repeats the bytes.
template <typename Container>
void fillRandom(Container& bytes, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
}

} // namespace tarvo::test
