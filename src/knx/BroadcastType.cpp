#include "knx/BroadcastType.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr unsigned int kSystemBroadcast[] = {
    0x1C8, 0x1C9, 0x1CA,        // A_SystemNetworkParameter_Read, _Response, _Write
    0x3E0, 0x3E1, 0x3E2, 0x3E3, // A_DomainAddress_Write, _Read, _Response, A_DomainAddressSelective_Read
    0x3EC, 0x3ED, 0x3EE,        // A_DomainAddressSerialNumber_Read, _Response, _Write
};
TARVO_KNX_ASCENDING_TABLE(kSystemBroadcast);

} // namespace

int BroadcastType::getDefaultBroadcastType(unsigned short apci)
{
    return CodeTable::contains(CodeSpan<unsigned int>(kSystemBroadcast), apci) ? SystemBroadcast : Broadcast;
}

} // namespace knx
} // namespace tarvo
