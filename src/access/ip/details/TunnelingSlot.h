#pragma once

#include <cstdint>

namespace tarvo::access {

/// One tunnelling slot of a KNXnet/IP server: the individual address the slot uses and its
/// status bits as the server reports them.
class TunnelingSlot
{
public:
    TunnelingSlot(unsigned short individualAddress, unsigned short status)
        : individualAddress(individualAddress), status(status)
    {
    }

    unsigned short individualAddress;
    unsigned short status;
};

} // namespace tarvo::access
