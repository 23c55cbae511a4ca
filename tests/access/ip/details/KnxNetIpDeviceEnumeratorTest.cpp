// Searches on the loopback interface: the fake server's discovery socket is in the system-setup
// group there, on a port of its own. Searches of every interface (enumerate()) run only in a
// network namespace of the test's own (the knxd tests).

#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include "knx/IpAddress.h"
#include "knx/Maker.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/LogCapture.h"

#include <Poco/Net/NetException.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tarvo::test;
using tarvo::access::KnxNetIpDevice;
using tarvo::access::KnxNetIpDeviceEnumerator;
using Script = FakeKnxNetIpServer::Script;
using Reply = FakeKnxNetIpServer::Reply;
using Bytes = FakeKnxNetIpServer::Bytes;
using Families = KnxNetIpDevice::ServiceFamilies;
using std::chrono::milliseconds;

namespace {

// Only the friendly name differs from the fake server's default device, so a test can tell two
// answers apart by it.
FakeKnxNetIpServer::Device named(const std::string& name)
{
    FakeKnxNetIpServer::Device device;
    device.name = name;
    return device;
}

// Keeps the order of the records, so a comparison with a list of names checks the order of arrival
// as well as the content.
std::vector<std::string> names(const KnxNetIpDeviceEnumerator::Devices& devices)
{
    std::vector<std::string> out;
    for (const KnxNetIpDevice& device : devices)
        out.push_back(device.getDeviceFriendlyName());
    return out;
}

// Joins a scripted server and the enumerator under test. A test first scripts the server with
// configure(), then calls search() and reads the devices, the elapsed time and the requests the
// server received.
class LoopbackSearch : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the server's port is known here. Without
    // this call the search would go to the enumerator's default port, 3671.
    LoopbackSearch() { enumerator.setServerPortNumber(server.discoveryPort()); }

    /// enumerate(127.0.0.1), timed.
    const KnxNetIpDeviceEnumerator::Devices& search()
    {
        const auto start = std::chrono::steady_clock::now();
        // The result is passed on by reference, so it has to refer to a list that outlives this
        // call. The tests read it while the enumerator of the fixture still exists.
        const auto& devices = enumerator.enumerate(tarvo::knx::IpAddress(FakeKnxNetIpServer::Host));
        took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        return devices;
    }

    LogCapture log{{"knx.access.KnxNetIpDeviceEnumerator"}};
    FakeKnxNetIpServer server;
    KnxNetIpDeviceEnumerator enumerator;
    // Whole milliseconds, rounded down by duration_cast; the lower bounds in the tests sit a
    // little under the nominal times for that reason.
    milliseconds took{0};
};

} // namespace

