#pragma once

#include "access/core/KnxPacket.h"
#include "access/core/MockPort.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "access/ldm/LocalDeviceManager.h"
#include "support/SimulatedBus.h"

#include <atomic>
#include <memory>

namespace tarvo::test {

/// The mock port with a simulated bus as its transport: telegrams go to the bus and are
/// reported as sent; with `waitForConfirm` the send path waits for the interface's
/// confirmation as a confirming interface's port does. The interface queries are the mock
/// port's unless a test overrides them through the hooks.
class SimulatedBusPort : public access::MockPort
{
public:
    /// The cEMI implementation also stands in for EMI1 and EMI2, so that protocol choices
    /// can be exercised; its class tells which protocol the manager was switched to.
    SimulatedBusPort() : SimulatedBusPort(creators()) {}
    /// With the given local device management (the real ones: LocalDeviceManager::defaultCreators()).
    explicit SimulatedBusPort(access::LocalDeviceManager::Creators creators)
        : MockPort(std::move(creators)), bus(*this)
    {
        enableRxQueue(true);
    }
    /// A re-initialisation after a reset and the bus thread, which delivers through this
    /// port's receive route, end before any part of the port goes (the re-initialisation first:
    /// it may wait for the bus). A subclass that overrides port operations or that a delivery
    /// may still reach does both in its own destructor first.
    ~SimulatedBusPort() override
    {
        stopReinitialization();
        bus.stop();
        stopWorkers();
    }

    /// An EMI1 (1) or EMI2 (2) interface managed by the real local device management: the bus
    /// carries the interface's form, and the port asks the interface for its layer, media and
    /// APDU length.
    struct EmiInterface
    {
        unsigned int protocol;
    };
    explicit SimulatedBusPort(EmiInterface interface)
        : SimulatedBusPort(access::LocalDeviceManager::defaultCreators())
    {
        supportedProtocols = interface.protocol;
        readProtocol = interface.protocol;
        askInterface = true;
        emiWire = true;
    }
    /// The confirming send path in front of an interface whose wire carries its own form once
    /// EMI1 or EMI2 is chosen, with the stand-in local device management.
    struct EmiWire
    {
    };
    explicit SimulatedBusPort(EmiWire) : SimulatedBusPort()
    {
        waitForConfirm = true;
        emiWire = true;
    }

    std::atomic<bool> waitForConfirm{false};
    /// When set the bus carries the interface's own form (EMI1 or EMI2 once that protocol is
    /// chosen), as behind a USB interface: telegrams reach the bus converted from cEMI, and
    /// everything the bus delivers is converted to cEMI before the receive route, so scripted
    /// answers are written in the interface's form.
    std::atomic<bool> emiWire{false};
    std::atomic<unsigned int> supportedProtocols{4};
    std::atomic<unsigned int> readProtocol{4};
    std::atomic<unsigned int> supportedLayers{1};
    /// When true the layer, media and APDU length come from the bus's property table
    /// (the KNX port's own forms over the local device manager).
    std::atomic<bool> askInterface{false};
    SimulatedBus bus;

    void routeRx(std::shared_ptr<connector::Packet> packet) override
    {
        if (emiWire)
        {
            if (const auto telegram = access::KnxPacket::convert(packet))
                packet = wrapFromInterfaceEmiFormat(telegram, true);
        }
        MockPort::routeRx(std::move(packet));
    }

    template <unsigned int P>
    struct StandIn : access::LocalDeviceManagementEmiC
    {
        using LocalDeviceManagementEmiC::LocalDeviceManagementEmiC;
    };

    static access::LocalDeviceManager::Creators creators()
    {
        return {{1, [](access::KnxPort& p) { return std::make_shared<StandIn<1>>(p); }},
                {2, [](access::KnxPort& p) { return std::make_shared<StandIn<2>>(p); }},
                {4, [](access::KnxPort& p) { return std::make_shared<access::LocalDeviceManagementEmiC>(p); }}};
    }

protected:
    void txImpl(std::shared_ptr<connector::Packet> packet) override
    {
        const auto transmit = [this](const std::shared_ptr<access::KnxPacket>& telegram) {
            bus.transmit(telegram->getBuffer());
        };
        if (waitForConfirm)
        {
            sendWithConfirm(packet, transmit);
        }
        else if (const auto telegram = access::KnxPacket::convert(packet))
        {
            transmit(toWire(telegram));
        }
        routeTx(std::move(packet));
    }
    /// The telegram as the interface takes it when no confirmation is awaited (the confirming
    /// path converts it itself).
    std::shared_ptr<access::KnxPacket> toWire(const std::shared_ptr<access::KnxPacket>& telegram)
    {
        return emiWire ? wrapToInterfaceEmiFormat(telegram) : telegram;
    }
    unsigned int readSupportedProtocolsImpl() override { return supportedProtocols; }
    unsigned int readProtocolImpl() override { return readProtocol; }
    unsigned int readSupportedLayersImpl() override { return supportedLayers; }
    unsigned int writeLayerImpl(unsigned int layer) override
    {
        return askInterface ? KnxPort::writeLayerImpl(layer) : MockPort::writeLayerImpl(layer);
    }
    unsigned int readLayerImpl() override { return askInterface ? KnxPort::readLayerImpl() : MockPort::readLayerImpl(); }
    unsigned int readMediaTypesImpl() override
    {
        return askInterface ? KnxPort::readMediaTypesImpl() : MockPort::readMediaTypesImpl();
    }
    unsigned int getMaxApduLengthImpl() override
    {
        return askInterface ? KnxPort::getMaxApduLengthImpl() : MockPort::getMaxApduLengthImpl();
    }
};

} // namespace tarvo::test
