/*
 * Tells whether a number is an EMI1 message code by looking it up in one constant table, which the
 * throwing check uses too.
 */
#include "knx/emi1/EmiCodes.h"

#include "knx/CodeTable.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {
namespace emi1 {

namespace {

constexpr unsigned int kValid[] = {
    0x11, 0x15, 0x21, 0x22, 0x23, 0x24, 0x2A, 0x2B, 0x31, 0x35, 0x36, 0x37,
    0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0xA0,
};
// A new code goes in at its ascending place: 0x2C would stand between 0x2B and 0x31.
TARVO_KNX_ASCENDING_TABLE(kValid);

} // namespace

bool EmiCodes::isValid(unsigned int code)
{
    return CodeTable::contains(CodeSpan<unsigned int>(kValid), code);
}

void EmiCodes::validate(unsigned int code)
{
    if (!isValid(code))
        throw Poco::InvalidArgumentException("Invalid EMI1 code", 0);
}

} // namespace emi1
} // namespace knx
} // namespace tarvo
