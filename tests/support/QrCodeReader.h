#pragma once

#include <chrono>
#include <string>

namespace tarvo::test {

/// An independent QR code reader for the codes the library renders: zbarimg decodes the
/// image, rsvg-convert first turns SVG mark-up into a PNG, and ASCII art becomes a PGM with
/// one module per character pair. The tools run without a shell, on files of a temporary
/// directory of their own.
class QrCodeReader
{
public:
    /// True when zbarimg, rsvg-convert and timeout can run here; otherwise `why` says what is missing.
    static bool available(std::string* why = nullptr);

    /// The text zbarimg reads from the SVG mark-up.
    static std::string readSvg(const std::string& svg, std::chrono::seconds limit = std::chrono::seconds(30));

    /// The text zbarimg reads from ASCII art: each line a row of modules, two equal characters
    /// per module, `dark` for a dark module and any other character for a light one; empty
    /// lines are skipped. Throws std::runtime_error for art of another shape.
    static std::string readAsciiArt(const std::string& art, char dark,
                                    std::chrono::seconds limit = std::chrono::seconds(30));
};

} // namespace tarvo::test

/// Skips the current test, with the reason, where the QR code reader cannot run.
#define TARVO_SKIP_WITHOUT_QR_READER()                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        std::string tarvoQrReaderWhy;                                                                                  \
        if (!::tarvo::test::QrCodeReader::available(&tarvoQrReaderWhy))                                                \
            GTEST_SKIP() << "QR code reader not available: " << tarvoQrReaderWhy;                                      \
    } while (false)
