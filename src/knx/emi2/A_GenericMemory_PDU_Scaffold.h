#pragma once

#include "knx/emi2/A_PDU_Scaffold.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// A memory PDU: the octet count travels in the APCI data bits.
template <class P, std::uint16_t Apci>
class A_GenericMemory_PDU_Scaffold : public ::A_PDU_Scaffold<P, Apci>
{
public:
    explicit A_GenericMemory_PDU_Scaffold(std::uint8_t count = 0) { this->setApciData(count); }
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
