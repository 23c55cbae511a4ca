#pragma once

#include "knx/emi2/Abstract_A_PDU.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// An application PDU of one service: the payload formatter P and the APCI.
template <class P, std::uint16_t Apci>
class A_PDU_Scaffold : public Abstract_A_PDU
{
public:
    using PayloadFormatter = P;

    A_PDU_Scaffold() { addFormatter(&payload_); }
    ~A_PDU_Scaffold() override = default;

    std::uint16_t getApci() const override { return Apci; }

    P& getPayload() { return payload_; }
    const P& getPayload() const { return payload_; }

private:
    P payload_;
};

/// A device-descriptor PDU: the descriptor type (0) travels in the APCI data bits.
template <class P, std::uint16_t Apci>
class A_GenericDeviceDescriptor_PDU_Scaffold : public A_PDU_Scaffold<P, Apci>
{
public:
    A_GenericDeviceDescriptor_PDU_Scaffold() { this->setApciData(0); }
};

/// A memory PDU: the octet count travels in the APCI data bits.
template <class P, std::uint16_t Apci>
class A_GenericMemory_PDU_Scaffold : public A_PDU_Scaffold<P, Apci>
{
public:
    explicit A_GenericMemory_PDU_Scaffold(std::uint8_t count = 0) { this->setApciData(count); }
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
