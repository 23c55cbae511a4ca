/*
 * Checks how address inputs become numbers and how a request is paired with its response on a
 * simulated bus. An Exchange bundles a device service, a request prepared by it and a response
 * object; RequestResponse::run sends the request and fills the response in. An answer counts only
 * if it comes from the address asked and the validator, if there is one, agrees; until then the
 * wait goes on up to the service's time-out. Faults set on the simulated devices supply forged
 * senders, repeated answers and silence.
 */
#include "support/Outcome.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "knx/AddressParser.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "services/AddressExtraction.h"
#include "services/DeviceService.h"
#include "services/RequestResponse.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using test::Bytes;
using test::Outcome;
using test::outcomeOf;
using test::ServiceBench;
using test::SimulatedApplicationDevice;
using Clock = std::chrono::steady_clock;

namespace request_response_test {

namespace {

constexpr std::uint16_t kDevice = 0x1105;
using Request = knx::DeviceDescriptor_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DeviceDescriptor_Response_Scaffold<knx::ApplicationResponseTelegram>;

/// A device-descriptor read (type 0) prepared by a device service for the device.
struct Exchange
{
    // The address and the connection mode are set first, because setTelegramInputs prepares the
    // request from the service's inputs.
    explicit Exchange(ServiceBench& bench, std::uint16_t device = kDevice, bool connected = false)
        : service(bench.servicePort)
    {
        service.setIndividualAddress(device);
        service.setConnectionOriented(connected);
        service.setTelegramInputs(request);
    }

    DeviceService service;
    Request request;
    Response response;
};

} // namespace

// Each value goes through both extractors. Numbers and numeric text suit either kind of address,
// with 4353 being 0x1101, while dotted text is only an individual address and text with slashes
// only a group address. Numbers outside 0 to 65535 fail.
TEST(AddressExtractionTest, NumbersAndTexts)
{
    const struct
    {
        Poco::Dynamic::Var value;
        int individual; // -1: fails
        int group;
    } cases[] = {
        {static_cast<Poco::UInt16>(0x1101), 0x1101, 0x1101},
        {4353, 0x1101, 0x1101},
        {static_cast<Poco::UInt8>(7), 7, 7},
        {static_cast<Poco::Int64>(65535), 0xFFFF, 0xFFFF},
        {70000, -1, -1},
        {-1, -1, -1},
        {"0x1101", 0x1101, 0x1101},
        {"4353", 0x1101, 0x1101},
        {"4,353", 0x1101, 0x1101},
        {"1.1.1", static_cast<int>(knx::AddressParser::parseIndividual("1.1.1")), -1},
        {"1/2/3", -1, static_cast<int>(knx::AddressParser::parseGroup("1/2/3"))},
        {"70000", -1, -1},
        {"0x10000", -1, -1},
        {"-1", -1, -1},
        {"0x", -1, -1},
        {"", -1, -1},
        {"eleven", -1, -1},
        {Poco::Dynamic::Var(), -1, -1},
    };
    // Turns a failure into -1, which no unsigned short result can equal, so that both kinds of
    // result fit one table column.
    const auto extract = [](unsigned short (*extractor)(const Poco::Dynamic::Var&), const Poco::Dynamic::Var& v) {
        try
        {
            return static_cast<int>(extractor(v));
        }
        catch (const ServicesException& e)
        {
            // Compares the dynamic type, so an exception class derived from ServicesException
            // would not pass.
            EXPECT_EQ(std::type_index(typeid(e)), std::type_index(typeid(ServicesException)));
            EXPECT_EQ(e.code(), 8192);
            // Finding the text at position 0 means that the message starts with it; the rest
            // depends on the cause.
            EXPECT_EQ(e.message().rfind("Could not extract address: ", 0), 0u) << e.message();
            return -1;
        }
    };
    for (const auto& c : cases)
    {
        // An empty Var throws when it is converted to a string, hence the placeholder.
        SCOPED_TRACE(c.value.isEmpty() ? std::string("(empty)") : c.value.toString());
        EXPECT_EQ(extract(&extractIndividualAddress, c.value), c.individual);
        EXPECT_EQ(extract(&extractGroupAddress, c.value), c.group);
    }
    EXPECT_EQ(outcomeOf([] { extractIndividualAddress(70000); }).message,
              "Could not extract address: Out of range: Value too large.");
}

TEST(RequestResponseTest, AnswerFromTheDeviceAsked)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    auto other = bench.addDevice(0x1106);
    Exchange exchange(bench);
    RequestResponse::run(exchange.service, exchange.request, exchange.response);
    EXPECT_EQ(exchange.response.getSrcAddress(), kDevice);
    EXPECT_EQ(exchange.response.getPayload().getDescriptor(), (Bytes{0x07, 0x05}));
    EXPECT_EQ(device->requests(SimulatedApplicationDevice::DeviceDescriptorRead), 1u);
    EXPECT_EQ(other->requests(SimulatedApplicationDevice::DeviceDescriptorRead), 0u);

    // An answer of the right kind from another address is skipped.
    SimulatedApplicationDevice::Fault wrongSender;
    // The device still answers, but under the address of the other device, so the answer differs
    // from a good one only in its source.
    wrongSender.sender = 0x1106;
    device->setFault(SimulatedApplicationDevice::DeviceDescriptorRead, wrongSender);
    // The refused answer leaves run waiting until the time-out, so a short one keeps the test
    // quick.
    exchange.service.setTimeout(200);
    const Outcome skipped = outcomeOf([&] { RequestResponse::run(exchange.service, exchange.request, exchange.response); });
    EXPECT_EQ(skipped.type, std::type_index(typeid(ResponseTimeoutException)));
    EXPECT_EQ(skipped.code, 8196);

