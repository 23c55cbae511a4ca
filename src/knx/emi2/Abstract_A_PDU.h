#pragma once

#include "knx/Formatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// An application PDU carried by a local T_Data_Connected message: its children are the
/// payload fields; the APCI and, for a short APCI, its six data bits travel in the frame's
/// TPCI/APCI. This plain PDU has no payload and APCI 0.
class Abstract_A_PDU : public Formatter
{
public:
    Abstract_A_PDU();
    ~Abstract_A_PDU() override;

    void setApciData(std::uint8_t data) { apciData_ = data; }
    std::uint8_t getApciData() const { return apciData_; }

    virtual std::uint16_t getApci() const;

private:
    std::uint8_t apciData_ = 0;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
