// Callers of the model's forms as they are declared: the services' typed views, the
// programming-mode read's receive handler and the RF frame view.

#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/SimulatedBus.h"

#include "connector/Packet.h"
#include "frame/AbstractProtocolFrame.h"
#include "frame/Buffer.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/Rf.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressSerialNumberRead.h"
#include "services/IndividualAddressSerialNumberWrite.h"
#include "services/NetworkParameterWriteBroadcast.h"
#include "services/SystemNetworkParameterRead.h"
#include "services/SystemNetworkParameterWrite.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace model_forms {

using Bytes = std::vector<std::uint8_t>;
using Addresses = std::vector<std::uint16_t>;

/// One setter and its getter of a view V over service S, called through member pointers of the
/// declared forms: the getter gives back what the setter stored, and the key holds a value of
/// exactly type T.
template <class S, class V, class T, class Setter>
void expectRoundTrip(Setter set, T (V::*get)() const, const std::string& key, const T& value)
{
    // The view is built over a service that lives in this call, and the property is read back from
    // the service. That shows that the view writes into the service instead of holding the value
    // itself.
    S service;
    V view(service);
    (view.*set)(value);
    EXPECT_EQ((view.*get)(), value);
    // The getter check alone could hide a wrong stored type, because a Var can convert between
    // number types. Comparing type_info catches, for instance, a 16-bit mask version stored as a
    // plain int.
    EXPECT_TRUE(service.getProperty(key).type() == typeid(T)) << key;
}

/// A list setter: takes the list by reference to const.
template <class S, class V, class T>
void expectListSetter(void (V::*set)(const T&), T (V::*get)() const, const std::string& key, const T& value)
{
    // S must be named by the caller, while V and T are deduced from the member pointers. A setter
    // that takes its list by value does not match the const T& parameter, so a changed declaration
    // fails to compile.
    expectRoundTrip<S>(set, get, key, value);
}

/// A number setter: takes the number by value.
template <class S, class V, class T>
void expectNumberSetter(void (V::*set)(T), T (V::*get)() const, const std::string& key, T value)
{
    // T is deduced from the setter, the getter and the value, and all three must agree exactly.
    // That is why the callers write 0u or std::uint16_t{0xFFFF}: a plain int literal would make
    // the deduction fail.
    expectRoundTrip<S>(set, get, key, value);
}

struct SetterCase
{
    const char* what;
    // The check is stored and not run at once, so the loop can put the row's name on the trace
    // before any expectation fails.
    std::function<void()> check;
};

} // namespace model_forms

