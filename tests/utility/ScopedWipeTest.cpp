/*
 * Checks that secureWipe overwrites the elements of a container with zeros while keeping its size,
 * and that ScopedWipe does so when its scope ends.
 */
#include "utility/ScopedWipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvo::utility;

TEST(ScopedWipeTest, WipesTheElementsAndKeepsTheSize)
{
    std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    std::array<std::uint8_t, 3> array{5, 6, 7};
    // Has 42 characters, the length that the expected string of zeros below relies on.
    std::string text = "a text longer than the short-string buffer";
    secureWipe(bytes);
    secureWipe(array);
    secureWipe(text);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(array, (std::array<std::uint8_t, 3>{}));
    EXPECT_EQ(text, std::string(42, '\0'));

    std::vector<std::uint8_t> empty;
    secureWipe(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ScopedWipeTest, WipesWhenTheScopeEndsByAnException)
{
    std::vector<std::uint8_t> key(16, 0xA5);
    try
    {
        // Unwinding destroys this guard before the handler runs, while the key, declared outside
        // the try block, can still be inspected.
        ScopedWipe wipeKey(key);
        throw std::runtime_error("failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(key, std::vector<std::uint8_t>(16, 0));
}
