#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {

/// The erase codes of a restart of type 1 and the channel rules that go with them.
class RestartDeviceEraseCodes
{
public:
    RestartDeviceEraseCodes() = delete;

    /// 0 to 8.
    static bool isEraseCodeValid(std::uint8_t code);
    /// Codes 0, 1, 3 and 4 take channel 0 only; every other code takes any channel.
    static bool isChannelNumberValid(std::uint8_t code, std::uint8_t channel);
    /// The named codes 1 to 8, in ascending order.
    static std::vector<std::uint8_t> getSupportedEraseCodes();
    /// The code's text, "Unknown" for 0 and for codes above 8.
    static std::string getDescription(std::uint8_t code);
};

} // namespace knx
} // namespace tarvo
