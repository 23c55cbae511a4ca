/*
 * Tests the mc_ functions that turn a serial number and an FDSK into the human readable KNX QR
 * text, take such a text apart again, and render it as SVG or as character art. Buffers are filled
 * with a marker value beforehand, so the tests can tell exactly which octets a call wrote and that
 * a refused call wrote none. Both renderers have the same signature, which lets one helper and one
 * set of capacity checks serve them both. The final test decodes the renderings with a separate
 * reader and compares the text.
 */
#include "knxqr/KnxQRTestSupport.h"

#include "ModuleConfig.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/QrCodeReader.h"
#include "support/TelegramBytes.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace tarvo::test;
using tarvo::knxqr::test::KnownFdsk;
using tarvo::knxqr::test::KnownHumanString;
using tarvo::knxqr::test::KnownQRString;
using tarvo::knxqr::test::KnownSerialNumber;

namespace {

constexpr char kUntouched = '\x5A';
constexpr std::uint8_t kUntouchedOctet = 0x5A;
constexpr char kBlock = static_cast<char>(0xDB);

/// The rendering the mc_ function gives for the text, into a buffer of the capacity.
struct Rendering
{
    // The length goes in as the capacity and comes out as the length of the text, without its
    // terminating zero.
    int code;
    std::string buffer;
    std::uint32_t length;
};

using Render = int (*)(const char*, char*, std::uint32_t*);

// The buffer is eight characters larger than the capacity reported to the function, so a write
// past the end lands in marked characters and shows up in a comparison.
Rendering render(Render function, const std::string& text, std::uint32_t capacity)
{
    Rendering r{0, std::string(capacity + 8, kUntouched), capacity};
    r.code = function(text.c_str(), r.buffer.data(), &r.length);
    return r;
}

/// The rendered text of the known vector.
std::string rendered(Render function)
{
    const Rendering r = render(function, KnownHumanString, 16384);
    EXPECT_EQ(r.code, TARVO_OK);
    // Cutting at the returned length drops the terminating zero and the marker characters behind
    // it.
    return r.buffer.substr(0, r.length);
}

} // namespace

TEST(ModuleQrText, TheKnownVectorBothWays)
{
    // The text has 41 characters and a terminating zero, 42 bytes in all; the remaining 8 must
    // keep the marker.
    std::string text(50, kUntouched);
    ASSERT_EQ(mc_build_knx_qr_string_human(KnownSerialNumber.data(), KnownFdsk.data(), text.data()), TARVO_OK);
    EXPECT_EQ(text.substr(0, 41), KnownHumanString);
    EXPECT_EQ(text[41], '\0');
    EXPECT_EQ(text.substr(42), std::string(8, kUntouched)) << "exactly 42 bytes written";

    // Two octets more than each value needs, 6 + 2 and 16 + 2, to catch a write past the end.
    Bytes serial(8, kUntouchedOctet);
    Bytes fdsk(18, kUntouchedOctet);
    ASSERT_EQ(mc_extract_knx_qr_string_human(KnownHumanString.c_str(), serial.data(), fdsk.data()), TARVO_OK);
    EXPECT_EQ(Bytes(serial.begin(), serial.begin() + 6), Bytes(KnownSerialNumber.begin(), KnownSerialNumber.end()));
    EXPECT_EQ(Bytes(fdsk.begin(), fdsk.begin() + 16), Bytes(KnownFdsk.begin(), KnownFdsk.end()));
    EXPECT_EQ(serial[6], kUntouchedOctet);
    EXPECT_EQ(fdsk[16], kUntouchedOctet);
}

