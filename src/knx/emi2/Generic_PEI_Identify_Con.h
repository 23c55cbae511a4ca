#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/emi2/PEI_Identify_Con.h"
#include "knx/emi2/Zandrel_PEI_Identify_Con.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// Reads either PEI identification confirmation: nine or ten octets select the plain EMI2
/// form, eleven or more the long form with the supported EMI types.
class Generic_PEI_Identify_Con : public AbstractFormatter
{
public:
    Generic_PEI_Identify_Con();
    ~Generic_PEI_Identify_Con() override;

    std::uint64_t size() const override;
    bool isValid() const override;
    void setDefaults() override;

    /// True while the plain form is selected.
    bool isEmi2Frame() const { return emi2Frame_; }
    /// True after the long form was read.
    bool isEmiCFrame() const { return !emi2Frame_; }
    std::uint16_t getIndividualAddress() const { return selected().getIndividualAddress(); }
    SixByteArray getSerialNumber() const { return selected().getSerialNumber(); }
    /// 0 until a long form has been read.
    std::uint16_t getSupportedEmiTypes() const { return longForm_.getSupportedEmiTypes(); }

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    const PEI_Identify_Con& selected() const;
    PEI_Identify_Con& selected();

    PEI_Identify_Con shortForm_;
    Zandrel_PEI_Identify_Con longForm_;
    bool emi2Frame_ = true;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
