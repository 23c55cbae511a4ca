/*
 * Serves memory reads and writes in the EMI1 wire form from the cells inherited from
 * SimulatedMemory.
 */
#include "support/SimulatedEmi1Interface.h"

namespace tarvo::test {

namespace {

constexpr std::size_t kHeader = 4; // code, length, address

} // namespace

bool SimulatedEmi1Interface::onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer)
{
    // The size is checked first so that the four header octets can be read below; anything refused
    // here is left to later models.
    if (wire.size() < kHeader || (wire[0] != GetValueReq && wire[0] != SetValueReq))
        return false;
    const auto address = static_cast<std::uint16_t>((wire[2] << 8) | wire[3]);
    // A read takes its cell count from the length octet; a write stores whatever follows the
    // header, without consulting that octet.
    if (wire[0] == GetValueReq)
        answer(getValueCon(address, get(address, wire[1])), std::chrono::milliseconds(0));
    else
        write(address, std::vector<std::uint8_t>(wire.begin() + kHeader, wire.end()));
    return true;
}

std::vector<std::uint8_t> SimulatedEmi1Interface::getValueCon(std::uint16_t address,
                                                              const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> con{GetValueCon, static_cast<std::uint8_t>(data.size()),
                                  static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF)};
    con.insert(con.end(), data.begin(), data.end());
    return con;
}

} // namespace tarvo::test
