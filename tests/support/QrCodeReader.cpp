/*
 * Decodes QR codes with external tools, so that a rendered code is checked by a reader other than
 * the library itself. SVG goes through rsvg-convert into a PNG, ASCII art is checked and written
 * as a grey PGM, and both end in the same zbarimg call. Each step goes through runProgram, so the
 * time limit applies to each tool run and not to their sum. Tool failures and malformed art
 * surface as std::runtime_error.
 */
#include "support/QrCodeReader.h"

#include "support/ProgramRun.h"
#include "support/TempDirectory.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tarvo::test {

namespace {

/// Pixels per module side of the images handed to zbarimg.
constexpr int ModulePixels = 8;
/// The PNG rendering of the 27-module SVG view.
constexpr const char* PngSide = "216";

/// zbarimg's text less its final newline; throws when it reads no code.
std::string zbarimg(const std::string& image, std::chrono::seconds limit)
{
    // stderr may carry D-Bus noise; only stdout is the code's text.
    const ProgramOutcome outcome = runProgram("zbarimg", {"--raw", "-q", image}, limit);
    // A run that timeout ended at the limit (status 124) lands here too.
    if (outcome.status != 0)
        throw std::runtime_error("zbarimg read no code (status " + std::to_string(outcome.status) +
                                 "): " + outcome.errors);
    std::string text = outcome.output;
    // One newline goes and no more: a code whose own text ends in a newline keeps it.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A line of spaces is not empty and stays, since it can be a row of light modules.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            result.push_back(line);
    return result;
}

} // namespace

bool QrCodeReader::available(std::string* why)
{
    const struct
    {
        const char* program;
        const char* package;
    } tools[] = {{"timeout", "coreutils"}, {"zbarimg", "zbar-tools"}, {"rsvg-convert", "librsvg2-bin"}};
    // The loop stops at the first tool that fails, so why names one tool. timeout comes first
    // because runProgram needs it to try the others.
    for (const auto& tool : tools)
    {
        if (findProgram(tool.program).empty() ||
            runProgram(tool.program, {"--version"}, std::chrono::seconds(10)).status != 0)
        {
            if (why)
                *why = std::string(tool.program) + " cannot run; package " + tool.package +
                       " (scripts/install-deps.sh installs it)";
            return false;
        }
    }
    return true;
}

std::string QrCodeReader::readSvg(const std::string& svg, std::chrono::seconds limit)
{
    TempDirectory dir;
    const std::string source = dir.path() + "code.svg";
    const std::string image = dir.path() + "code.png";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // rsvg-convert opens it.
    std::ofstream(source, std::ios::binary) << svg;
    const ProgramOutcome converted =
        runProgram("rsvg-convert", {"-w", PngSide, "-h", PngSide, "-b", "white", "-o", image, source}, limit);
    if (converted.status != 0)
        throw std::runtime_error("rsvg-convert failed (status " + std::to_string(converted.status) +
                                 "): " + converted.errors);
    return zbarimg(image, limit);
}

std::string QrCodeReader::readAsciiArt(const std::string& art, char dark, std::chrono::seconds limit)
{
    const std::vector<std::string> rows = lines(art);
    if (rows.empty())
        throw std::runtime_error("ASCII art without lines");
    const std::size_t width = rows.front().size();
    for (const auto& row : rows)
    {
        // Even width is settled before the pair check below, which reads row[i + 1].
        if (row.size() != width || width % 2 != 0)
            throw std::runtime_error("ASCII art lines of different or odd length");
        for (std::size_t i = 0; i < row.size(); i += 2)
            if (row[i] != row[i + 1])
                throw std::runtime_error("ASCII art module of two different characters");
    }

    const std::size_t columns = width / 2;
    // A row of 54 characters gives 27 columns and 27 * 8 = 216 pixels.
    const std::size_t pixelsWide = columns * ModulePixels;
    const std::size_t pixelsHigh = rows.size() * ModulePixels;
    TempDirectory dir;
    const std::string image = dir.path() + "code.pgm";
    {
        // The block closes the stream, and so flushes the image, before zbarimg reads it.
        std::ofstream out(image, std::ios::binary);
        out << "P5\n" << pixelsWide << ' ' << pixelsHigh << "\n255\n";
        for (const auto& row : rows)
        {
            std::string pixels;
            // Both characters of a pair are equal by now, so the first decides: 0 is black, 0xFF
            // the white of the header's maximum 255.
            for (std::size_t module = 0; module < columns; ++module)
                pixels.append(ModulePixels, row[2 * module] == dark ? '\0' : '\xFF');
            for (int repeat = 0; repeat < ModulePixels; ++repeat)
                out << pixels;
        }
    }
    return zbarimg(image, limit);
}

} // namespace tarvo::test
