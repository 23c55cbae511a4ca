#pragma once

#include "access/core/KnxPacket.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "connector/Packet.h"
#include "support/EventRecorder.h"
#include "support/Eventually.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

using Transport = FakeKnxNetIpServer::Transport;

/// Times short enough for fast tests; no keep-alive unless a test asks for one.
inline access::KnxNetIpConnector::Timeouts fastTimeouts()
{
    access::KnxNetIpConnector::Timeouts t;
    t.connect = 400;
    t.disconnect = 200;
    t.connectionState = 300;
    t.dataAck = 200;
    t.featureResponse = 300;
    t.keepAliveTick = 600000;
    t.connectResponsePause = 0;
    return t;
}

/// Fast times with a keep-alive due at every 50 ms tick.
inline access::KnxNetIpConnector::Timeouts keepAliveTimeouts()
{
    access::KnxNetIpConnector::Timeouts t = fastTimeouts();
    t.keepAliveTick = 50;
    t.keepAliveInterval = 100;
    return t;
}

/// An L_Data.req of a GroupValue_Write 1 from 1.1.250 to 1/0/1; `tag` marks it.
inline Bytes groupWrite(std::uint8_t tag = 0x01)
{
    return Bytes{0x11, 0x00, 0xBC, 0xE0, 0x11, 0xFA, 0x08, 0x01, 0x01, 0x00, static_cast<std::uint8_t>(0x80 | (tag & 0x3F))};
}

/// An L_Data.ind of the bus carrying `tag`.
inline Bytes indication(std::uint8_t tag)
{
    return Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x08, 0x01, 0x01, 0x00, static_cast<std::uint8_t>(0x80 | (tag & 0x3F))};
}

/// A connector of class C against the fake server, over the fixture's transport.
template <class C>
class ConnectorFixture
{
public:
    explicit ConnectorFixture(Transport transport = Transport::Udp, std::unique_ptr<C> made = std::make_unique<C>())
        : transport(transport), connector(std::move(made))
    {
        connector->setTimeouts(fastTimeouts());
        connector->setCoreVersion(2);
        connector->enableSignals(true);
        connector->keepSignalsEnabled(true);
        connector->enableRxQueue(true);
        events = std::make_unique<EventRecorder>(*connector);
    }

    ~ConnectorFixture()
    {
        events.reset();
        connector.reset();
    }

    bool tcp() const { return transport == Transport::Tcp; }

    void setSettings()
    {
        connector->setSettings(FakeKnxNetIpServer::Host, FakeKnxNetIpServer::Host,
                               tcp() ? server.tcpPort() : server.udpPort(),
                               knx::HostProtocol{tcp() ? access::KnxNetIpConnector::HostProtocolTcp
                                                       : access::KnxNetIpConnector::HostProtocolUdp},
                               false);
    }

    /// Opens and waits until the opening events were delivered, so that a test's later
    /// clear() of the recorder starts after them.
    void open()
    {
        setSettings();
        connector->open();
        events->waitFor(2);
    }

    void send(const Bytes& cemi) { connector->send(std::make_shared<access::KnxPacket>(cemi)); }

    /// The cEMI telegrams the connector handed up, in order, within the limit (its receive
    /// queue also shows every raw KNXnet/IP frame; those are skipped).
    std::vector<Bytes> delivered(std::size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(1000))
    {
        std::vector<Bytes> out;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (out.size() < count && std::chrono::steady_clock::now() < end)
        {
            try
            {
                if (const auto packet = access::KnxPacket::convert(connector->waitReceive(20)))
                    out.push_back(packet->getBuffer());
            }
            catch (const Poco::TimeoutException&)
            {
            }
        }
        return out;
    }

    /// Nothing handed up within the limit.
    bool nothingDelivered(std::chrono::milliseconds limit = std::chrono::milliseconds(150))
    {
        return delivered(1, limit).empty();
    }

    /// The events so far, once `last` was raised (bounded).
    std::vector<unsigned long> eventsUntil(unsigned long last)
    {
        events->waitFor(last);
        std::vector<unsigned long> all = events->events();
        // Property changes (the last error's keys) are not connection events.
        all.erase(std::remove(all.begin(), all.end(), 12ul), all.end());
        return all;
    }

    /// The frame the server receives from the client of this transport.
    Bytes lastReceived(std::uint16_t serviceType) const
    {
        const auto all = server.received(serviceType);
        return all.empty() ? Bytes() : all.back();
    }

    FakeKnxNetIpServer server;
    Transport transport;
    std::unique_ptr<C> connector;
    std::unique_ptr<EventRecorder> events;
};

/// A tunnelling connector against the fake server.
using TunnelFixture = ConnectorFixture<access::TunnelingConnector>;

/// The fixture over UDP and over TCP.
class TunnelOverBoth : public ::testing::TestWithParam<Transport>
{
protected:
    TunnelFixture f{GetParam()};
};

inline std::string transportName(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Udp ? "Udp" : "Tcp";
}

} // namespace tarvo::test
