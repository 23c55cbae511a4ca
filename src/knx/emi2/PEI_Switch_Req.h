#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"

#include <array>
#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// PEI switch request (0xA9): the system status and ten layer redirections, two per octet,
/// that switch an EMI2 interface between normal, link-layer and busmonitor mode.
class PEI_Switch_Req : public BaseTelegramFormatter
{
public:
    static constexpr std::uint8_t Code = 0xA9;

    PEI_Switch_Req();
    ~PEI_Switch_Req() override;

    bool isValid() const override;
    /// Message code; all six octets 0.
    void setDefaults() override;

private:
    enum Half : unsigned { Low = 0, High = 4 };

public:
    void setSystemStatus(std::uint8_t status) { octets_[0].set(status); }
    std::uint8_t getSystemStatus() const { return octets_[0].get(); }

    // The ten layer redirections: name, octet index after the system status, nibble.
#define TARVO_EMI2_PEI_REDIRECTIONS(X)                      \
    X(LinkLayerRedirection, 1, High)                        \
    X(NetworkLayerRedirection, 1, Low)                      \
    X(TransportLayerGroupOrientedRedirection, 2, High)      \
    X(TransportLayerConnectionOrientedRedirection, 2, Low)  \
    X(TransportLayerLocalRedirection, 3, High)              \
    X(ApplicationLayerRedirection, 3, Low)                  \
    X(ManagementRedirection, 4, High)                       \
    X(PeiRedirection, 4, Low)                               \
    X(UserRedirection, 5, High)                             \
    X(ReservedRedirection, 5, Low)

    // Each setter replaces its own nibble with the low four bits of its argument.
#define TARVO_EMI2_PEI_REDIRECTION_ACCESSORS(Name, octet, half)                \
    void set##Name(std::uint8_t value) { setNibble(octet, half, value); }     \
    std::uint8_t get##Name() const { return getNibble(octet, half); }

    TARVO_EMI2_PEI_REDIRECTIONS(TARVO_EMI2_PEI_REDIRECTION_ACCESSORS)
#undef TARVO_EMI2_PEI_REDIRECTION_ACCESSORS
#undef TARVO_EMI2_PEI_REDIRECTIONS

    /// Every layer to its own place: A9 00 12 34 56 78 9A.
    void buildNormalMode();
    /// Normal mode with the network layer and the user redirected: A9 00 18 34 56 78 0A.
    void buildLinkLayerMode();
    /// Link-layer mode with system status 0x80: A9 80 18 34 56 78 0A.
    void buildBusmonitorMode();

private:
    void setNibble(std::size_t octet, Half half, std::uint8_t value);
    std::uint8_t getNibble(std::size_t octet, Half half) const;

    std::array<ByteFormatter, 6> octets_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
