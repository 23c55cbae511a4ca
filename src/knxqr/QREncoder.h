#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvo::knxqr {

/// Renders a KNX QR text as a QR code symbol: version 2 (25 by 25 modules) at error-correction
/// level M, the segment mode chosen from the text, the level never boosted.
///
/// A text that does not fit such a symbol (more than 38 characters of the alphanumeric set)
/// makes the QR library throw its data-too-long error, a std::length_error; a mask outside
/// -1 to 7 is refused by the QR library too. Both pass unchanged.
///
/// The SVG and ASCII renderings add a border of one light module on every side, so they show
/// 27 by 27 modules.
class QREncoder
{
public:
    QREncoder() = delete;

    /// Modules per side of the symbol.
    static constexpr int SymbolSize = 25;
    /// The mask that lets the QR library choose the mask pattern.
    static constexpr int AutomaticMask = -1;
    /// The dark character of the ASCII art that the module configuration renders.
    static constexpr std::uint8_t FullBlock = 0xDB;

    /// Dark (true) or light modules, indexed first by the column x, then by the row y.
    using ModuleArray = std::array<std::array<bool, SymbolSize>, SymbolSize>;

    static ModuleArray encodeBoolArray(const std::string& text, int mask);

    /// SVG 1.1 mark-up: a white rectangle over the 27 by 27 view and one black path with a unit
    /// square per dark module.
    static std::string encodeSVGString(const std::string& text, int mask);

    /// Two characters per module, a line feed after each of the 27 lines and one more at the
    /// end: 1,486 characters. Dark modules are the character and light ones blanks; inverted
    /// swaps the two.
    static std::string encodeAsciiString(const std::string& text, std::uint8_t character, bool inverted, int mask);
};

} // namespace tarvo::knxqr
