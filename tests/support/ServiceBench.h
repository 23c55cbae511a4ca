#pragma once

#include "support/SimulatedApplicationDevice.h"
#include "support/SimulatedBusPort.h"

#include "kernel/KernelManager.h"
#include "kernel/tl/TransportLayerConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::services {
class ServicePort;
}

namespace tarvo::test {

/// Services against devices on the simulated bus: a SimulatedBusPort whose bus carries the
/// interface's confirmations, scripted remote answers and the application devices added, and a
/// service port over it. The Kernel bench puts a started kernel manager (link layer and kernel
/// transport layer with short timers) under the service port, as the service-port facade
/// does; the Direct bench has no kernel manager, so the service port sends through the port's
/// own chain and waits for the interface's confirmation itself.
class ServiceBench
{
public:
    enum Kind
    {
        Kernel,
        Direct
    };

    /// Connection timer 3000 ms, acknowledgement timer 250 ms (room for a loaded run).
    static kernel::tl::TransportLayerTimeouts shortTimers();

    /// The Kernel bench's kernel manager. `beforeSend`, when set, sees every telegram handed to
    /// the kernel before it goes, in the sender's thread, and may throw as a failing send does;
    /// set it before services run.
    class HookedKernel : public kernel::KernelManager
    {
    public:
        std::function<void(const SimulatedTransportDevice::Bytes& cemi)> beforeSend;

        void send(std::shared_ptr<connector::Packet> packet) override;
    };

    explicit ServiceBench(Kind kind = Kernel, kernel::tl::TransportLayerTimeouts timeouts = shortTimers());
    /// The service port goes first, then the kernel manager stops, then the bus.
    ~ServiceBench();
    ServiceBench(const ServiceBench&) = delete;
    ServiceBench& operator=(const ServiceBench&) = delete;

    /// A new device on the bus (after the models already there); its address acknowledges for
    /// the confirmations.
    std::shared_ptr<SimulatedApplicationDevice> addDevice(std::uint16_t address);
    /// The devices added, in order.
    const std::vector<std::shared_ptr<SimulatedApplicationDevice>>& devices() const;
    /// The L_Data.req telegrams sent so far to the individual address, in order.
    std::vector<SimulatedTransportDevice::Bytes> sentTo(std::uint16_t address) const;
    /// Every L_Data.req telegram sent so far, in order.
    std::vector<SimulatedTransportDevice::Bytes> sentRequests() const;
    /// The L_Data.req telegrams sent so far to group address 0 (broadcasts and system
    /// broadcasts), in order.
    std::vector<SimulatedTransportDevice::Bytes> broadcastsSent() const;

    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedConfirmations> confirmations = std::make_shared<SimulatedConfirmations>();
    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    HookedKernel manager;
    std::shared_ptr<services::ServicePort> servicePort;

private:
    std::vector<std::shared_ptr<SimulatedApplicationDevice>> _devices;
    std::vector<SimulatedTransportDevice::Bytes> sentToAddress(bool group, std::uint16_t address) const;
};

} // namespace tarvo::test
