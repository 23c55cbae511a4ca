/*
 * Answers queries about erase codes from two tables and an upper limit. Code 0 passes the limit
 * check but has no name entry, so it is valid yet missing from the supported list.
 */
#include "knx/RestartDeviceEraseCodes.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// The range check uses this limit and not the table, so a new entry above 8 needs both changed.
constexpr std::uint8_t kHighestEraseCode = 8;

constexpr CodeName kEraseCodes[] = {
    {1, "Confirmed restart"},
    {2, "Factory reset"},
    {3, "Reset individual address"},
    {4, "Reset application programm"},
    {5, "Reset parameter"},
    {6, "Reset links"},
    {7, "Factory reset without IA"},
    {8, "Reset persistently application data"},
};
TARVO_KNX_ASCENDING_TABLE(kEraseCodes);

// Codes that restart the whole device: a channel other than 0 makes no sense for them.
constexpr unsigned int kDeviceWideCodes[] = {0, 1, 3, 4};
TARVO_KNX_ASCENDING_TABLE(kDeviceWideCodes);

} // namespace

bool RestartDeviceEraseCodes::isEraseCodeValid(std::uint8_t code)
{
    return code <= kHighestEraseCode;
}

bool RestartDeviceEraseCodes::isChannelNumberValid(std::uint8_t code, std::uint8_t channel)
{
    // Channel 0 passes for any code, even one above 8, as the code's own range is not tested here.
    // With channel 2, code 3 fails and code 2 passes.
    return channel == 0 || !CodeTable::contains(CodeSpan<unsigned int>(kDeviceWideCodes), code);
}

std::vector<std::uint8_t> RestartDeviceEraseCodes::getSupportedEraseCodes()
{
    std::vector<std::uint8_t> codes;
    for (const CodeName& entry : kEraseCodes)
        codes.push_back(static_cast<std::uint8_t>(entry.code));
    return codes;
}

std::string RestartDeviceEraseCodes::getDescription(std::uint8_t code)
{
    return CodeTable::text(CodeSpan<CodeName>(kEraseCodes), code, "Unknown");
}

} // namespace knx
} // namespace tarvo
