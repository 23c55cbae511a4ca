/*
 * Checks the three renderings of a KNX QR text (module array, SVG and character art) against each
 * other and, where a reader is available, by reading them back. The array is the reference: its
 * finder and alignment patterns are tested on their own, then the SVG path and the art are parsed
 * and compared with it module by module. Such comparisons hold only if both calls get the same
 * text and the same mask argument, since another mask changes the modules. The remaining tests
 * cover which text lengths and masks are accepted. Sample texts are shared, so each rendering is
 * tried on the known vector and on drawn values.
 */
#include "knxqr/QREncoder.h"

#include "KnxQRTestSupport.h"
#include "knxqr/KnxQRString.h"
#include "knxqr/KnxQrException.h"
#include "support/QrCodeReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace tarvo::knxqr;
using namespace tarvo::knxqr::test;

namespace {

constexpr int Size = QREncoder::SymbolSize;
// One light module on each side of the symbol; this gives the 27 of the SVG's viewBox and the 27
// rows of the art.
constexpr int View = Size + 2;
// Held as char because it is compared with the contents of std::string.
constexpr char Block = static_cast<char>(QREncoder::FullBlock);

/// What the SVG path draws: the unit squares' top-left corners. Elements are separated by
/// one blank each; an element of another form is reported as the square (-1, -1).
std::set<std::pair<int, int>> squaresOf(const std::string& path)
{
    // A set makes the comparison with the dark modules independent of the order in which the path
    // draws them.
    std::set<std::pair<int, int>> squares;
    std::istringstream elements(path);
    std::string element;
    // Two blanks in a row yield an empty element and so (-1, -1), but a blank at the very end
    // yields no element, which is why SvgMarkUp checks the last character itself.
    while (std::getline(elements, element, ' '))
    {
        int x = -1;
        int y = -1;
        // sscanf counts only the two numbers and would accept a wrong or missing tail after them,
        // so the element is rebuilt from the numbers and compared whole.
        const bool read = std::sscanf(element.c_str(), "M%d,%dh1v1h-1z", &x, &y) == 2 &&
                          element == "M" + std::to_string(x) + "," + std::to_string(y) + "h1v1h-1z";
        squares.emplace(read ? x : -1, read ? y : -1);
    }
    return squares;
}

/// The dark modules of the array, shifted by the one-module border.
std::set<std::pair<int, int>> darkModulesOf(const QREncoder::ModuleArray& modules)
{
    std::set<std::pair<int, int>> dark;
    // The first index is the column and the second the row; module (0, 0) becomes square (1, 1)
    // and (24, 24) becomes (25, 25).
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            if (modules[x][y])
                dark.emplace(x + 1, y + 1);
    return dark;
}

// Splits at line feeds and keeps empty lines; text after the last line feed is dropped. "a\n\n"
// gives "a" and "".
std::vector<std::string> linesOf(const std::string& art)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = art.find('\n'); end != std::string::npos; end = art.find('\n', start))
    {
        lines.push_back(art.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

/// The QR texts of a few serial numbers and FDSKs beside the known vector.
std::vector<std::string> sampleTexts()
{
    std::vector<std::string> texts{KnownQRString};
    // The fixed seed repeats the same drawn texts on each run, so a failure can be reproduced.
    std::mt19937 random(52);
    for (int i = 0; i < 3; ++i)
    {
        const KnxQRString::Contents contents = randomContents(random);
        texts.push_back(KnxQRString::fromSerialFDSKtoQRString(contents.serialNumber, contents.fdsk));
    }
    return texts;
}

/// A 41-character human form with four separators: 37 characters remain, digits among them.
const std::string FourSeparators = "AD5BEN-CWPAAA-CAQDAQ-CQMBYI0189AWD-ANBYH6";

} // namespace

TEST(QREncoderTest, ModuleArrayIsAVersionTwoSymbol)
{
    const QREncoder::ModuleArray modules = QREncoder::encodeBoolArray(KnownQRString, QREncoder::AutomaticMask);
    // Finder patterns in three corners: dark outer ring, light ring, dark centre; light separators.
    const struct
    {
        int x;
        int y;
    } finders[] = {{0, 0}, {Size - 7, 0}, {0, Size - 7}};
    for (const auto& f : finders)
    {
        // Walks the four edges of the 7 by 7 pattern at once: top, left, right and bottom.
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_TRUE(modules[f.x + i][f.y]) << f.x << "," << f.y;
            EXPECT_TRUE(modules[f.x][f.y + i]) << f.x << "," << f.y;
            EXPECT_TRUE(modules[f.x + 6][f.y + i]) << f.x << "," << f.y;
            EXPECT_TRUE(modules[f.x + i][f.y + 6]) << f.x << "," << f.y;
        }
        // One corner of the light ring and the centre stand for the inside of the pattern.
        EXPECT_FALSE(modules[f.x + 1][f.y + 1]);
        EXPECT_TRUE(modules[f.x + 3][f.y + 3]);
    }
    // The corner where the two separators of the top left finder meet.
    EXPECT_FALSE(modules[7][7]);
    // Version 2 has one alignment pattern, centred on (18, 18).
    EXPECT_TRUE(modules[18][18]);
    // Going left from the centre, the alignment pattern is dark, light, dark.
    EXPECT_FALSE(modules[17][18]);
    EXPECT_TRUE(modules[16][18]);
}

