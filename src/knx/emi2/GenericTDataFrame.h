#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ControlField.h"
#include "knx/TpciApci.h"
#include "knx/WordFormatter.h"
#include "knx/emi1/AtNpciLength.h"
#include "knx/emi2/Abstract_A_PDU.h"

#include <cstdint>
#include <memory>

namespace tarvo {
namespace knx {
namespace emi2 {

/// A local T_Data_Connected message of an EMI2 interface: code, control field, source,
/// destination, address-type/hop-count/length octet, TPCI/APCI, then an exchangeable
/// application PDU whose APCI and data bits travel in the TPCI/APCI.
class GenericTDataFrame : public BaseTelegramFormatter
{
public:
    GenericTDataFrame();
    ~GenericTDataFrame() override;

    /// Every child valid and the TPCI/APCI's APCI equal to the PDU's.
    bool isValid() const override;
    /// The PDU's APCI (and data bits) into the TPCI/APCI; nothing else is reset.
    void setDefaults() override;

    void setControl(std::uint8_t octet) { control_.set(octet); }
    std::uint8_t getControl() const { return control_.get(); }

    /// Replaces the PDU (never null) and appends it last.
    void setAPDUFormatter(std::shared_ptr<Abstract_A_PDU> pdu);
    const std::shared_ptr<Abstract_A_PDU>& getAPDUFormatter() const { return pdu_; }

    TpciApci& getTpciApciFormatter() { return tpciApci_; }
    const TpciApci& getTpciApciFormatter() const { return tpciApci_; }
    const emi1::AtNpciLength& getAtNpciLengthFormatter() const { return atNpciLength_; }

protected:
    /// Copies the data bits of a short APCI into the PDU.
    void postRead() override;
    /// The PDU's APCI into the TPCI/APCI, and the NPDU length from the PDU.
    void prepareWrite() override;

private:
    void applyPduApci();

    ControlField control_;
    WordFormatter src_;
    WordFormatter dest_;
    emi1::AtNpciLength atNpciLength_;
    TpciApci tpciApci_;
    std::shared_ptr<Abstract_A_PDU> pdu_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