TEST_F(LoopbackSearch, ResponsesWithinTheWindowAreAllFound)
{
    // The DIB is eight octets long: length 0x08, type 0xFE, two octets of maker code with the high
    // octet first, then one sub-structure. That one reads as kind 0x02 (secure), length 4, family
    // 0x11, version 1.
    server.configure([](Script& s) {
        s.device.additionalDibs = {0x08, 0xFE, tarvo::knx::Maker::ManufacturerCode >> 8,
                                   tarvo::knx::Maker::ManufacturerCode & 0xFF, 0x02, 0x04, 0x11, 0x01};
        // The delays count from the request. The second answer comes at 800 ms, which is later
        // than 500 ms after the request but only 400 ms after the first answer, so it is found
        // only if each response restarts the window.
        s.search.scripted = {{Reply().after(milliseconds(400)), Reply().after(milliseconds(800)).from(named("late"))}};
    });
    const auto& devices = search();
    EXPECT_EQ(names(devices), (std::vector<std::string>{"fake server", "late"}));
    // The last answer at 800 ms plus the window of 500 ms gives 1300 ms; the bound leaves 50 ms
    // for timing.
    EXPECT_GE(took.count(), 1250) << "500 ms after the last response";
    const KnxNetIpDevice& first = devices.at(0);
    EXPECT_EQ(first.getNetworkInterface().toString(), "127.0.0.1");
    EXPECT_EQ(first.getIpAddress().toString(), "127.0.0.1");
    EXPECT_EQ(first.getPortNumber(), server.udpPort()) << "the control endpoint of the response";
    EXPECT_EQ(first.getIndividualAddress(), 0x11FF);
    // Family 2 is the core service. Its version 1 is why no extended request may follow, as
    // checked below.
    EXPECT_EQ(first.getSupportedServiceFamilies(), (Families{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(first.getSecureZandrelServiceFamilies(), (Families{{0x11, 1}}));
    EXPECT_TRUE(server.received(kSearchRequestExtended).empty()) << "core version 1";

    // The request names the socket's own endpoint.
    const Bytes request = server.received(kSearchRequest).at(0);
    // Skips the six-octet frame header. The endpoint then starts with its length 8, the code 1 for
    // UDP and the four address octets; the port follows in octets 12 and 13, high octet first.
    EXPECT_EQ(Bytes(request.begin() + 6, request.begin() + 12), (Bytes{0x08, 0x01, 127, 0, 0, 1}));
    EXPECT_NE((request[12] << 8) | request[13], 0);
    EXPECT_EQ(log.count("Search devices on interface: lo (127.0.0.1)"), 1u);
}

TEST_F(LoopbackSearch, StraysDoNotStretchTheWindow)
{
    const Bytes description = FakeKnxNetIpServer::frame(kDescriptionResponse, Bytes(56, 0x00));
    server.configure([&](Script& s) {
        // The only valid search response comes at once, so the window ends near 500 ms. If the
        // frame at 450 ms restarted it, the window would last until 950 ms and take in the answer
        // sent at 850 ms.
        s.search.scripted = {{Reply(), Reply().after(milliseconds(200)).strayOf(description),
                              Reply().after(milliseconds(350)).strayOf({0x06, 0x10, 0x02}),
                              Reply().after(milliseconds(450)).as(kDescriptionResponse),
                              Reply().after(milliseconds(850)).from(named("too late"))}};
    });
    const auto& devices = search();
    EXPECT_EQ(names(devices), (std::vector<std::string>{"fake server"}));
    // A window restarted by the stray at 350 ms or by the one at 450 ms would end at 850 ms or
    // later and break this bound.
    EXPECT_LT(took.count(), 800);
}

TEST_F(LoopbackSearch, SilenceEndsTheSearchAfterTheWindow)
{
    server.configure([](Script& s) { s.search.answer = false; });
    EXPECT_TRUE(search().empty());
    // Just under the 500 ms window. The upper bound is loose for slow machines, and the single
    // request below shows that silence is not met with a repeat.
    EXPECT_GE(took.count(), 490);
    EXPECT_LT(took.count(), 1500);
    EXPECT_EQ(server.received(kSearchRequest).size(), 1u);
}

TEST_F(LoopbackSearch, TwoAnswersOfOneServerGiveTwoEqualRecords)
{
    // Both answers describe the same device, 50 ms apart. The enumerator must not merge them: it
    // lists responses, not distinct servers.
    server.configure([](Script& s) { s.search.scripted = {{Reply(), Reply().after(milliseconds(50))}}; });
    const auto& devices = search();
    ASSERT_EQ(devices.size(), 2u);
    const KnxNetIpDevice& a = devices[0];
    const KnxNetIpDevice& b = devices[1];
    EXPECT_EQ(a.getIpAddress(), b.getIpAddress());
    EXPECT_EQ(a.getPortNumber(), b.getPortNumber());
    EXPECT_EQ(a.getSerialNumber(), b.getSerialNumber());
    EXPECT_EQ(a.getMacAddress(), b.getMacAddress());
    EXPECT_EQ(a.getDeviceFriendlyName(), b.getDeviceFriendlyName());
    EXPECT_EQ(a.getSupportedServiceFamilies(), b.getSupportedServiceFamilies());
    EXPECT_EQ(enumerator.getDevices().size(), 2u);
}

TEST_F(LoopbackSearch, CoreVersion2RecordsAreCompletedByTheExtendedDescription)
{
    FakeKnxNetIpServer::Device device = named("version 2");
    // Core version 2 is what makes the enumerator send an extended request; at version 1 it sends
    // none.
    device.families = {{2, 2}, {4, 2}};
    device.secureFamilies = {{4, 1}};
    device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{248, {{0x11FB, 0x0005}}};
    server.configure([&](Script& s) { s.device = device; });
    const auto& devices = search();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].getSecureServiceFamilies(), (Families{{4, 1}}));
    EXPECT_EQ(devices[0].getTunnelingSlots().size(), 1u);
    // Completing the record must not lose the interface that the search itself filled in.
    EXPECT_EQ(devices[0].getNetworkInterface().toString(), "127.0.0.1");
    EXPECT_EQ(server.received(kSearchRequestExtended).size(), 1u);
}

TEST_F(LoopbackSearch, FailedExtendedDescriptionKeepsTheSearchData)
{
    FakeKnxNetIpServer::Device device = named("version 2");
    device.families = {{2, 2}, {4, 2}};
    device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{248, {{0x11FB, 0x0005}}};
    server.configure([&](Script& s) {
        s.device = device;
        // One inner list per request. Each extended request gets a frame of the wrong type, so the
        // first try and both retries fail, which matches the count of 2 in the logged text.
        s.extendedSearch.scripted = {{Reply().as(kSearchResponse)}, {Reply().as(kSearchResponse)},
                                     {Reply().as(kSearchResponse)}};
    });
    const auto& devices = search();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].getDeviceFriendlyName(), "version 2");
    // The slots come only with the extended answer, while the name from the plain search response
    // stays.
    EXPECT_TRUE(devices[0].getTunnelingSlots().empty());
    EXPECT_EQ(log.count("... search failed with error: Exception: No answer from device (Timeout KNXnet/IP extended "
                        "description response frame; reties: 2)"),
              1u);
}

TEST(KnxNetIpDeviceEnumerator, AddressOfNoInterfaceFails)
{
    KnxNetIpDeviceEnumerator enumerator;
    // The address is from a block reserved for documentation, so no interface should own it. The
    // search has to fail before it adds a record.
    EXPECT_THROW(enumerator.enumerate(tarvo::knx::IpAddress(203, 0, 113, 7)), Poco::Net::InterfaceNotFoundException);
    EXPECT_TRUE(enumerator.getDevices().empty());
    EXPECT_EQ(enumerator.getServerPortNumber(), 3671);
}