TEST(QREncoderTest, SvgMarkUp)
{
    for (const std::string& text : sampleTexts())
    {
        SCOPED_TRACE(text);
        const std::string svg = QREncoder::encodeSVGString(text, QREncoder::AutomaticMask);
        const std::string head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 27 27\" stroke=\"none\">\n"
            "\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n"
            "\t<path d=\"";
        const std::string tail = "\" fill=\"#000000\"/>\n</svg>\n";
        ASSERT_EQ(svg.compare(0, head.size(), head), 0) << svg.substr(0, head.size());
        // Without this length the subtraction that cuts out the path below could wrap around.
        ASSERT_GE(svg.size(), head.size() + tail.size());
        EXPECT_EQ(svg.substr(svg.size() - tail.size()), tail);
        EXPECT_EQ(head.size() + tail.size(), 314u);
        // The bound is a symbol with all 625 modules dark and two-digit coordinates throughout:
        // 625 elements of 14 characters, 624 blanks and the 314 of the frame make 9688.
        EXPECT_LE(svg.size(), 9688u);

        const std::string path = svg.substr(head.size(), svg.size() - head.size() - tail.size());
        // The top left finder corner is dark in any symbol, so the path must start with its
        // square, shifted by the border.
        EXPECT_EQ(path.rfind("M1,1h1v1h-1z", 0), 0u) << path.substr(0, 20);
        // Every later element begins with one blank.
        EXPECT_EQ(path.find("  "), std::string::npos);
        EXPECT_NE(path.back(), ' ');
        EXPECT_EQ(squaresOf(path), darkModulesOf(QREncoder::encodeBoolArray(text, QREncoder::AutomaticMask)));
    }
}

TEST(QREncoderTest, AsciiArt)
{
    for (const std::string& text : sampleTexts())
    {
        SCOPED_TRACE(text);
        const std::string art = QREncoder::encodeAsciiString(text, QREncoder::FullBlock, false, -1);
        const std::string inverted = QREncoder::encodeAsciiString(text, '#', true, -1);
        // 27 rows of 54 characters and a line feed make 1485; the blank line at the end adds one.
        EXPECT_EQ(art.size(), 1486u);
        EXPECT_EQ(inverted.size(), 1486u);
        ASSERT_EQ(art.substr(art.size() - 2), "\n\n");

        const std::vector<std::string> lines = linesOf(art);
        const std::vector<std::string> invertedLines = linesOf(inverted);
        // 27 rows and the closing blank line. This must hold before the rows are indexed below.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(View + 1));
        ASSERT_EQ(invertedLines.size(), lines.size());
        EXPECT_EQ(lines.back(), "");
        EXPECT_EQ(lines.front(), std::string(2 * View, ' '));
        EXPECT_EQ(lines[View - 1], std::string(2 * View, ' '));
        EXPECT_EQ(invertedLines.front(), std::string(2 * View, '#'));
        EXPECT_EQ(invertedLines[View - 1], std::string(2 * View, '#'));

        const QREncoder::ModuleArray modules = QREncoder::encodeBoolArray(text, -1);
        for (int row = 0; row < View; ++row)
        {
            // A shorter row would make substr throw in the column loop, so the width is asserted
            // first.
            ASSERT_EQ(lines[row].size(), static_cast<std::size_t>(2 * View)) << row;
            ASSERT_EQ(invertedLines[row].size(), lines[row].size()) << row;
            for (int column = 0; column < View; ++column)
            {
                const int x = column - 1;
                const int y = row - 1;
                // The range checks come first so that the border, where x or y is -1 or 25, never
                // indexes the array; it counts as light.
                const bool dark = x >= 0 && y >= 0 && x < Size && y < Size && modules[x][y];
                // Each module is two characters wide, so column 3 is read at offsets 6 and 7.
                EXPECT_EQ(lines[row].substr(2 * column, 2), std::string(2, dark ? Block : ' ')) << x << "," << y;
                EXPECT_EQ(invertedLines[row].substr(2 * column, 2), std::string(2, dark ? ' ' : '#')) << x << "," << y;
            }
        }
    }
}