    // The same with a validator that accepts anything: the answer must still come from the device.
    const Outcome validated = outcomeOf([&] {
        RequestResponse::run(exchange.service, exchange.request, exchange.response, [] { return true; });
    });
    EXPECT_EQ(validated.type, std::type_index(typeid(ResponseTimeoutException)));
}

TEST(RequestResponseTest, ValidatorDecidesAmongTheDevicesAnswers)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    // The device sends its answer two times, which gives the validator a second candidate after it
    // has refused the first.
    SimulatedApplicationDevice::Fault twice;
    twice.copies = 2;
    device->setFault(SimulatedApplicationDevice::DeviceDescriptorRead, twice);
    Exchange exchange(bench);
    int candidates = 0;
    // The validator takes no arguments and looks at exchange.response, so the response must
    // already hold the candidate when it is called. The first call makes candidates 1 and refuses,
    // the second makes it 2 and accepts.
    RequestResponse::run(exchange.service, exchange.request, exchange.response,
                         [&] { return ++candidates == 2 && exchange.response.getSrcAddress() == kDevice; });
    EXPECT_EQ(candidates, 2);

    // With both copies refused, the wait ends as if no answer had come.
    exchange.service.setTimeout(200);
    EXPECT_EQ(outcomeOf([&] {
                  RequestResponse::run(exchange.service, exchange.request, exchange.response, [] { return false; });
              }).type,
              std::type_index(typeid(ResponseTimeoutException)));
}

// A negative confirmation does not end the exchange at once. If an answer arrives the run
// succeeds; only when none does is the negative confirmation reported, in place of a response
// time-out.
TEST(RequestResponseTest, NegativeConfirmationStillWaitsForTheAnswer)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    bench.confirmations->negative = true;
    Exchange exchange(bench);
    EXPECT_EQ(outcomeOf([&] { RequestResponse::run(exchange.service, exchange.request, exchange.response); }).code, 0);

    // With this fault the device gives no answer, so the run has to wait out its 300 ms.
    device->setFault(SimulatedApplicationDevice::DeviceDescriptorRead, {true});
    exchange.service.setTimeout(300);
    const auto started = Clock::now();
    const Outcome outcome = outcomeOf([&] { RequestResponse::run(exchange.service, exchange.request, exchange.response); });
    EXPECT_EQ(outcome.type, std::type_index(typeid(NegativeConfirmException)));
    EXPECT_EQ(outcome.code, 8196);
    // The bound lies 20 ms below the time-out to allow for timer inaccuracy.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(280)) << "after the whole response time-out";
}

TEST(RequestResponseTest, EarlyAnswerIsKeptAndConnectedRequestsAwaitConnectedAnswers)
{
    // The interface confirms late: the device's answer is there before the send returns.
    ServiceBench direct(ServiceBench::Direct);
    direct.addDevice(kDevice);
    // The answer arrives while the send is still waiting for its confirmation. It must be
    // collected from before the send, or run would wait for an answer that has already gone by.
    direct.confirmations->delay = std::chrono::milliseconds(50);
    Exchange early(direct);
    EXPECT_EQ(outcomeOf([&] { RequestResponse::run(early.service, early.request, early.response); }).code, 0);

    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    // The request goes out as connected data, so the kernel opens a connection first and the
    // answer has to be connected data as well.
    Exchange connected(bench, kDevice, true);
    RequestResponse::run(connected.service, connected.request, connected.response);
    EXPECT_EQ(connected.response.getTransportType(), knx::cemi::Frame::T_Data_Connected);
    // For connected data the kernel needs a longer flow time-out than the 1000 ms asked for.
    EXPECT_EQ(bench.servicePort->getFlowTimeout(connected.response, 1000), 10000u);
    EXPECT_EQ(device->connectRequests(), 1u);
}

TEST(RequestResponseTest, GroupExchangeMatchesTheDestination)
{
    ServiceBench bench;
    DeviceService service(bench.servicePort);
    service.setTimeout(300);
    Request request;
    service.setTelegramInputs(request);
    // Set after setTelegramInputs, so that the group destination replaces the one taken from the
    // service.
    request.setAddressType(1);
    request.setDestAddress(0x0A01);
    // The first reply goes to group 0x0A02 and the second to 0x0A01, the group asked. Any device
    // may answer a group, so the destination decides and not the source: 0x1202 as the sender
    // shows that the first reply was skipped.
    bench.remote->script(test::SimulatedRemoteDevices::request(0x0A01, {0x03, 0x00}),
                         {{test::SimulatedRemoteDevices::indication(0x1201, 0x0A02, {0x03, 0x40, 0x01, 0x02}, true)},
                          {test::SimulatedRemoteDevices::indication(0x1202, 0x0A01, {0x03, 0x40, 0x03, 0x04}, true)}});
    Response response;
    RequestResponse::runGroup(service, request, response);
    EXPECT_EQ(response.getSrcAddress(), 0x1202);
}

// A service without a port fails with an exception of its own before any telegram is exchanged.
TEST(RequestResponseTest, ServiceWithoutPort)
{
    DeviceService service;
    Request request;
    Response response;
    EXPECT_THROW(RequestResponse::run(service, request, response), ServicePortNotSetException);
}

} // namespace request_response_test
