/*
 * Converts between bytes and Base32 text in groups of 40 bits, which are 5 bytes or 8 characters.
 * Both directions gather a group in one integer and cut it up again from the top, and both treat a
 * short last group as if zero bits filled it. The two lookup tables come from the same alphabet,
 * so they stay inverse to each other. Inputs and rejected results are wiped by scope guards, also
 * when an exception leaves the function.
 */
#include "algorithm/Base32.h"

#include "algorithm/AlgorithmException.h"
#include "utility/Lasting.h"
#include "utility/ScopedWipe.h"

#include <algorithm>
#include <cstring>

namespace tarvo::algorithm {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::uint8_t Padding = '=';
constexpr std::size_t GroupBytes = 5;
constexpr std::size_t GroupCharacters = 8;
constexpr unsigned int BitsPerCharacter = 5;

/// How many "=" end a text whose last group lacks padBytes bytes (1 to 4): 1, 3, 4 or 6.
constexpr std::size_t paddingCharacters(std::size_t padBytes)
{
    // The integer division rounds down: 4 missing bytes give 32 / 5 = 6 characters, and 2 give 16
    // / 5 = 3.
    return padBytes * GroupCharacters / GroupBytes;
}

/// The inverse of paddingCharacters: the bytes that a run of "=" stands for, 0 for a run
/// that no encoding ends in.
std::size_t paddingBytes(std::size_t characters)
{
    // Runs of 2, 5, 7 or more match no entry and so give 0.
    for (std::size_t padBytes = 1; padBytes < GroupBytes; ++padBytes)
        if (paddingCharacters(padBytes) == characters)
            return padBytes;
    return 0;
}

std::map<std::uint8_t, std::uint8_t> makeReverseLookUp()
{
    std::map<std::uint8_t, std::uint8_t> reverse;
    // strlen leaves out the terminating null, which would otherwise become a valid character.
    for (std::size_t value = 0; value < std::strlen(Alphabet); ++value)
        reverse.emplace(static_cast<std::uint8_t>(Alphabet[value]), static_cast<std::uint8_t>(value));
    return reverse;
}

} // namespace

const std::vector<std::uint8_t>& Base32::lookUp_ =
    utility::lastingValue(std::vector<std::uint8_t>(Alphabet, Alphabet + std::strlen(Alphabet)));
const std::map<std::uint8_t, std::uint8_t>& Base32::reverseLookUp_ = utility::lastingValue(makeReverseLookUp());

std::vector<std::uint8_t> Base32::encode(std::vector<std::uint8_t> data)
{
    utility::ScopedWipe wipeData(data);
    // Rounds up to whole groups: 7 bytes give 11 / 5 = 2 groups, of which 10 - 7 = 3 bytes are
    // missing.
    const std::size_t groups = (data.size() + GroupBytes - 1) / GroupBytes;
    const std::size_t padBytes = groups * GroupBytes - data.size();

    std::vector<std::uint8_t> text;
    text.reserve(groups * GroupCharacters);
    for (std::size_t group = 0; group < groups; ++group)
    {
        std::uint64_t bits = 0;
        for (std::size_t i = group * GroupBytes; i < (group + 1) * GroupBytes; ++i)
            bits = (bits << 8) | (i < data.size() ? data[i] : 0);
        for (std::size_t c = GroupCharacters; c-- > 0;)
            text.push_back(lookUp_[(bits >> (c * BitsPerCharacter)) & 0x1F]);
    }
    // Replaces the characters that came from the missing bytes alone. The single byte 0x66 first
    // gives "MYAAAAAA", and with 4 bytes missing the last 6 become "=", which leaves "MY======".
    if (padBytes != 0)
        std::fill(text.end() - static_cast<std::ptrdiff_t>(paddingCharacters(padBytes)), text.end(), Padding);
    return text;
}

std::vector<std::uint8_t> Base32::decode(std::vector<std::uint8_t> text)
{
    utility::ScopedWipe wipeText(text);
    if (text.size() % GroupCharacters != 0)
        throw InvalidBase32CharacterException();

    // Padding is the run of "=" at the end; it lies inside the last group. Any other "="
    // is refused below as a character outside the alphabet.
    const auto lastCharacter = std::find_if(text.rbegin(), text.rend(), [](std::uint8_t c) { return c != Padding; });
    const std::size_t padding = static_cast<std::size_t>(lastCharacter - text.rbegin());
    const std::size_t dropBytes = padding == 0 ? 0 : paddingBytes(padding);
    // A text of "=" alone is refused here too, since its run is at least 8 long.
    if (padding != 0 && dropBytes == 0)
        throw InvalidBase32CharacterException();
    const std::size_t characters = text.size() - padding;

    std::vector<std::uint8_t> data;
    utility::ScopedWipe wipeOnFailure(data);
    // With the full size reserved the vector never reallocates, so no partly decoded copy is left
    // in freed memory where the guard cannot reach it.
    data.reserve(text.size() / GroupCharacters * GroupBytes);
    for (std::size_t group = 0; group < text.size(); group += GroupCharacters)
    {
        std::uint64_t bits = 0;
        for (std::size_t i = group; i < group + GroupCharacters; ++i)
        {
            std::uint8_t value = 0;
            // Padding positions add five zero bits, which keeps the group at 40 bits.
            if (i < characters)
            {
                const auto entry = reverseLookUp_.find(text[i]);
                if (entry == reverseLookUp_.end())
                    throw InvalidBase32CharacterException();
                value = entry->second;
            }
            bits = (bits << BitsPerCharacter) | value;
        }
        // The shifts run from 32 down to 0, and the cast keeps the lowest 8 bits of each.
        for (std::size_t b = GroupBytes; b-- > 0;)
            data.push_back(static_cast<std::uint8_t>(bits >> (b * 8)));
    }
    if (dropBytes != 0)
    {
        // Wiped before the resize, because shrinking a vector leaves the old bytes in its storage,
        // beyond the size.
        utility::secureWipe(data.data() + data.size() - dropBytes, dropBytes);
        data.resize(data.size() - dropBytes);
    }
    // Hand the bytes over to a vector that the guard does not watch.
    std::vector<std::uint8_t> result;
    result.swap(data);
    return result;
}

} // namespace tarvo::algorithm
