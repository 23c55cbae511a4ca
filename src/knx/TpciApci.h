#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/ApciCodes.h"
#include "knx/Buffer.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The transport control octet (TPCI) with the application service code (APCI).
/// Octet 0: bit 7 data (0) or control (1) frame, bit 6 numbered, bits 5-2 sequence number,
/// bits 1-0 the APCI's two high bits (data) or the control data (control: 0 connect,
/// 1 disconnect, 2 ACK, 3 NACK). Octet 1 (data frames only): the APCI's low eight bits, whose
/// low six bits carry data for a short APCI.
class TpciApci : public AbstractFormatter
{
public:
    TpciApci() = default;
    ~TpciApci() override;

    /// 2 for a data frame, 1 for a control frame.
    std::uint64_t size() const override { return isDataFrame() ? 2 : 1; }
    bool isValid() const override;
    void setDefaults() override;

    void setDataControlFlag(std::uint8_t flag);
    std::uint8_t getDataControlFlag() const { return static_cast<std::uint8_t>(tpci_ >> 7); }
    bool isControlFrame() const { return getDataControlFlag() == 1; }
    bool isDataFrame() const { return getDataControlFlag() == 0; }

    void setTpci(std::uint8_t octet);
    std::uint8_t getTpci() const;

    void setNumberedFlag(std::uint8_t flag);
    std::uint8_t getNumberedFlag() const { return static_cast<std::uint8_t>((tpci_ >> 6) & 1u); }
    bool isNumbered() const { return getNumberedFlag() == 1; }
    bool isUnnumbered() const { return getNumberedFlag() == 0; }

    void setSequenceNumber(std::uint8_t number);
    std::uint8_t getSequenceNumber() const { return static_cast<std::uint8_t>((tpci_ >> 2) & 0x0Fu); }

    void setControlData(std::uint8_t data);
    std::uint8_t getControlData() const { return static_cast<std::uint8_t>(tpci_ & 0x03u); }

    void setApci(std::uint16_t apci);
    /// The 10-bit service code; the data bits of a short APCI never show in it.
    std::uint16_t getApci() const
    {
        const auto apci = static_cast<std::uint16_t>(((tpci_ & 0x03u) << 8) | apci_);
        return ApciCodes::isShortApci(apci) ? static_cast<std::uint16_t>(apci & ~0x3Fu) : apci;
    }
    void setApciData(std::uint8_t data);
    std::uint8_t getApciData() const { return static_cast<std::uint8_t>(apci_ & 0x3Fu); }
    bool isShortApci() const;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        tpci_ = buffer.readByte(0);
        // A control frame ends with its TPCI: there is no APCI octet on the wire.
        apci_ = isDataFrame() ? buffer.readByte(1) : 0;
        return size();
    }
    std::uint64_t writeImpl(Buffer& buffer) override
    {
        buffer.writeByte(0, tpci_);
        if (isDataFrame())
            buffer.writeByte(1, apci_);
        return size();
    }

private:
    void setBit(unsigned bit, std::uint8_t flag);

    std::uint8_t tpci_ = 0;
    std::uint8_t apci_ = 0;
};

} // namespace knx
} // namespace tarvo
