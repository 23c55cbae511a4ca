/*
 * Puts address and serial number behind a fixed message code and treats a message with another
 * code as invalid.
 */
#include "knx/emi2/PEI_Identify_Con.h"

namespace tarvo {
namespace knx {
namespace emi2 {

PEI_Identify_Con::PEI_Identify_Con()
{
    // A new object carries its code without a call to setDefaults().
    setMessageCode(Code);
    addFormatter(&individualAddress_);
    addFormatter(&serialNumber_);
}

PEI_Identify_Con::~PEI_Identify_Con() = default;

bool PEI_Identify_Con::isValid() const
{
    return getMessageCode() == Code && BaseTelegramFormatter::isValid();
}

void PEI_Identify_Con::setDefaults()
{
    setMessageCode(Code);
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
