/*
 * Packs serial number, FDSK and a four-bit checksum into Base32 text, and unpacks and checks such
 * text. Encoding cuts off the constant tail that Base32 produces and decoding puts it back, so
 * both directions depend on the same payload layout. The human form is the plain form split into
 * groups by a separator, and its conversions go through the plain form.
 */
#include "knxqr/KnxQRString.h"

#include "algorithm/Base32.h"
#include "algorithm/CRC4.h"
#include "knxqr/KnxQrException.h"
#include "utility/ScopedWipe.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace tarvo::knxqr {

namespace {

/// Serial number, FDSK and the checksum byte.
constexpr std::size_t PayloadLength = KnxQRString::SerialNumberLength + KnxQRString::FdskLength + 1;
/// What Base32 makes of the payload after the QR text: the checksum byte's four zero bits and
/// a zero pad bit, then the padding.
constexpr char EncodedTail[] = "A===";
// The subtracted 1 is the literal's terminating zero, which sizeof counts.
constexpr std::size_t EncodedLength = KnxQRString::QRStringLength + sizeof(EncodedTail) - 1;
constexpr std::size_t GroupLength = 6;

} // namespace

KnxQRString::Contents::~Contents()
{
    // Each copy of the contents wipes its own members when it is destroyed.
    utility::secureWipe(serialNumber);
    utility::secureWipe(fdsk);
}

std::string KnxQRString::fromSerialFDSKtoQRString(const SerialNumber& serialNumber, const Fdsk& fdsk)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(PayloadLength);
    payload.insert(payload.end(), serialNumber.begin(), serialNumber.end());
    payload.insert(payload.end(), fdsk.begin(), fdsk.end());
    // The checksum is computed before its byte is appended, so it covers serial number and FDSK
    // only. It goes into the high nibble, 0x0B as 0xB0, and the zero low nibble is what makes the
    // tail constant.
    payload.push_back(static_cast<std::uint8_t>(algorithm::CRC4::calc(payload) << 4));

    std::vector<std::uint8_t> encoded = algorithm::Base32::encode(std::move(payload));
    utility::ScopedWipe wipeEncoded(encoded);
    // Leaves out the tail, which carries no information.
    return std::string(encoded.begin(), encoded.begin() + QRStringLength);
}

std::string KnxQRString::fromSerialFDSKtoHumanQRString(const SerialNumber& serialNumber, const Fdsk& fdsk,
                                                       char separator)
{
    std::string text = fromSerialFDSKtoQRString(serialNumber, fdsk);
    // The plain text holds the FDSK and is only an intermediate here, so it is wiped after the
    // conversion.
    utility::ScopedWipe wipeText(text);
    return QRStringtoQRHumanString(text, separator);
}

std::string KnxQRString::QRStringtoQRHumanString(const std::string& text, char separator)
{
    if (text.size() != QRStringLength)
        throw InvalidQRException();
    std::string human;
    human.reserve(HumanStringLength);
    for (std::size_t n = 1; n <= text.size(); ++n)
    {
        human.push_back(text[n - 1]);
        // The second condition prevents a separator after the last group: twelve characters would
        // get one, after the sixth.
        if (n % GroupLength == 0 && n < text.size())
            human.push_back(separator);
    }
    return human;
}

std::string KnxQRString::QRHumanStringtoQRString(const std::string& text, char separator)
{
    if (text.size() != HumanStringLength)
        throw InvalidQRHumanException();
    std::string qr;
    qr.reserve(text.size());
    // Drops the separator wherever it stands, not just between groups. The result's length is not
    // checked here; fromQRString() does that. A separator that is also a Base32 character would
    // remove data.
    std::copy_if(text.begin(), text.end(), std::back_inserter(qr), [separator](char c) { return c != separator; });
    return qr;
}

KnxQRString::Contents KnxQRString::fromQRString(const std::string& text)
{
    // Base32 would take an "=" for padding and yield fewer bytes than the payload.
    if (text.size() != QRStringLength || text.find('=') != std::string::npos)
        throw InvalidQRException();

    std::vector<std::uint8_t> encoded;
    encoded.reserve(EncodedLength);
    encoded.insert(encoded.end(), text.begin(), text.end());
    // Restores the tail that encoding cut off, so that the decoder gets complete Base32 input.
    encoded.insert(encoded.end(), EncodedTail, EncodedTail + sizeof(EncodedTail) - 1);
    std::vector<std::uint8_t> payload = algorithm::Base32::decode(std::move(encoded));
    utility::ScopedWipe wipePayload(payload);
    if (payload.size() != PayloadLength)
        throw InvalidQRException();

    // Undoes the shift, 0xB0 to 0x0B. The checksum byte must then leave the payload, because
    // encoding computed the CRC without it.
    const std::uint8_t checksum = payload.back() >> 4;
    payload.pop_back();
    if (algorithm::CRC4::calc(payload) != checksum)
        throw ChecksumException();

    Contents contents;
    // The size check above guarantees that both copies stay within the payload.
    std::copy_n(payload.begin(), SerialNumberLength, contents.serialNumber.begin());
    std::copy_n(payload.begin() + SerialNumberLength, FdskLength, contents.fdsk.begin());
    return contents;
}

KnxQRString::Contents KnxQRString::fromQRHumanString(const std::string& text, char separator)
{
    std::string qr = QRHumanStringtoQRString(text, separator);
    utility::ScopedWipe wipeQr(qr);
    return fromQRString(qr);
}

} // namespace tarvo::knxqr
