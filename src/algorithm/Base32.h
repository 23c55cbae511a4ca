#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tarvo::algorithm {

/// Base32 of RFC 4648 with "=" padding: every 5 bytes become 8 characters of the alphabet
/// "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", most significant bit first.
///
/// Both operations take their input by value and wipe it before they return, so a caller
/// that moves a vector holding key material in leaves no copy of it behind.
class Base32
{
public:
    Base32() = delete;

    /// The characters of the bytes, 8 for every 5 bytes begun; a last group of 1, 2, 3 or 4
    /// bytes ends in 6, 4, 3 or 1 "=". No bytes give no characters.
    static std::vector<std::uint8_t> encode(std::vector<std::uint8_t> data);

    /// The bytes of the characters. Decoding is case-sensitive. Throws
    /// InvalidBase32CharacterException when the length is not a multiple of 8, for a character
    /// outside the alphabet, and for "=" anywhere but as 1, 3, 4 or 6 characters of padding
    /// at the end. No characters give no bytes.
    static std::vector<std::uint8_t> decode(std::vector<std::uint8_t> text);

private:
    /// The character of each 5-bit value.
    static const std::vector<std::uint8_t>& lookUp_;
    /// The 5-bit value of each character of the alphabet, and nothing else.
    static const std::map<std::uint8_t, std::uint8_t>& reverseLookUp_;
};

} // namespace tarvo::algorithm
