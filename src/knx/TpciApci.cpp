/*
 * Edits single fields of the two stored octets by masking, so each setter leaves the neighbouring
 * bits alone. The low two bits of the first octet are shared between APCI and control data, which
 * is why the TPCI accessors treat data and control frames differently.
 */
#include "knx/TpciApci.h"

namespace tarvo {
namespace knx {

TpciApci::~TpciApci() = default;

bool TpciApci::isValid() const
{
    return true;
}

void TpciApci::setDefaults()
{
    tpci_ = 0;
    apci_ = 0;
}

// Only a flag of exactly 1 sets the bit; any other value clears it.
void TpciApci::setBit(unsigned bit, std::uint8_t flag)
{
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    tpci_ = static_cast<std::uint8_t>(flag == 1 ? (tpci_ | mask) : (tpci_ & ~mask));
}

void TpciApci::setDataControlFlag(std::uint8_t flag)
{
    setBit(7, flag);
}

void TpciApci::setTpci(std::uint8_t octet)
{
    // A data octet must not disturb the APCI's high bits: 0x40 over a stored 0x02 gives 0x42.
    if ((octet & 0x80u) != 0)
        tpci_ = octet;
    else
        tpci_ = static_cast<std::uint8_t>((octet & 0xFCu) | (tpci_ & 0x03u));
}

std::uint8_t TpciApci::getTpci() const
{
    return isDataFrame() ? static_cast<std::uint8_t>(tpci_ & 0xFCu) : tpci_;
}

void TpciApci::setNumberedFlag(std::uint8_t flag)
{
    setBit(6, flag);
}

void TpciApci::setSequenceNumber(std::uint8_t number)
{
    tpci_ = static_cast<std::uint8_t>((tpci_ & 0xC3u) | ((number & 0x0Fu) << 2));
}

void TpciApci::setControlData(std::uint8_t data)
{
    tpci_ = static_cast<std::uint8_t>((tpci_ & 0xFCu) | (data & 0x03u));
}

void TpciApci::setApci(std::uint16_t apci)
{
    tpci_ = static_cast<std::uint8_t>((tpci_ & 0xFCu) | ((apci >> 8) & 0x03u));
    // A short APCI keeps the six data bits: code 0x080 over a stored 0x05 gives 0x85. Otherwise
    // all eight bits belong to the code and the data is overwritten.
    if (ApciCodes::isShortApci(apci))
        apci_ = static_cast<std::uint8_t>((apci & 0xC0u) | (apci_ & 0x3Fu));
    else
        apci_ = static_cast<std::uint8_t>(apci & 0xFFu);
}

void TpciApci::setApciData(std::uint8_t data)
{
    apci_ = static_cast<std::uint8_t>((apci_ & 0xC0u) | (data & 0x3Fu));
}

bool TpciApci::isShortApci() const
{
    return ApciCodes::isShortApci(getApci());
}

} // namespace knx
} // namespace tarvo
