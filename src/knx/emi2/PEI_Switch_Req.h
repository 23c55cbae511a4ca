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

    void setSystemStatus(std::uint8_t status) { octets_[0].set(status); }
    std::uint8_t getSystemStatus() const { return octets_[0].get(); }

    void setLinkLayerRedirection(std::uint8_t v) { setNibble(1, High, v); }
    std::uint8_t getLinkLayerRedirection() const { return getNibble(1, High); }
    void setNetworkLayerRedirection(std::uint8_t v) { setNibble(1, Low, v); }
    std::uint8_t getNetworkLayerRedirection() const { return getNibble(1, Low); }
    void setTransportLayerGroupOrientedRedirection(std::uint8_t v) { setNibble(2, High, v); }
    std::uint8_t getTransportLayerGroupOrientedRedirection() const { return getNibble(2, High); }
    void setTransportLayerConnectionOrientedRedirection(std::uint8_t v) { setNibble(2, Low, v); }
    std::uint8_t getTransportLayerConnectionOrientedRedirection() const { return getNibble(2, Low); }
    void setTransportLayerLocalRedirection(std::uint8_t v) { setNibble(3, High, v); }
    std::uint8_t getTransportLayerLocalRedirection() const { return getNibble(3, High); }
    void setApplicationLayerRedirection(std::uint8_t v) { setNibble(3, Low, v); }
    std::uint8_t getApplicationLayerRedirection() const { return getNibble(3, Low); }
    void setManagementRedirection(std::uint8_t v) { setNibble(4, High, v); }
    std::uint8_t getManagementRedirection() const { return getNibble(4, High); }
    void setPeiRedirection(std::uint8_t v) { setNibble(4, Low, v); }
    std::uint8_t getPeiRedirection() const { return getNibble(4, Low); }
    void setUserRedirection(std::uint8_t v) { setNibble(5, High, v); }
    std::uint8_t getUserRedirection() const { return getNibble(5, High); }
    void setReservedRedirection(std::uint8_t v) { setNibble(5, Low, v); }
    std::uint8_t getReservedRedirection() const { return getNibble(5, Low); }

    /// Every layer to its own place: A9 00 12 34 56 78 9A.
    void buildNormalMode();
    /// Normal mode with the network layer and the user redirected: A9 00 18 34 56 78 0A.
    void buildLinkLayerMode();
    /// Link-layer mode with system status 0x80: A9 80 18 34 56 78 0A.
    void buildBusmonitorMode();

private:
    enum Half : unsigned { Low = 0, High = 4 };

    void setNibble(std::size_t octet, Half half, std::uint8_t value);
    std::uint8_t getNibble(std::size_t octet, Half half) const;

    std::array<ByteFormatter, 6> octets_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
