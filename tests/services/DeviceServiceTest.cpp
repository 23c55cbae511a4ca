/*
 * Checks two general services on their own: their default inputs, the validation that run()
 * performs, and the addressing fields they write into a request telegram. The first three tests
 * set no port, since run() succeeds or fails there on the inputs alone. The last test uses a bench
 * to check what carries over when one service is built from another.
 */
#include "support/Outcome.h"
#include "support/ServiceBench.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/BroadcastService.h"
#include "services/DeviceService.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <string>

using namespace tarvo;
using namespace tarvo::services;

namespace {

using Request = knx::DeviceDescriptor_Read_Scaffold<knx::ApplicationRequestTelegram>;

/// How a run of the service ends: validation fails before anything is sent.
test::Outcome validationOf(DeviceService& service)
{
    return test::outcomeOf([&] { service.run(); });
}

} // namespace

TEST(DeviceServiceTest, DefaultsAndValidation)
{
    DeviceService service;
    EXPECT_EQ(service.getServiceType(), "DeviceService");
    EXPECT_EQ(service.getProperty("input.IndividualAddress").extract<Poco::UInt16>(), 0x1101);
    EXPECT_EQ(service.getProperty("input.MaxApduLength").extract<Poco::UInt16>(), 15);
    EXPECT_EQ(service.getProperty("input.ConnectionOriented").extract<bool>(), false);
    EXPECT_EQ(validationOf(service).code, 0);
    EXPECT_THROW(service.getAvailableApduLength(), ServicePortNotSetException) << "the offset is the port's";

    const std::string range = "input.MaxApduLength (valid range = 15 - 254)";
    const struct
    {
        const char* key;
        // Values are set by property key, as numbers or as text. The limits 15 and 254 belong to
        // the range, 14 and 255 do not. The text 0.0.0 converts to address 0 and is refused like
        // the number 0 (8197), whereas text that is no address fails in the conversion (8192).
        Poco::Dynamic::Var value;
        int code;
        std::string message;
    } cases[] = {
        {"input.MaxApduLength", 15, 0, ""},
        {"input.MaxApduLength", 254, 0, ""},
        {"input.MaxApduLength", 14, 8197, range},
        {"input.MaxApduLength", 255, 8197, range},
        {"input.IndividualAddress", 0, 8197, "input.IndividualAddress"},
        {"input.IndividualAddress", "0.0.0", 8197, "input.IndividualAddress"},
        {"input.IndividualAddress", "1.1.9", 0, ""},
        {"input.IndividualAddress", "no address", 8192, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString());
        DeviceService candidate;
        candidate.setProperty(c.key, c.value);
        const auto outcome = validationOf(candidate);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(candidate.getErrorCode(), c.code);
        if (c.code == 8197)
        {
            EXPECT_EQ(outcome.message, c.message);
        }
        if (c.code == 8192)
        {
            // With start position 0, rfind can match only at the beginning, so this tests for a
            // prefix; the text after it is not compared.
            EXPECT_EQ(outcome.message.rfind("Could not extract address: ", 0), 0u) << outcome.message;
        }
    }
}

TEST(DeviceServiceTest, TelegramAddressesTheDevice)
{
    for (const bool connected : {false, true})
    {
        SCOPED_TRACE(connected ? "connection-oriented" : "connectionless");
        DeviceService service;
        service.setProperty("input.IndividualAddress", "0x1105");
        service.setConnectionOriented(connected);
        Request request;
        // Priority 3 and flag 0 differ from the values expected below, so the checks fail if
        // setTelegramInputs leaves either field untouched.
        request.setPriority(3);
        request.setSystemBroadcastFlag(0);
        service.setTelegramInputs(request);
        EXPECT_EQ(request.getDestAddress(), 0x1105);
        EXPECT_EQ(request.getTransportType(),
                  connected ? knx::cemi::Frame::T_Data_Connected : knx::cemi::Frame::T_Data_Individual);
        EXPECT_EQ(request.getPriority(), 0);
        EXPECT_EQ(request.getSystemBroadcastFlag(), 1);
        EXPECT_EQ(request.getHopCount(), 6);
        EXPECT_EQ(request.getApci(), 0x300);
    }
}

TEST(BroadcastServiceTest, TelegramGoesToEveryDevice)
{
    BroadcastService service;
    EXPECT_EQ(service.getServiceType(), "BroadcastService");
    EXPECT_EQ(service.getProperty("input.SystemBroadcast").extract<bool>(), false);
    EXPECT_TRUE(service.run());
    for (const bool system : {false, true})
    {
        service.setSystemBroadcast(system);
        EXPECT_EQ(service.isBroadcast(), !system);
        knx::IndividualAddress_Read_Scaffold<knx::ApplicationRequestTelegram> request;
        // The request starts out addressed to one device; setTelegramInputs has to turn it into a
        // broadcast, with destination 0 and group addressing.
        request.setDestAddress(0x1105);
        request.setAddressType(0);
        service.setTelegramInputs(request);
        EXPECT_EQ(request.getDestAddress(), 0);
        EXPECT_TRUE(request.isGroupAddress());
        EXPECT_EQ(request.getTransportType(), knx::cemi::Frame::T_Data_Broadcast);
        // The flag is inverted: 0 marks a system broadcast, 1 an ordinary one.
        EXPECT_EQ(request.getSystemBroadcastFlag(), system ? 0 : 1);
        EXPECT_EQ(request.getPriority(), 0);
    }
}

TEST(DeviceServiceTest, MadeFromAnotherServiceTakesItsPortAndInputs)
{
    test::ServiceBench bench;
    BroadcastService broadcast(bench.servicePort);
    broadcast.setTimeout(5000);
    // An output of the source service, which shows below that construction takes over inputs but
    // not outputs.
    broadcast.setProperty("output.kept", 1);

    DeviceService device(broadcast);
    EXPECT_EQ(device.getServicePortPtr(), bench.servicePort);
    EXPECT_EQ(device.getTimeout(), 5000u);
    EXPECT_EQ(device.getServiceType(), "DeviceService");
    EXPECT_EQ(device.getIndividualAddress(), 0x1101);
    EXPECT_EQ(device.getMaxApduLength(), 15);
    // The input of the other service type comes along, while the inputs that service did not have
    // start at their defaults, 0x1101 and 15.
    EXPECT_TRUE(device.hasPropertyKey("input.SystemBroadcast"));
    EXPECT_FALSE(device.hasPropertyKey("output.kept"));
    // Equality here means that this bench's port takes nothing off the APDU length.
    EXPECT_EQ(device.getAvailableApduLength(), device.getMaxApduLength());

    device.setIndividualAddress(0x1205);
    device.setConnectionOriented(true);
    // A copy of the same type keeps the address and transport that were set, so 0x1205 is expected
    // and not the default 0x1101.
    const DeviceService copy(device);
    EXPECT_EQ(copy.getIndividualAddress(), 0x1205);
    EXPECT_TRUE(copy.isConnectionOriented());
    EXPECT_EQ(copy.getServicePortPtr(), bench.servicePort);
}
