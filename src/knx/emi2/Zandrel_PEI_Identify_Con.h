#pragma once

#include "knx/WordFormatter.h"
#include "knx/emi2/PEI_Identify_Con.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi2 {

/// The maker's longer PEI identification confirmation: the nine octets of the plain form and
/// a word of the EMI types the interface supports (11 octets).
class Zandrel_PEI_Identify_Con : public PEI_Identify_Con
{
public:
    Zandrel_PEI_Identify_Con();
    ~Zandrel_PEI_Identify_Con() override;

    void setSupportedEmiTypes(std::uint16_t types) { supportedEmiTypes_.set(types); }
    std::uint16_t getSupportedEmiTypes() const { return supportedEmiTypes_.get(); }

private:
    WordFormatter supportedEmiTypes_;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
