#pragma once

#include "support/Outcome.h"
#include "support/ServiceBench.h"
#include "support/SimulatedApplicationDevice.h"


#include <chrono>
#include <cstdint>
#include <vector>

namespace tarvo::test {

// Helpers of the broadcast service tests (domain addresses, network parameters).

using Fault = SimulatedApplicationDevice::Fault;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

using State = SimulatedApplicationDevice::State;
using ByteStrings = std::vector<SimulatedTransportDevice::Bytes>;

/// The pause after a broadcast write of an address.
constexpr Milliseconds WritePause{500};
/// A serial number that no device on the bench has.
inline const SimulatedTransportDevice::Bytes UnknownSerialNumber{0x00, 0x01, 0x00, 0x00, 0x99, 0x99};

/// A 6-byte RF domain address ending in `last`.
inline SimulatedTransportDevice::Bytes domainAddress(std::uint8_t last)
{
    return {0x00, 0xFA, 0x12, 0x34, 0x56, last};
}

/// The domain address a device has before a write, and the one written.
inline const SimulatedTransportDevice::Bytes OldDomainAddress = domainAddress(0x11);
inline const SimulatedTransportDevice::Bytes NewDomainAddress = domainAddress(0x77);

/// Puts the device into programming mode with the domain address.
inline void inProgrammingMode(SimulatedApplicationDevice& device, const SimulatedTransportDevice::Bytes& domain)
{
    device.withState([&](SimulatedApplicationDevice::State& state) {
        state.programmingMode = true;
        state.domainAddress = domain;
    });
}

inline SimulatedTransportDevice::Bytes serialNumberOf(SimulatedApplicationDevice& device)
{
    return device.withState([](SimulatedApplicationDevice::State& state) { return state.serialNumber; });
}

inline SimulatedTransportDevice::Bytes domainAddressOf(SimulatedApplicationDevice& device)
{
    return device.withState([](SimulatedApplicationDevice::State& state) { return state.domainAddress; });
}

/// The port speaks KNX RF in the domain: the link layer's domain filter is on.
inline void onRfPort(ServiceBench& bench, const SimulatedTransportDevice::Bytes& domain)
{
    bench.port->setProperty("knx.media_types", 0x10);
    bench.port->setProperty("knx.rf_domain_address", domain);
}

/// The APCI of each telegram (L_Data.req without additional information), in order.
inline std::vector<std::uint16_t> apcisOf(const std::vector<SimulatedTransportDevice::Bytes>& telegrams)
{
    std::vector<std::uint16_t> apcis;
    for (const auto& cemi : telegrams)
        apcis.push_back(cemi.size() < 11 ? 0 : static_cast<std::uint16_t>(((cemi[9] & 0x03) << 8) | cemi[10]));
    return apcis;
}

} // namespace tarvo::test
