#pragma once

#include "knx/emi2/A_PDU_Scaffold.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// A device-descriptor PDU: the descriptor type (0) travels in the APCI data bits.
template <class P, std::uint16_t Apci>
class A_GenericDeviceDescriptor_PDU_Scaffold : public ::A_PDU_Scaffold<P, Apci>
{
public:
    A_GenericDeviceDescriptor_PDU_Scaffold() { this->setApciData(0); }
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