TEST(ModuleQrText, RefusedTextsWriteNothing)
{
    // The known text with one character changed.
    const auto with = [](std::size_t position, char c) {
        std::string text = KnownHumanString;
        text[position] = c;
        return text;
    };
    // Base32 uses the letters A to Z and the digits 2 to 7. Lower case is refused rather than
    // converted, and 0, 1, 8 and 9 are refused rather than read as similar letters.
    std::string lower = KnownHumanString;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The last character's value with its low bits changed: "6" is 30, "7" is 31.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {KnownHumanString.substr(0, 40), "KnxQr invalid human readable QR exception"},
        {KnownHumanString + "A", "KnxQr invalid human readable QR exception"},
        {with(6, 'A'), "KnxQr invalid QR exception"},
        {with(3, '-'), "KnxQr invalid QR exception"},
        {with(3, '='), "KnxQr invalid QR exception"},
        {lower, "Base32 exception"},
        {with(0, '0'), "Base32 exception"},
        {with(0, '1'), "Base32 exception"},
        {with(0, '8'), "Base32 exception"},
        {with(0, '9'), "Base32 exception"},
        {with(40, '7'), "KnxQr checksum exception"},
    };
    ErrorCallbackRecorder errors;
    for (const auto& [text, name] : cases)
    {
        SCOPED_TRACE(text);
        Bytes serial(6, kUntouchedOctet);
        Bytes fdsk(16, kUntouchedOctet);
        EXPECT_EQ(mc_extract_knx_qr_string_human(text.c_str(), serial.data(), fdsk.data()), TARVO_ERROR_LIBRARY);
        EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), name) << "the exception's name alone";
        EXPECT_EQ(serial, Bytes(6, kUntouchedOctet));
        EXPECT_EQ(fdsk, Bytes(16, kUntouchedOctet));
    }
    // One recorded code per row, eleven in total: each refusal is reported once, and reading its
    // text adds no further report.
    EXPECT_EQ(errors.take(), std::vector<int32_t>(cases.size(), TARVO_ERROR_LIBRARY));
}

TEST(ModuleQrText, NullPointers)
{
    char text[42];
    std::uint8_t serial[6];
    std::uint8_t fdsk[16];
    char buffer[2048];
    std::uint32_t length = sizeof buffer;
    const char* human = KnownHumanString.c_str();
    // The first member is the parameter's name as it must appear at the end of the error text, so
    // it is part of the expectation and not just a label.
    const std::vector<std::pair<std::string, std::function<int()>>> nulls = {
        {"serial", [&] { return mc_build_knx_qr_string_human(nullptr, fdsk, text); }},
        {"fdsk", [&] { return mc_build_knx_qr_string_human(serial, nullptr, text); }},
        {"text", [&] { return mc_build_knx_qr_string_human(serial, fdsk, nullptr); }},
        {"serial", [&] { return mc_extract_knx_qr_string_human(human, nullptr, fdsk); }},
        {"fdsk", [&] { return mc_extract_knx_qr_string_human(human, serial, nullptr); }},
        {"buffer", [&] { return mc_encode_svg_string(human, nullptr, &length); }},
        {"length", [&] { return mc_encode_svg_string(human, buffer, nullptr); }},
        {"buffer", [&] { return mc_encode_ascii_string(human, nullptr, &length); }},
        {"length", [&] { return mc_encode_ascii_string(human, buffer, nullptr); }},
    };
    for (const auto& [name, call] : nulls)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: " + name);
    }
    // The calls with a null buffer received a valid length, which must still be the capacity of
    // 2048.
    EXPECT_EQ(length, sizeof buffer);

    // A null text is no string at all.
    for (const auto& call : std::vector<std::function<int()>>{
             [&] { return mc_extract_knx_qr_string_human(nullptr, serial, fdsk); },
             [&] { return mc_encode_svg_string(nullptr, buffer, &length); },
             [&] { return mc_encode_ascii_string(nullptr, buffer, &length); }})
    {
        EXPECT_EQ(call(), TARVO_ERROR_UNKNOWN);
        // This is the wording of libstdc++ when a std::string is built from a null pointer, so the
        // expectation depends on the standard library in use.
        EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN), "basic_string: construction from null is not valid");
    }
}

