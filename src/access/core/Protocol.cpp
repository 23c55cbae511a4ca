/*
 * Looks up the display text of an interface protocol code in a constant table.
 */
#include "access/core/Protocol.h"

#include "knx/CodeTable.h"

namespace tarvo::access {

namespace {

// Rows stay in ascending code order. A combined mask such as 5 matches no row and gives "Unknown".
constexpr knx::CodeName kProtocols[] = {
    {Protocol::EMI1, "EMI 1"},
    {Protocol::EMI2, "EMI 2"},
    {Protocol::cEMI, "cEMI"},
    {Protocol::None, "None"},
};
TARVO_KNX_ASCENDING_TABLE(kProtocols);

} // namespace

std::string Protocol::getDescription(unsigned int code)
{
    return knx::CodeTable::text(kProtocols, code, "Unknown");
}

} // namespace tarvo::access