TEST(QREncoderTest, WhatFitsTheSymbol)
{
    // What the module configuration renders: the human form less its separators.
    const std::string remainder = KnxQRString::QRHumanStringtoQRString(FourSeparators, KnxQRString::Separator);
    ASSERT_EQ(remainder.size(), 37u);
    EXPECT_EQ(QREncoder::encodeAsciiString(remainder, QREncoder::FullBlock, false, -1).size(), 1486u);
    EXPECT_EQ(QREncoder::encodeSVGString(remainder, -1).rfind("<?xml", 0), 0u);

    // No separator: 41 characters do not fit; the QR library's length error passes unchanged.
    const std::string noSeparator = KnxQRString::QRHumanStringtoQRString(std::string(41, 'A'), '-');
    // The unary plus turns each lambda into a plain function pointer; the list needs elements of
    // one type.
    for (const auto& render : {+[](const std::string& t) { QREncoder::encodeSVGString(t, -1); },
                               +[](const std::string& t) { QREncoder::encodeAsciiString(t, QREncoder::FullBlock, false, -1); },
                               +[](const std::string& t) { QREncoder::encodeBoolArray(t, -1); }})
    {
        try
        {
            render(noSeparator);
            ADD_FAILURE() << "41 characters rendered";
        }
        catch (const Poco::Exception& e)
        {
            ADD_FAILURE() << "a library exception: " << e.displayText();
        }
        catch (const std::length_error&)
        {
        }
    }
    // A mask outside -1 to 7 is the QR library's to refuse.
    EXPECT_THROW(QREncoder::encodeBoolArray(KnownQRString, 8), std::exception);
    // A wrong length is refused before anything is rendered.
    EXPECT_THROW(KnxQRString::QRHumanStringtoQRString(KnownHumanString.substr(0, 40), '-'), InvalidQRHumanException);
}

TEST(QREncoderTest, EveryMaskGivesAnotherReadableSymbol)
{
    TARVO_SKIP_WITHOUT_QR_READER();
    // Identical SVG texts collapse here, so nine calls with masks -1 to 7 leave eight entries only
    // if the fixed masks all differ and the automatic one repeats one of them.
    std::set<std::string> renderings;
    for (int mask = -1; mask <= 7; ++mask)
    {
        const std::string svg = QREncoder::encodeSVGString(KnownQRString, mask);
        renderings.insert(svg);
        EXPECT_EQ(tarvo::test::QrCodeReader::readSvg(svg), KnownQRString) << "mask " << mask;
    }
    EXPECT_EQ(renderings.size(), 8u); // the automatic choice is one of the eight
}

TEST(QREncoderTest, AnIndependentReaderReadsEveryRendering)
{
    TARVO_SKIP_WITHOUT_QR_READER();
    std::vector<std::string> texts = sampleTexts();
    // At 37 characters this is longer than the 36 of the known vector, so reading back is also
    // tried near the limit.
    texts.push_back(KnxQRString::QRHumanStringtoQRString(FourSeparators, '-'));
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        using tarvo::test::QrCodeReader;
        EXPECT_EQ(QrCodeReader::readSvg(QREncoder::encodeSVGString(text, -1)), text);
        EXPECT_EQ(QrCodeReader::readAsciiArt(QREncoder::encodeAsciiString(text, QREncoder::FullBlock, false, -1), Block),
                  text);
        // Inverted, the blanks are the dark modules.
        EXPECT_EQ(QrCodeReader::readAsciiArt(QREncoder::encodeAsciiString(text, '#', true, -1), ' '), text);
    }
}