// One row per setter, each with its property key spelled out. Keys of the In views start with
// "input." and those of the Out views with "output.", so setters of the same name on one service
// do not overwrite each other.
TEST(ModelFormsServiceViews, SettersTakeListsByReferenceAndNumbersByValue)
{
    using namespace tarvo::services;
    using model_forms::Addresses;
    using model_forms::Bytes;
    using model_forms::expectListSetter;
    using model_forms::expectNumberSetter;
    using Results = std::vector<std::vector<std::uint8_t>>;
    // Captured by reference in the rows below, which is sound because the loop runs them before
    // this list goes out of scope.
    const Bytes serial{0x00, 0x01, 0x02, 0x03, 0x04, 0x05};

    const model_forms::SetterCase cases[] = {
        {"IndividualAddressSerialNumberRead_In::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberRead>(&IndividualAddressSerialNumberRead_In::setSerialNumber,
                                                                 &IndividualAddressSerialNumberRead_In::getSerialNumber,
                                                                 "input.SerialNumber", serial);
         }},
        {"IndividualAddressSerialNumberRead_Out::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberRead>(
                 &IndividualAddressSerialNumberRead_Out::setSerialNumber,
                 &IndividualAddressSerialNumberRead_Out::getSerialNumber, "output.SerialNumber", serial);
         }},
        {"IndividualAddressSerialNumberWrite_In::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberWrite>(
                 &IndividualAddressSerialNumberWrite_In::setSerialNumber,
                 &IndividualAddressSerialNumberWrite_In::getSerialNumber, "input.SerialNumber", serial);
         }},
        {"IndividualAddressProgModeRead_Out::setIndividualAddresses",
         [] {
             // The repeated 0x1101 and the top value 0xFFFF must both survive. The property is a
             // plain list in arrival order, not a set of distinct addresses.
             expectListSetter<IndividualAddressProgModeRead>(
                 &IndividualAddressProgModeRead_Out::setIndividualAddresses,
                 &IndividualAddressProgModeRead_Out::getIndividualAddresses, "output.IndividualAddresses",
                 Addresses{0x1101, 0x1101, 0xFFFF});
         }},
        {"SystemNetworkParameterRead_In::setTestInfo",
         [] {
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_In::setTestInfo,
                                                          &SystemNetworkParameterRead_In::getTestInfo,
                                                          "input.TestInfo", Bytes{0x01, 0x02});
         }},
        {"SystemNetworkParameterRead_Out::setIndividualAddresses",
         [] {
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_Out::setIndividualAddresses,
                                                          &SystemNetworkParameterRead_Out::getIndividualAddresses,
                                                          "output.IndividualAddresses", Addresses{0x1203});
         }},
        {"SystemNetworkParameterRead_Out::setTestInfoAndResults",
         [] {
             // The second inner list is empty on purpose. Two entries must come back, so an empty
             // result keeps its place in the outer list.
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_Out::setTestInfoAndResults,
                                                          &SystemNetworkParameterRead_Out::getTestInfoAndResults,
                                                          "output.TestInfoAndResults", Results{{0x01, 0xAA}, {}});
         }},
        {"NetworkParameterWriteBroadcast_In::setValue",
         [] {
             // The parentheses matter: Bytes(11, 0x5A) is eleven octets of 0x5A, whereas braces
             // would give a list of just two octets.
             expectListSetter<NetworkParameterWriteBroadcast>(&NetworkParameterWriteBroadcast_In::setValue,
                                                              &NetworkParameterWriteBroadcast_In::getValue,
                                                              "input.Value", Bytes(11, 0x5A));
         }},
        {"SystemNetworkParameterWrite_In::setValue",
         [] {
             // A single zero octet is a value of length one and must not come back as an empty
             // list.
             expectListSetter<SystemNetworkParameterWrite>(&SystemNetworkParameterWrite_In::setValue,
                                                           &SystemNetworkParameterWrite_In::getValue, "input.Value",
                                                           Bytes{0x00});
         }},
        {"IndividualAddressProgModeRead_In::setWaitTime",
         [] {
             // Zero must be stored like any other number and with type unsigned int, so that the
             // getter does not treat it as unset.
             expectNumberSetter<IndividualAddressProgModeRead>(&IndividualAddressProgModeRead_In::setWaitTime,
                                                               &IndividualAddressProgModeRead_In::getWaitTime,
                                                               "input.WaitTime", 0u);
         }},
        {"IndividualAddressSerialNumberRead_Out::setIndividualAddress",
         [] {
             // 0xFFFF is the largest 16-bit value; reading it back unchanged shows that it is
             // neither cut nor sign-extended.
             expectNumberSetter<IndividualAddressSerialNumberRead>(
                 &IndividualAddressSerialNumberRead_Out::setIndividualAddress,
                 &IndividualAddressSerialNumberRead_Out::getIndividualAddress, "output.IndividualAddress",
                 std::uint16_t{0xFFFF});
         }},
        {"DeviceDescriptorType0Read_Out::setMaskVersion",
         [] {
             // The cast gives the literal the exact type of the setter's parameter, which the
             // deduction in expectNumberSetter requires.
             expectNumberSetter<DeviceDescriptorType0Read>(&DeviceDescriptorType0Read_Out::setMaskVersion,
                                                           &DeviceDescriptorType0Read_Out::getMaskVersion,
                                                           "output.MaskVersion", static_cast<unsigned short>(0x0705));
         }},
        {"SystemNetworkParameterWrite_In::setPropertyId",
         [] {
             expectNumberSetter<SystemNetworkParameterWrite>(&SystemNetworkParameterWrite_In::setPropertyId,
                                                             &SystemNetworkParameterWrite_In::getPropertyId,
                                                             "input.PropertyId", std::uint16_t{0x0ABC});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(ModelFormsServiceViews, ListSetterTakesATemporary)
{
    using namespace tarvo::services;
    using model_forms::Addresses;

    // A caller may hand the list over as it builds it; the view keeps its own copy.
    SystemNetworkParameterRead read;
    SystemNetworkParameterRead_Out out(read);
    // The braces build a temporary list that is gone at the end of this statement. It can bind to
    // a reference to const, but not to a plain reference.
    out.setIndividualAddresses({0x1101});
    // Extends the stored list instead of replacing it: {0x1101} becomes {0x1101, 0x1102}, with the
    // new address at the end.
    out.appendIndividualAddress(0x1102);
    EXPECT_EQ(out.getIndividualAddresses(), (Addresses{0x1101, 0x1102}));
}

TEST(ModelFormsProgModeRead, ReceiveHandlerTakesAPacketPointer)
{
    using namespace tarvo::services;
    using model_forms::Addresses;
    using model_forms::Bytes;

    // The pointer fixes the handler's declared form: it takes the shared pointer by value and
    // returns nothing. Any other signature stops this line from compiling.
    void (IndividualAddressProgModeRead::*handler)(std::shared_ptr<tarvo::connector::Packet>) =
        &IndividualAddressProgModeRead::onRxPacket;

    using tarvo::connector::Packet;
    using tarvo::test::SimulatedRemoteDevices;
    // Builds an indication from the given source that the read accepts as a response. The source
    // is the part that ends up in the result list; the rejected packet below differs from it in
    // its payload, 01 00 instead of 01 40.
    const auto response = [](std::uint16_t source) {
        return std::make_shared<Packet>(SimulatedRemoteDevices::indication(source, 0, {0x01, 0x40}, true));
    };

    // Between the request and the end of the wait, what the handler is given is what the read
    // collects: a valid A_IndividualAddress_Response counts, nothing else does.
    tarvo::test::ServiceBench bench;
    IndividualAddressProgModeRead read(bench.servicePort);
    // run() holds its calling thread for the wait time, so the packets have to come from a second
    // thread. It starts before run() and synchronizes on the sent request.
    std::thread caller([&] {
        // Packets given to the handler before the request would fall outside the collecting
        // period. If no request appears within five seconds, ASSERT leaves just this lambda, so
        // the packets are skipped and the join still succeeds.
        ASSERT_TRUE(tarvo::test::eventually([&] { return !bench.sentRequests().empty(); }, 5000));
        (read.*handler)(nullptr);
        (read.*handler)(std::make_shared<Packet>(Bytes{0x29, 0x00}));
        (read.*handler)(std::make_shared<Packet>(SimulatedRemoteDevices::indication(0x1204, 0, {0x01, 0x00}, true)));
        (read.*handler)(response(0x1203));
        (read.*handler)(response(0x1203));
    });
    // The wait of 1000 must be long enough for the other thread to notice the request and hand
    // over its five packets.
    read.run(1000);
    // Joined before the result is read and before the bench and the read leave their scope, since
    // the thread uses both by reference.
    caller.join();
    // Of the five calls, the null pointer, the two-octet packet and the 01 00 payload leave no
    // trace. The two responses from 0x1203 give two entries, so repeated answers are not merged.
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), (Addresses{0x1203, 0x1203}));

    // Outside a run the handler drops nothing it cannot read and keeps nothing for the next run.
    EXPECT_NO_THROW((read.*handler)(nullptr));
    // This is a valid response, so its absence from the next result is due to its timing and not
    // to its content.
    EXPECT_NO_THROW((read.*handler)(response(0x1205)));
    // With a wait of 0 nothing new is collected. The empty list also shows that a run replaces the
    // previous result, here the two entries of 0x1203.
    read.run(0);
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), Addresses{});
}

