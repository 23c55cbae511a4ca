#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::knxqr {

/// The KNX QR text of a KNX Secure device: its serial number and FDSK in 36 Base32 characters.
///
/// The text encodes 23 bytes: the 6 bytes of the serial number, the 16 bytes of the FDSK, and
/// a byte whose top nibble is the CRC4 of the 22 before it. Base32 makes 40 characters of them,
/// always ending in "A==="; the text is the 36 before. The human form groups the text in six
/// groups of six characters joined by a separator ("-" wherever the module configuration
/// builds or reads it): 41 characters, no separator at either end.
///
/// The text carries the FDSK. Nothing here logs it or puts it into an error text, and every
/// intermediate buffer that holds it is wiped before it goes.
class KnxQRString
{
public:
    KnxQRString() = delete;

    static constexpr std::size_t SerialNumberLength = 6;
    static constexpr std::size_t FdskLength = 16;
    static constexpr std::size_t QRStringLength = 36;
    static constexpr std::size_t HumanStringLength = 41;
    /// The separator of the human form as the module configuration writes and reads it.
    static constexpr char Separator = '-';

    using SerialNumber = std::array<std::uint8_t, SerialNumberLength>;
    using Fdsk = std::array<std::uint8_t, FdskLength>;

    /// Serial number and FDSK, as a QR text carries them. Both are wiped when the value goes.
    struct Contents
    {
        SerialNumber serialNumber{};
        Fdsk fdsk{};

        Contents() = default;
        Contents(const Contents&) = default;
        Contents& operator=(const Contents&) = default;
        ~Contents();
    };

    /// The 36-character QR text of a serial number and an FDSK.
    static std::string fromSerialFDSKtoQRString(const SerialNumber& serialNumber, const Fdsk& fdsk);

    /// The 41-character human form of a serial number and an FDSK.
    static std::string fromSerialFDSKtoHumanQRString(const SerialNumber& serialNumber, const Fdsk& fdsk,
                                                     char separator);

    /// The text with the separator after every sixth character but the last.
    /// Throws InvalidQRException unless the text has 36 characters.
    static std::string QRStringtoQRHumanString(const std::string& text, char separator);

    /// The text with every separator removed, wherever it stands; the rest may have any length.
    /// Throws InvalidQRHumanException unless the text has 41 characters.
    static std::string QRHumanStringtoQRString(const std::string& text, char separator);

    /// Serial number and FDSK of a QR text. Throws InvalidQRException unless the text has 36
    /// characters or when it holds "=", InvalidBase32CharacterException for another character
    /// outside the Base32 alphabet, and ChecksumException when the CRC4 does not match.
    static Contents fromQRString(const std::string& text);

    /// Serial number and FDSK of a human form. Throws InvalidQRHumanException unless the text
    /// has 41 characters; what remains without the separators is parsed by fromQRString.
    static Contents fromQRHumanString(const std::string& text, char separator);
};

} // namespace tarvo::knxqr
