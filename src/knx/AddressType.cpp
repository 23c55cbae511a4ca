#include "knx/AddressType.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr unsigned int kGroupAddressed[] = {
    0x000, 0x040, 0x080,        // A_GroupValue_Read, _Response, _Write
    0x0C0, 0x100, 0x140,        // A_IndividualAddress_Write, _Read, _Response
    0x1C8, 0x1C9, 0x1CA,        // A_SystemNetworkParameter_Read, _Response, _Write
    0x3DA, 0x3DB,               // A_NetworkParameter_Read, _Response
    0x3DC, 0x3DD, 0x3DE,        // A_IndividualAddressSerialNumber_Read, _Response, _Write
    0x3E0, 0x3E1, 0x3E2, 0x3E3, // A_DomainAddress_Write, _Read, _Response, A_DomainAddressSelective_Read
    0x3E4,                      // A_NetworkParameter_Write
    0x3E8, 0x3E9, 0x3EA, 0x3EB, // A_GroupPropValue_Read, _Response, _Write, _InfoReport
    0x3EC, 0x3ED, 0x3EE,        // A_DomainAddressSerialNumber_Read, _Response, _Write
};
TARVO_KNX_ASCENDING_TABLE(kGroupAddressed);
static_assert(sizeof(kGroupAddressed) / sizeof(kGroupAddressed[0]) == 26, "26 group-addressed services");

} // namespace

int AddressType::getDefaultAddressType(unsigned short apci)
{
    return CodeTable::contains(CodeSpan<unsigned int>(kGroupAddressed), apci) ? Group : Individual;
}

} // namespace knx
} // namespace tarvo