TEST(ModelFormsRf, AnRfFrameIsAProtocolFrame)
{
    using tarvo::frame::AbstractProtocolFrame;
    using tarvo::frame::Buffer;
    using tarvo::frame::knx::Busmonitor;
    using tarvo::frame::knx::Rf;
    using model_forms::Bytes;
    // This holds for a private base as well; binding the base reference further down is what also
    // requires the inheritance to be public.
    static_assert(std::is_base_of_v<AbstractProtocolFrame, Rf>);

    // The addresses checked below can be found here, high octet first: 0x11 0x01 at offsets 13 and
    // 14 is the source 0x1101, and 0x00 0x01 at offsets 15 and 16 is the destination 0x0001.
    Bytes octets{0x11, 0x44, 0xFF, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0xC1,
                 0xC2, 0x05, 0x11, 0x01, 0x00, 0x01, 0x63, 0x00, 0x80, 0xC3, 0xC4};
    Rf rf(octets.data(), octets.size(), Buffer::Copy);

    // The frame's operations through its base, as a frame decoder holds it.
    const AbstractProtocolFrame& frame = rf;
    EXPECT_TRUE(frame.isValid());
    tarvo::utility::PropertyCollection decoded;
    frame.toPropertyCollection(decoded);
    // The properties describe the converted frame: the name is "Busmonitor", and message code 16
    // is the 0x10 that toCEmi() yields.
    EXPECT_EQ(decoded.getProperty("frame.name").convert<std::string>(), "Busmonitor");
    EXPECT_EQ(decoded.getProperty("message_code").convert<unsigned int>(), 16u);
    // The data property, in contrast, holds the RF octets as they were passed in. extract()
    // demands that exactly this vector type was stored, where convert() would accept a related
    // one.
    EXPECT_EQ(decoded.getProperty("frame.data").extract<Bytes>(), octets);

    // The conversion: an L_Raw.req in the busmonitor layout behind the RF info block.
    const Busmonitor cemi = rf.toCEmi();
    EXPECT_EQ(cemi.getMessageCode(), 0x10);
    // Ten octets of additional information match the info block, whose first and last entries are
    // checked below at indexes 0 and 9.
    EXPECT_EQ(cemi.getAdditionalInfoLength(), 10);
    EXPECT_EQ(cemi.getSource(), 0x1101);
    EXPECT_EQ(cemi.getDestination(), 0x0001);
    const Rf::InfoBlock info = rf.infoBlock();
    EXPECT_EQ(info[0], 0x02);
    EXPECT_EQ(info[9], 0x01);

    const Rf fresh;
    // A default frame is not empty: it has twelve octets with 0x44 and 0xFF already in place and
    // zeros elsewhere. It is still invalid, so callers must fill it before use.
    EXPECT_EQ(fresh.getVector(), (Bytes{0x00, 0x44, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(static_cast<const AbstractProtocolFrame&>(fresh).isValid());
}
