#pragma once

#include "TunnelFixture.h"

#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "support/SimulatedBus.h"

#include <memory>

namespace tarvo::test {

/// A device-management connector against the fake server, whose property table answers the
/// M_ telegrams of the channel: object 0, property 0x38 (maximum APDU length) holds 0x00FE.
class ManagementFixture : public ConnectorFixture<access::DeviceConfigurationConnector>
{
public:
    static constexpr std::uint8_t MaxApduLengthProperty = 0x38;

    explicit ManagementFixture(bool autoDisconnect, Transport transport = Transport::Udp)
        : ConnectorFixture(transport, std::make_unique<access::DeviceConfigurationConnector>(autoDisconnect))
    {
        table->set(0x0000, MaxApduLengthProperty, 2, {0x00, 0xFE});
        server.addModel(table);
    }

    /// Idle checks every `period` ms.
    void idleCheckEvery(long period)
    {
        auto timeouts = connector->getTimeouts();
        timeouts.autoDisconnect = period;
        connector->setTimeouts(timeouts);
    }

    /// M_PropRead.req of the maximum APDU length, and the confirmation the table gives.
    static Bytes propRead() { return Bytes{0xFC, 0x00, 0x00, 0x01, MaxApduLengthProperty, 0x10, 0x01}; }
    static Bytes propReadCon() { return Bytes{0xFB, 0x00, 0x00, 0x01, MaxApduLengthProperty, 0x10, 0x01, 0x00, 0xFE}; }

    /// Sends the read and expects its confirmation back.
    void readProperty()
    {
        send(propRead());
        const auto answers = delivered(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], propReadCon());
    }

    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
};

} // namespace tarvo::test
