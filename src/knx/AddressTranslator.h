#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {

/// Formatting and parsing of KNX address texts, for individual or group addresses.
/// Display formats: 0 hexadecimal "{:04X}", 1 two-level group, 2 three-level.
/// Own failures are Poco::Exception (code 0): "Format not recognised", "Invalid Address Bytes",
/// "Unsupported format", "Unsupported display format"; text that is not a number fails with
/// the number parser's Poco::SyntaxException.
class AddressTranslator
{
public:
    static constexpr int HexFormat = 0;
    static constexpr int TwoLevelFormat = 1;
    static constexpr int ThreeLevelFormat = 2;

    explicit AddressTranslator(bool isGroupAddress);

    void setIsGroupAddress(bool isGroupAddress) { isGroupAddress_ = isGroupAddress; }
    bool isGroupAddress() const { return isGroupAddress_; }

    std::string getStr(unsigned int address, int format, bool padded) const;
    bool tryGetStr(unsigned int address, int format, std::string& text) const;
    /// "{:02}.{:02}.{:03}" when padded, "{:2}.{:2}.{:3}" otherwise; individual mode only.
    std::string formatDec3LIndividual(unsigned int address, bool padded) const;
    std::string formatDec2LGroup(unsigned int address) const;
    std::string formatDec3LGroup(unsigned int address) const;

    unsigned int getInt(const std::string& text) const;
    bool tryGetInt(const std::string& text, unsigned int& address) const;
    unsigned int getIntIndividual(const std::vector<std::string>& parts) const;
    unsigned int getIntGroup(const std::vector<std::string>& parts) const;

private:
    void requireMode(bool group) const;
    unsigned int intIndividual(const std::string* parts, std::size_t count) const;
    unsigned int intGroup(const std::string* parts, std::size_t count) const;

    bool isGroupAddress_;
};

} // namespace knx
} // namespace tarvo
