#pragma once

// What the knxd test programs share of their access ports: a handle released at the end of its
// scope, and the tunnel to knxd through the peer's first link.

#include "support/KnxdNamespace.h"
#include "tarvo_ap.h"

#include <cstdint>

namespace tarvo::test {

/// Releases the access-port handle as it goes out of scope, also when the test stops half-way;
/// a handle released before is unknown by then, which does no harm.
class AccessPortRelease
{
public:
    explicit AccessPortRelease(int32_t handle) : _handle(handle) {}
    ~AccessPortRelease() { tarvo_ap_release(_handle); }
    AccessPortRelease(const AccessPortRelease&) = delete;
    AccessPortRelease& operator=(const AccessPortRelease&) = delete;

private:
    const int32_t _handle;
};

/// Opens the access port as a tunnel to knxd through the peer's first link; the open's code.
inline int32_t openTunnelToKnxd(int32_t ap, const KnxdNamespace& peer)
{
    return tarvo_ap_open_ip_ex(ap, peer.serverAddress().c_str(), peer.localAddress().c_str());
}

} // namespace tarvo::test