TEST(ModuleQrText, RenderingsFollowTheCapacityRule)
{
    const std::string svg = rendered(mc_encode_svg_string);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 27 27\""), std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M1,1h1v1h-1z "), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    const std::string ascii = rendered(mc_encode_ascii_string);
    // Lines of 54 characters and a line feed, two characters for each of the 27 units in the SVG's
    // viewBox: 27 times 55 is 1485, and one more character follows.
    EXPECT_EQ(ascii.size(), 1486u);
    EXPECT_EQ(ascii.substr(0, 55), std::string(54, ' ') + "\n");
    EXPECT_NE(ascii.find(kBlock), std::string::npos);

    for (const auto& [function, text] :
         std::vector<std::pair<Render, std::string>>{{mc_encode_svg_string, svg}, {mc_encode_ascii_string, ascii}})
    {
        const auto size = static_cast<std::uint32_t>(text.size());
        // A capacity equal to the text's length is one too few, because the terminating zero needs
        // a place as well. Nothing may be written then, not even a shortened text.
        const Rendering tight = render(function, KnownHumanString, size);
        EXPECT_EQ(tight.code, TARVO_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL),
                  "tarvoAccess exception: The specified buffer is too small to hold the data");
        EXPECT_EQ(tight.length, size);
        EXPECT_EQ(tight.buffer, std::string(size + 8, kUntouched));

        // One more character is enough. The length returned is again the text's own, one less than
        // the capacity passed in.
        const Rendering fits = render(function, KnownHumanString, size + 1);
        EXPECT_EQ(fits.code, TARVO_OK);
        EXPECT_EQ(fits.length, size);
        EXPECT_EQ(fits.buffer.substr(0, size), text);
        EXPECT_EQ(fits.buffer[size], '\0');
        EXPECT_EQ(fits.buffer.substr(size + 1), std::string(8, kUntouched));
    }
}

TEST(ModuleQrText, RenderingTakesAnyTextThatFits)
{
    // Four separators leave 37 characters, which fit; none leave 41, which do not.
    std::string four = KnownHumanString;
    // Position 6 holds a separator. Overwriting it keeps the length at 41 but leaves a text that
    // the extraction refuses; the renderer checks neither separators nor checksum and accepts it.
    four[6] = 'A';
    EXPECT_EQ(render(mc_encode_svg_string, four, 16384).code, TARVO_OK);
    std::string none = KnownHumanString;
    for (char& c : none)
        c = c == '-' ? 'A' : c;
    Rendering tooLong = render(mc_encode_ascii_string, none, 16384);
    EXPECT_EQ(tooLong.code, TARVO_ERROR_UNKNOWN);
    // After the failure the length is still the capacity that was passed in.
    EXPECT_EQ(tooLong.length, 16384u);
    // The total length is checked by the renderer too: 40 characters are refused, although fewer
    // characters would easily fit the symbol.
    const Rendering shorter = render(mc_encode_svg_string, KnownHumanString.substr(0, 40), 16384);
    EXPECT_EQ(shorter.code, TARVO_ERROR_LIBRARY);
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "KnxQr invalid human readable QR exception");
}

TEST(ModuleQrText, AnIndependentReaderReadsBothRenderingsBack)
{
    // Without a reader the test is skipped here and the checks below do not run.
    TARVO_SKIP_WITHOUT_QR_READER();
    EXPECT_EQ(QrCodeReader::readSvg(rendered(mc_encode_svg_string)), KnownQRString);
    EXPECT_EQ(QrCodeReader::readAsciiArt(rendered(mc_encode_ascii_string), kBlock), KnownQRString);

    // A text built by the library, read back through its own rendering.
    const std::uint8_t serial[6] = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};
    const std::uint8_t fdsk[16] = {0xC3, 0x5A, 0x9E, 0x11, 0x47, 0xD2, 0xB6, 0x0F,
                                   0x88, 0x13, 0xE4, 0xA9, 0x7C, 0x2D, 0x5B, 0x31};
    char human[42];
    ASSERT_EQ(mc_build_knx_qr_string_human(serial, fdsk, human), TARVO_OK);
    std::string qr(human);
    // The symbol holds the text without separators, so they are removed before comparing.
    qr.erase(std::remove(qr.begin(), qr.end(), '-'), qr.end());
    // Passing the buffer as a C string ends it at the terminating zero; as a std::string it would
    // bring the marker characters along.
    EXPECT_EQ(QrCodeReader::readSvg(render(mc_encode_svg_string, human, 16384).buffer.c_str()), qr);
}
