#pragma once

#include "access/core/KnxPacket.h"
#include "support/SimulatedBusPort.h"

#include <memory>

namespace tarvo::test {

/// The simulated-bus port in front of an interface whose wire carries the interface's own
/// form (EMI1 or EMI2 once that protocol is chosen): telegrams leave through the confirming
/// send path, which converts them, and everything the bus delivers is taken as wire bytes
/// and converted to cEMI before the KNX port's receive route, as a USB port's receive worker
/// does. Scripted bus answers are therefore written in the interface's form.
class EmiWirePort : public SimulatedBusPort
{
public:
    EmiWirePort() { waitForConfirm = true; }
    ~EmiWirePort() override
    {
        // Let the bus deliver what is due while this class's receive route is still there.
        bus.waitIdle(0);
        stopWorkers();
    }

    void routeRx(std::shared_ptr<connector::Packet> packet) override
    {
        if (const auto telegram = access::KnxPacket::convert(packet))
            packet = wrapFromInterfaceEmiFormat(telegram, true);
        SimulatedBusPort::routeRx(std::move(packet));
    }
};

} // namespace tarvo::test
