/*
 * Finds the request and acknowledge service codes of a connection type in one shared table. Both
 * public functions go through servicesOf, so they accept the same types and fail alike.
 */
#include "knx/ServiceTypes.h"

#include "knx/CodeTable.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

namespace {

struct ConnectionServices
{
    unsigned int code; // connection type
    std::uint16_t request;
    std::uint16_t ack;
};

constexpr ConnectionServices kConnections[] = {
    {3, 0x0310, 0x0311}, // device management
    {4, 0x0420, 0x0421}, // tunnelling
};
TARVO_KNX_ASCENDING_TABLE(kConnections);

// The reference points into a table of static lifetime and stays valid after the return. Type 4
// yields 0x0420 and 0x0421; type 5 has no row and throws.
const ConnectionServices& servicesOf(unsigned char connectionType)
{
    const ConnectionServices* entry = CodeTable::find(CodeSpan<ConnectionServices>(kConnections), connectionType);
    if (entry == nullptr)
        throw Poco::InvalidArgumentException("The given connection type is not supported.", 0);
    return *entry;
}

} // namespace

std::uint16_t ServiceTypes::getDataRequestServiceType(unsigned char connectionType)
{
    return servicesOf(connectionType).request;
}

std::uint16_t ServiceTypes::getDataAckServiceType(unsigned char connectionType)
{
    return servicesOf(connectionType).ack;
}

} // namespace knx
} // namespace tarvo
