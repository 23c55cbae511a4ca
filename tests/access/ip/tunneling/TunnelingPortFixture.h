#pragma once

// The tunnelling port against the fake server on loopback: the port fixture and the test suite
// that runs over UDP and over TCP (instantiated in TunnelingPortTest.cpp).

#include "access/core/KnxPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/TunnelFixture.h"

#include "support/EventRecorder.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/SimulatedBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::test::tunneling {

using access::KnxPacket;
using access::TunnelingPort;

constexpr std::uint8_t kMaxApduLengthProperty = 0x38;

/// M_PropRead.req of the maximum APDU length.
inline Bytes propRead()
{
    return Bytes{0xFC, 0x00, 0x00, 0x01, kMaxApduLengthProperty, 0x10, 0x01};
}

/// Events without the property-modified ones.
inline std::vector<unsigned long> withoutModified(std::vector<unsigned long> events)
{
    events.erase(std::remove(events.begin(), events.end(), 12ul), events.end());
    return events;
}

/// A tunnelling port against the fake server: version 1 by default (core 1, tunnelling 1, UDP
/// only); version 2 gives core 2, tunnelling 2, two slots 1.1.240 and 1.1.241 and the extended
/// device information. The server's property table answers the maximum APDU length, its bus
/// confirms every L_Data.req.
class PortFixture
{
public:
    explicit PortFixture(Transport transport = Transport::Udp, bool versionTwo = false) : transport(transport)
    {
        server.configure([versionTwo](FakeKnxNetIpServer::Script& script) {
            script.maxChannels = 4;
            if (!versionTwo)
                return;
            script.device.families = {{2, 2}, {3, 1}, {4, 2}};
            script.device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{254, {{0x11F0, 0x07}, {0x11F1, 0x07}}};
            script.device.extended = FakeKnxNetIpServer::ExtendedInfo{};
        });
        table->set(0x0000, kMaxApduLengthProperty, 2, {0x00, 0xFE});
        server.addModel(table);
        server.addModel(std::make_shared<SimulatedConfirmations>());
        port->setTimeouts(fastTimeouts());
        port->enableSignals(true);
        port->keepSignalsEnabled(true);
        port->setIpAddress(FakeKnxNetIpServer::Host);
        port->setNetworkInterface(FakeKnxNetIpServer::Host);
        port->setServerPort(server.udpPort());
        port->setTransportProtocol(transport == Transport::Tcp ? 2 : 1);
        sentConnection = port->getPacketSignalTx().connect([this](std::shared_ptr<tarvo::connector::Packet> packet) {
            if (const auto telegram = KnxPacket::convert(packet))
            {
                std::lock_guard<std::mutex> lock(sentMutex);
                sentTelegrams.push_back(telegram->getBuffer());
            }
        });
    }

    ~PortFixture()
    {
        sentConnection.disconnect();
        events.reset();
        port.reset();
    }

    void open()
    {
        port->open();
        ASSERT_TRUE(port->isOpen());
    }

    void send(const Bytes& cemi) { port->send(std::make_shared<KnxPacket>(cemi)); }

    Transport transport;
    FakeKnxNetIpServer server;
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    std::unique_ptr<TunnelingPort> port = std::make_unique<TunnelingPort>();
    std::unique_ptr<EventRecorder> events = std::make_unique<EventRecorder>(*port);
    /// How often the port reported these octets as sent, after a bounded wait for `expected`.
    std::size_t sentCount(const Bytes& cemi, std::size_t expected)
    {
        std::size_t count = 0;
        for (int i = 0; i < 100; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(sentMutex);
                count = static_cast<std::size_t>(std::count(sentTelegrams.begin(), sentTelegrams.end(), cemi));
            }
            if (count >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return count;
    }

    std::mutex sentMutex;
    std::vector<Bytes> sentTelegrams;
    boost::signals2::scoped_connection sentConnection;
};

class TunnelingPortOverBoth : public ::testing::TestWithParam<Transport>
{
};

} // namespace tarvo::test::tunneling
