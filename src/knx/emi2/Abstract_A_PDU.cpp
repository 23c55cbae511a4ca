#include "knx/emi2/Abstract_A_PDU.h"

namespace tarvo {
namespace knx {
namespace emi2 {

Abstract_A_PDU::Abstract_A_PDU() = default;

Abstract_A_PDU::~Abstract_A_PDU() = default;

std::uint16_t Abstract_A_PDU::getApci() const
{
    return 0;
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
