/*
 * Checks how the service decides whether an individual address is free: it connects to the
 * address, reads the device descriptor and closes the connection. A T_Connect confirmed negatively
 * or not in time means free; an answer or a disconnection by the device means in use; other
 * failures are thrown and leave the output untouched. The tests turn sent telegrams into names of
 * transport services, so that a case can state the exact order expected on the bus.
 */
#include "support/Outcome.h"
#include "support/ServiceBench.h"

#include "services/DeviceDescriptorType0Read.h"
#include "services/IsIndividualAddressFree.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

using namespace tarvo;
using namespace tarvo::services;
using test::Outcome;
using test::ServiceBench;
using test::SimulatedApplicationDevice;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kAddress = 0x1105;
// A text in an output that otherwise holds a boolean, so that a failed run would show up whether
// it wrote true or false.
const std::string kUnset = "unset";

/// The transport service of each telegram sent to the address, in order.
std::vector<std::string> trafficTo(const ServiceBench& bench, std::uint16_t address)
{
    std::vector<std::string> services;
    for (const auto& cemi : bench.sentTo(address))
    {
        // In cEMI the message code, the info length and the additional info come first, then two
        // control bytes, two addresses of two bytes each and the length byte, which makes 7 before
        // the TPCI. Without additional info that is index 9.
        const std::uint8_t tpci = cemi[2u + cemi[1] + 7];
        // Connect and disconnect have no sequence number and are compared whole. The masks below
        // ignore the four sequence bits, so 0xC2 and 0xC6 both count as T_ACK. In connected data
        // the low two bits belong to the APCI and are ignored too, as in 0x43. A T_NAK, 0xC3,
        // comes out as other.
        if (tpci == 0x80)
            services.emplace_back("T_Connect");
        else if (tpci == 0x81)
            services.emplace_back("T_Disconnect");
        else if ((tpci & 0xC3) == 0xC2)
            services.emplace_back("T_ACK");
        else if ((tpci & 0xC0) == 0x40)
            services.emplace_back("T_Data_Connected");
        else
            services.emplace_back("other");
    }
    return services;
}

Outcome runTest(IsIndividualAddressFree& test, unsigned short address = kAddress)
{
    return test::outcomeOf([&] { test.run(address); });
}

} // namespace

TEST(IsIndividualAddressFreeTest, DefaultsAndViews)
{
    IsIndividualAddressFree test;
    EXPECT_EQ(test.getServiceType(), "IsIndividualAddressFree");
    EXPECT_FALSE(test.getProperty("output.IsFree").extract<bool>());
    // The flag is off by default, yet run() opens a connection all the same, as the traffic in the
    // cases below shows.
    EXPECT_FALSE(test.isConnectionOriented());
    EXPECT_EQ(test.getMaxApduLength(), 15);
    IsIndividualAddressFree_In(test).setIndividualAddress(0x1203);
    EXPECT_EQ(IsIndividualAddressFree_In(test).getIndividualAddress(), 0x1203);
    test.setProperty("input.IndividualAddress", "1.2.4");
    EXPECT_EQ(IsIndividualAddressFree_In(test).getIndividualAddress(), 0x1204);
    IsIndividualAddressFree_Out(test).setIsFree(true);
    EXPECT_TRUE(IsIndividualAddressFree_Out(test).getIsFree());
    // A number is converted as well: 0 reads back as false.
    test.setProperty("output.IsFree", 0);
    EXPECT_FALSE(IsIndividualAddressFree_Out(test).getIsFree());
}

