/*
 * Encodes a text into a grid of dark and light modules and renders that grid as SVG or text art.
 * Both renderers call encodeBoolArray first and then walk the modules row by row, adding the
 * border themselves. The grid is indexed column first, so modules[x][y] must keep that order in
 * every loop. No state survives a call.
 */
#include "knxqr/QREncoder.h"

#include <qrcodegen.hpp>

namespace tarvo::knxqr {

namespace {

// A version 2 symbol has 4 * 2 + 17 = 25 modules per side, so this must change together with
// SymbolSize.
constexpr int Version = 2;
/// The light modules drawn around the symbol on every side.
constexpr int Border = 1;
constexpr int ViewSize = QREncoder::SymbolSize + 2 * Border;

constexpr char SvgHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 ";
constexpr char SvgPathStart[] =
    "\" stroke=\"none\">\n"
    "\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n"
    "\t<path d=\"";
constexpr char SvgTail[] =
    "\" fill=\"#000000\"/>\n"
    "</svg>\n";
/// The longest path element: a blank, "M", two two-digit coordinates, "," and the square.
constexpr std::size_t SvgElementLength = 15;

/// True for a dark module; coordinates outside the symbol are light.
bool isDark(const QREncoder::ModuleArray& modules, int x, int y)
{
    // The bounds are tested before the index because encodeAsciiString also asks for -1 and 25.
    return x >= 0 && y >= 0 && x < QREncoder::SymbolSize && y < QREncoder::SymbolSize && modules[x][y];
}

} // namespace

QREncoder::ModuleArray QREncoder::encodeBoolArray(const std::string& text, int mask)
{
    // Base32 text gets the alphanumeric mode; a lowercase letter would force byte mode, which
    // holds only 26 bytes at this version and level.
    const std::vector<qrcodegen::QrSegment> segments = qrcodegen::QrSegment::makeSegments(text.c_str());
    const qrcodegen::QrCode code =
        qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM, Version, Version, mask, false);
    ModuleArray modules{};
    for (int y = 0; y < code.getSize() && y < SymbolSize; ++y)
        for (int x = 0; x < code.getSize() && x < SymbolSize; ++x)
            modules[x][y] = code.getModule(x, y);
    return modules;
}

std::string QREncoder::encodeSVGString(const std::string& text, int mask)
{
    const ModuleArray modules = encodeBoolArray(text, mask);
    std::string svg;
    svg.reserve(sizeof(SvgHead) + sizeof(SvgPathStart) + sizeof(SvgTail) + 8 +
                SymbolSize * SymbolSize * SvgElementLength);
    svg += SvgHead;
    svg += std::to_string(ViewSize) + ' ' + std::to_string(ViewSize);
    svg += SvgPathStart;
    for (int y = 0; y < SymbolSize; ++y)
    {
        for (int x = 0; x < SymbolSize; ++x)
        {
            if (!modules[x][y])
                continue;
            // Module 0,0 is the corner of a finder pattern and thus dark, so the path starts there
            // without a blank.
            if (x != 0 || y != 0)
                svg += ' ';
            svg += 'M' + std::to_string(x + Border) + ',' + std::to_string(y + Border) + "h1v1h-1z";
        }
    }
    svg += SvgTail;
    return svg;
}

std::string QREncoder::encodeAsciiString(const std::string& text, std::uint8_t character, bool inverted, int mask)
{
    const ModuleArray modules = encodeBoolArray(text, mask);
    const char dark = inverted ? ' ' : static_cast<char>(character);
    const char light = inverted ? static_cast<char>(character) : ' ';
    std::string art;
    // 27 lines of 54 characters and a line feed, plus the last feed: 27 * 55 + 1 = 1486.
    art.reserve(ViewSize * (2 * ViewSize + 1) + 1);
    for (int y = -Border; y < SymbolSize + Border; ++y)
    {
        for (int x = -Border; x < SymbolSize + Border; ++x)
            art.append(2, isDark(modules, x, y) ? dark : light);
        art += '\n';
    }
    art += '\n';
    return art;
}

} // namespace tarvo::knxqr
