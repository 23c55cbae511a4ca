#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/SixByteArray.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// PEI identification confirmation: code 0xA8, individual address, serial number (9 octets).
class PEI_Identify_Con : public BaseTelegramFormatter
{
public:
    static constexpr std::uint8_t Code = 0xA8;

    PEI_Identify_Con();
    ~PEI_Identify_Con() override;

    /// Message code and every field valid.
    bool isValid() const override;
    /// Sets the message code; nothing else.
    void setDefaults() override;

    void setIndividualAddress(std::uint16_t address) { individualAddress_.set(address); }
    std::uint16_t getIndividualAddress() const { return individualAddress_.get(); }
    void setSerialNumber(const SixByteArray& serialNumber) { serialNumber_.set(serialNumber); }
    SixByteArray getSerialNumber() const { return serialNumber_.get(); }

private:
    WordFormatter individualAddress_;
    SerialNumberFormatter serialNumber_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