TEST(IsIndividualAddressFreeTest, VerdictsThroughTheKernel)
{
    using Script = std::function<void(ServiceBench&)>;
    // Builds a script that adds a device at kAddress and then applies the change, if there is one.
    // The inner lambda copies the change because it runs after deviceAt has returned.
    const auto deviceAt = [](std::function<void(SimulatedApplicationDevice&)> change = nullptr) -> Script {
        return [change](ServiceBench& bench) {
            auto device = bench.addDevice(kAddress);
            if (change)
                change(*device);
        };
    };
    const struct
    {
        const char* what;
        Script script;
        Outcome outcome;
        bool isFree; // of a success
        // Compared as a whole, so an extra or missing telegram fails the case. A T_Disconnect is
        // expected after a normal answer and after a missing confirmation, but not when the device
        // has closed the connection itself.
        std::vector<std::string> traffic;
    } cases[] = {
        {"nobody acknowledges the T_Connect", [](ServiceBench& b) { b.confirmations->negativeToFreeAddresses = true; },
         {}, true, {"T_Connect"}},
        {"the device answers", deviceAt(), {}, false, {"T_Connect", "T_Data_Connected", "T_ACK", "T_Disconnect"}},
        {"the device rejects the connection before the interface confirms it",
         [](ServiceBench& b) {
             // The 50 ms let the device's rejection overtake the confirmation of the T_Connect. A
             // rejection proves that somebody is there, so the address is in use.
             b.confirmations->delay = std::chrono::milliseconds(50);
             b.addDevice(kAddress)->acceptConnect = false;
         },
         {}, false, {"T_Connect"}},
        {"the T_Connect is not confirmed in time", [](ServiceBench& b) { b.confirmations->confirm = false; }, {}, true,
         {"T_Connect", "T_Disconnect"}},
        {"the device disconnects during the read",
         deviceAt([](SimulatedApplicationDevice& d) { d.disconnectAt = 1; }), {}, false,
         {"T_Connect", "T_Data_Connected"}},
        {"the device has no descriptor type 0",
         deviceAt([](SimulatedApplicationDevice& d) {
             // The device then answers, but negatively. The service passes this on as an error and
             // does not turn it into a verdict, although somebody did reply.
             d.withState([](SimulatedApplicationDevice::State& s) { s.descriptors.erase(0); });
         }),
         {typeid(NegativeResponseException), 8206, "Get DeviceDescriptorType::Error"}, false,
         {"T_Connect", "T_Data_Connected", "T_ACK"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        // A device at a neighbouring address; its connect count has to stay 0, whatever happens at
        // kAddress.
        auto bystander = bench.addDevice(0x1106);
        c.script(bench);
        IsIndividualAddressFree test(bench.servicePort);
        test.setTimeout(400);
        test.setProperty("output.IsFree", kUnset);

        const Outcome outcome = runTest(test);
        EXPECT_EQ(outcome.type, c.outcome.type) << outcome.text;
        EXPECT_EQ(outcome.code, c.outcome.code);
        EXPECT_EQ(outcome.message, c.outcome.message);
        EXPECT_EQ(test.getErrorCode(), c.outcome.code);
        // The typed view is used only after a success. After a failure the property still holds
        // the text, which is therefore compared as a string.
        if (c.outcome.code == 0)
            EXPECT_EQ(IsIndividualAddressFree_Out(test).getIsFree(), c.isFree);
        else
            EXPECT_EQ(test.getProperty("output.IsFree").toString(), kUnset);
        EXPECT_EQ(trafficTo(bench, kAddress), c.traffic);
        EXPECT_EQ(bystander->connectRequests(), 0u);
    }
}

TEST(IsIndividualAddressFreeTest, RejectionAfterTheConfirmationIsAnAddressInUse)
{
    // The device's T_Disconnect reaches the kernel after the T_Connect was confirmed: the
    // transport layer then refuses the read (or, later still, the read ends disconnected).
    ServiceBench bench;
    auto device = bench.addDevice(kAddress);
    device->acceptConnect = false;
    IsIndividualAddressFree test(bench.servicePort);
    const Outcome outcome = runTest(test);
    EXPECT_EQ(outcome.code, 0) << outcome.text;
    EXPECT_FALSE(IsIndividualAddressFree_Out(test).getIsFree());
    const auto traffic = trafficTo(bench, kAddress);
    // Whether the read still went out depends on timing, so the full sequence is not compared.
    // What holds either way is that no T_Disconnect answers the one from the device.
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), "T_Disconnect"), 0);
}

