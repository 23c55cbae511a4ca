#pragma once

#include "knx/emi2/Abstract_A_PDU.h"

#include <cstdint>

/// An application PDU of one service for the EMI2 transport messages: the payload formatter P,
/// appended as the PDU's only child, and the APCI that getApci() gives.
///
/// It stands in the global namespace: its instances are written
/// A_PDU_Scaffold<tarvo::knx::Memory_Read_Formatter, 512u>.
template <class P, std::uint16_t Apci>
class A_PDU_Scaffold : public tarvo::knx::emi2::Abstract_A_PDU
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
