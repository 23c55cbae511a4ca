/*
 * Wires a service port to a simulated bus, with or without a kernel manager between them, and
 * sorts the telegrams recorded there. The constructor places the confirmation and remote models on
 * the bus before any device, and addDevice() registers each device with both the bus and the
 * confirmations. The query methods filter the bus's record by message code and, where asked, by
 * destination.
 */
#include "support/ServiceBench.h"

#include "connector/Packet.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "services/ServicePort.h"

namespace tarvo::test {

kernel::tl::TransportLayerTimeouts ServiceBench::shortTimers()
{
    return {3000, 250};
}

void ServiceBench::HookedKernel::send(std::shared_ptr<connector::Packet> packet)
{
    // A throw from the hook keeps the packet from KernelManager::send.
    if (beforeSend && packet)
        beforeSend(packet->getBuffer());
    KernelManager::send(std::move(packet));
}

ServiceBench::ServiceBench(Kind kind, kernel::tl::TransportLayerTimeouts timeouts)
{
    port->bus.addModel(confirmations);
    port->bus.addModel(remote);
    if (kind == Direct)
    {
        // The timeouts go unused on this path, as no transport layer exists.
        servicePort = std::make_shared<services::ServicePort>(port);
        return;
    }
    // Both layers are in place before start(), and the service port is made over the running
    // manager.
    manager.addLayer(std::make_shared<kernel::LinkLayer>(port));
    manager.addLayer(std::make_shared<kernel::tl::TransportLayer>(timeouts));
    manager.start();
    servicePort = std::make_shared<services::ServicePort>(&manager, port);
}

ServiceBench::~ServiceBench()
{
    // The service port was given a plain pointer to the manager, so this reference goes while the
    // manager still runs.
    servicePort.reset();
    manager.stop();
}

std::shared_ptr<SimulatedApplicationDevice> ServiceBench::addDevice(std::uint16_t address)
{
    auto device = std::make_shared<SimulatedApplicationDevice>(address);
    port->bus.addModel(device);
    confirmations->addDevice(device);
    _devices.push_back(device);
    return device;
}

std::vector<SimulatedTransportDevice::Bytes> ServiceBench::sentRequests() const
{
    std::vector<SimulatedTransportDevice::Bytes> telegrams;
    for (auto& cemi : port->bus.sent())
    {
        if (!cemi.empty() && cemi[0] == 0x11)
            telegrams.push_back(std::move(cemi));
    }
    return telegrams;
}

const std::vector<std::shared_ptr<SimulatedApplicationDevice>>& ServiceBench::devices() const
{
    return _devices;
}

std::vector<SimulatedTransportDevice::Bytes> ServiceBench::sentTo(std::uint16_t address) const
{
    return sentToAddress(false, address);
}

std::vector<SimulatedTransportDevice::Bytes> ServiceBench::broadcastsSent() const
{
    return sentToAddress(true, 0);
}

std::vector<SimulatedTransportDevice::Bytes> ServiceBench::sentToAddress(bool group, std::uint16_t address) const
{
    std::vector<SimulatedTransportDevice::Bytes> telegrams;
    for (auto& cemi : port->bus.sent())
    {
        if (cemi.size() < 2 || cemi[0] != 0x11)
            continue;
        // Octet 1 is the length of the additional information, which shifts all that follows. In
        // 11 00 B0 60 00 00 12 03 it is 0, so ctrl is 2, 0x60 has the group bit clear, and octets
        // 6 and 7 give destination 0x1203.
        const std::size_t ctrl = 2u + cemi[1];
        if (cemi.size() < ctrl + 6 || ((cemi[ctrl + 1] & 0x80) != 0) != group)
            continue;
        if (((cemi[ctrl + 4] << 8) | cemi[ctrl + 5]) == address)
            telegrams.push_back(std::move(cemi));
    }
    return telegrams;
}

} // namespace tarvo::test