// The same object tests the same address twice, which works only if the first run leaves no
// connection behind.
TEST(IsIndividualAddressFreeTest, ClosedConnectionAndANewTestOfTheSameAddress)
{
    ServiceBench bench;
    auto device = bench.addDevice(kAddress);
    IsIndividualAddressFree test(bench.servicePort);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        EXPECT_EQ(runTest(test).code, 0);
        EXPECT_FALSE(IsIndividualAddressFree_Out(test).getIsFree());
        // Waits for the bus first, so that the T_Disconnect has been delivered before the device
        // is asked for its state.
        EXPECT_TRUE(bench.port->bus.waitIdle(0));
        EXPECT_FALSE(device->isConnected());
    }
    // Two connects and two descriptor reads: the second verdict comes from the bus again and not
    // from the first run.
    EXPECT_EQ(device->connectRequests(), 2u);
    EXPECT_EQ(device->requests(SimulatedApplicationDevice::DeviceDescriptorRead), 2u);
}

TEST(IsIndividualAddressFreeTest, AddressZeroSendsNothing)
{
    ServiceBench bench;
    IsIndividualAddressFree test(bench.servicePort);
    const Outcome outcome = runTest(test, 0);
    EXPECT_EQ(outcome.type, std::type_index(typeid(InvalidInputParameterException)));
    EXPECT_EQ(outcome.code, 8197);
    EXPECT_EQ(outcome.message, "input.IndividualAddress");
    // The address is checked before the connection is opened, so not even a T_Connect goes out.
    EXPECT_TRUE(bench.port->bus.sent().empty());
}

TEST(IsIndividualAddressFreeTest, ClosingEndsWithTheDisconnectionAndPassesOtherErrors)
{
    ServiceBench bench;
    auto device = bench.addDevice(kAddress);
    DeviceDescriptorType0Read read(bench.servicePort);
    // This makes the read leave its connection open after run(), which gives the close below
    // something to end. If it were not open, the rest would prove nothing, hence the ASSERT.
    read.setConnectionOriented(true);
    read.run(kAddress);
    ASSERT_TRUE(device->isConnected());

    IsIndividualAddressFree test(bench.servicePort);
    // closeTransportLayerConnection() takes no argument and uses the input address, so this has to
    // be set first. It closes a connection that another service opened on the same port.
    test.setIndividualAddress(kAddress);
    EXPECT_EQ(test::outcomeOf([&] { test.closeTransportLayerConnection(); }).code, 0);
    EXPECT_TRUE(bench.port->bus.waitIdle(0));
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ(trafficTo(bench, kAddress).back(), "T_Disconnect");

    // Through the kernel a T_Disconnect fails otherwise only when the stack stops or the port
    // is cancelled: that error is the caller's.
    const std::size_t sent = bench.port->bus.sent().size();
    bench.servicePort->cancel();
    const Outcome cancelled = test::outcomeOf([&] { test.closeTransportLayerConnection(); });
    EXPECT_EQ(cancelled.type, std::type_index(typeid(OperationCancelledException)));
    EXPECT_EQ(cancelled.code, 8195);
    // The cancelled port stops the T_Disconnect before it reaches the bus, so the count stays the
    // same.
    EXPECT_EQ(bench.port->bus.sent().size(), sent);
}

// No timeout is set here, so the run takes nearly ten seconds or more, unlike the cases above with
// their 400 ms. A device that accepts the connection but stays silent gives no verdict, and the
// timeout goes to the caller.
TEST(IsIndividualAddressFreeSlowTest, AcceptedConnectionWithoutAnswerFailsWithTheReadsTimeout)
{
    ServiceBench bench;
    auto device = bench.addDevice(kAddress);
    device->answerRequests = false;
    IsIndividualAddressFree test(bench.servicePort);
    test.setProperty("output.IsFree", kUnset);
    const auto started = Clock::now();
    const Outcome outcome = runTest(test);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(9900));
    EXPECT_EQ(outcome.type, std::type_index(typeid(ResponseTimeoutException)));
    EXPECT_EQ(outcome.code, 8196);
    EXPECT_EQ(test.getProperty("output.IsFree").toString(), kUnset);
    // One data telegram: the device acknowledged it, so the transport layer had no reason to
    // repeat it, and the service does not ask again.
    EXPECT_EQ(device->dataTelegrams(), 1u) << "acknowledged, never answered";
}
