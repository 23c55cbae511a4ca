/*
 * Composes the switch request from six octets. The mode builders stack: link-layer mode starts
 * from normal mode and busmonitor mode from link-layer mode, so a change to the normal preset
 * reaches all three.
 */
#include "knx/emi2/PEI_Switch_Req.h"

namespace tarvo {
namespace knx {
namespace emi2 {

namespace {

// The preset of normal mode: system status, then the five redirection octets.
constexpr std::array<std::uint8_t, 6> NormalMode{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
// Turns octet 1 of the preset from 0x12 into 0x18.
constexpr std::uint8_t LinkLayerNetworkRedirection = 8;
// Turns octet 5 of the preset from 0x9A into 0x0A.
constexpr std::uint8_t LinkLayerUserRedirection = 0;
constexpr std::uint8_t BusmonitorSystemStatus = 0x80;

} // namespace

PEI_Switch_Req::PEI_Switch_Req()
{
    setMessageCode(Code);
    for (ByteFormatter& octet : octets_)
        addFormatter(&octet);
}

PEI_Switch_Req::~PEI_Switch_Req() = default;

bool PEI_Switch_Req::isValid() const
{
    return getMessageCode() == Code && BaseTelegramFormatter::isValid();
}

void PEI_Switch_Req::setDefaults()
{
    setMessageCode(Code);
    for (ByteFormatter& octet : octets_)
        octet.set(0);
}

void PEI_Switch_Req::setNibble(std::size_t octet, Half half, std::uint8_t value)
{
    // The enum value is itself the shift, 0 or 4. Setting the low half of 0x12 to 8 gives mask
    // 0x0F, kept 0x10 and result 0x18.
    const auto mask = static_cast<std::uint8_t>(0x0Fu << half);
    const auto kept = static_cast<std::uint8_t>(octets_[octet].get() & ~mask);
    octets_[octet].set(static_cast<std::uint8_t>(kept | ((value & 0x0Fu) << half)));
}

std::uint8_t PEI_Switch_Req::getNibble(std::size_t octet, Half half) const
{
    return static_cast<std::uint8_t>((octets_[octet].get() >> half) & 0x0Fu);
}

void PEI_Switch_Req::buildNormalMode()
{
    // Index 0 is the system status, so this also clears a 0x80 left by busmonitor mode.
    for (std::size_t i = 0; i < octets_.size(); ++i)
        octets_[i].set(NormalMode[i]);
}

void PEI_Switch_Req::buildLinkLayerMode()
{
    // Has to come first, since it overwrites all six octets and would undo the two redirections.
    buildNormalMode();
    setNetworkLayerRedirection(LinkLayerNetworkRedirection);
    setUserRedirection(LinkLayerUserRedirection);
}

void PEI_Switch_Req::buildBusmonitorMode()
{
    buildLinkLayerMode();
    setSystemStatus(BusmonitorSystemStatus);
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
