#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// Converts whole telegrams between the EMI1 or EMI2 form of an interface and the cEMI form
/// spoken above every port, and maps their message codes. `input` is never changed; `output`
/// (a different vector) is replaced completely. On failure `output` is unspecified.
class TelegramConverter
{
public:
    /// The layer an EMI1 interface runs in, which decides the meaning of some EMI1 codes.
    enum Layer : unsigned int
    {
        LinkLayer = 0x1,
        Busmonitor = 0x2,
        TransportLayer = 0x8,
        ApplicationLayer = 0x10
    };

    TelegramConverter() = delete;

    static unsigned int getEmi1MessageCodeFromEmiC(unsigned int code);
    static unsigned int getEmi2MessageCodeFromEmiC(unsigned int code);
    static unsigned int getEmiCMessageCodeFromEmi1(unsigned int code, unsigned int layer);
    static unsigned int getEmiCMessageCodeFromEmi2(unsigned int code);

    static void convertEmi1ToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                  unsigned int layer);
    static void convertEmi2ToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);
    /// A link-layer telegram whose NPDU is longer than the EMI length nibble allows (15 octets)
    /// fails with Poco::InvalidArgumentException; `output` is then left untouched.
    static void convertEmiCToEmi1(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);
    static void convertEmiCToEmi2(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);

private:
    static void convertToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                              unsigned int code);
    static void convertFromEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                unsigned int code);
    static void convertLDataEmi1Emi2ToEmiC(const std::vector<std::uint8_t>& input,
                                           std::vector<std::uint8_t>& output, unsigned int code);
    static void convertLDataEmiCToEmi1Emi2(const std::vector<std::uint8_t>& input,
                                           std::vector<std::uint8_t>& output, unsigned int code);
    static void convertBusmonitorToEmiC(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);
    static void copyWithMessageCode(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                    unsigned int code);
};

} // namespace knx
} // namespace tarvo
