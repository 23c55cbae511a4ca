/*
 * Tests how the port factory turns a label such as "knx.usb" into a new port, lists the labels it
 * knows, and gives a description for them. Most checks use the process-wide instance, whose
 * built-in kinds come first; creators and listers added later extend it. Additions stay in a
 * factory for good, so a test that adds something either uses a factory of its own or labels that
 * no other test asks for.
 */
#include "access/core/AccessPortException.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/EnumerableAccessPorts.h"
#include "access/core/MockPort.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarvo::access;
using tarvo::connector::Connector;

namespace {

/// Runs f and expects UnsupportedPortTypeException with code 4099 and the label as message.
template <typename F>
void expectUnsupported(F&& f, const std::string& label)
{
    // An exception of another class is not caught here and fails the calling test through
    // GoogleTest.
    try
    {
        f();
        // Reached only when f returned normally. It records the failure without throwing, so a
        // loop over several labels goes on.
        ADD_FAILURE() << "created a port for \"" << label << "\"";
    }
    catch (const UnsupportedPortTypeException& e)
    {
        // 4099 is 0x1003, the code of UnsupportedPortTypeException.
        EXPECT_EQ(e.code(), 4099) << label;
        EXPECT_EQ(e.message(), label);
    }
}

} // namespace

TEST(AccessPortFactoryTest, CreatesClosedPortsOfTheBuiltInKinds)
{
    // The factory returns the common base; the cast gives null for another class, so the ASSERT
    // below checks the kind as well as the existence of the port.
    const auto usb = std::dynamic_pointer_cast<UsbPort>(AccessPortFactory::instance().create("knx.usb"));
    ASSERT_TRUE(usb);
    EXPECT_FALSE(usb->isOpen());
    EXPECT_EQ(usb->getProperty("port.type").toString(), "knx.usb");
    EXPECT_EQ(usb->getProperty("port.type_description").toString(), "KNX USB");
    const auto tunneling =
        std::dynamic_pointer_cast<TunnelingPort>(AccessPortFactory::instance().create("knx.ip.tunneling"));
    ASSERT_TRUE(tunneling);
    EXPECT_FALSE(tunneling->isOpen());
    EXPECT_EQ(tunneling->getProperty("port.type_description").toString(), "KNXnet/IP Tunneling");
    const auto mock = AccessPortFactory::instance().create("mock");
    EXPECT_TRUE(std::dynamic_pointer_cast<MockPort>(mock));
    // The first port is still held here, so the second cannot have been given the same address by
    // chance.
    EXPECT_NE(AccessPortFactory::instance().create("mock"), mock); // a new port on every call

    // Labels have to match exactly: upper case, a trailing space or an empty label is refused and
    // not normalised.
    for (const std::string label : {"KNX.USB", "", "Mock", "knx.usb "})
        expectUnsupported([&] { AccessPortFactory::instance().create(label); }, label);
    // The description function refuses an unknown label in the same way as create().
    expectUnsupported([] { getAccessPortTypeDescription("serial"); }, "serial");
}

TEST(AccessPortFactoryTest, ListsTheBuiltInKindsAndTheEnumerableOnes)
{
    EXPECT_EQ(AccessPortFactory::instance().getAccessPortTypes(),
              (std::vector<std::string>{"knx.ip.routing", "knx.ip.tunneling", "knx.usb", "mock"}));
    // "mock" can be created but is missing here, so it is not among the kinds offered for
    // enumeration.
    EXPECT_EQ(EnumerableAccessPorts::getEnumerableAccessPortTypes(),
              (std::map<std::string, bool>{{"knx.ip.routing", true}, {"knx.ip.tunneling", true}, {"knx.usb", true}}));
    EXPECT_EQ(getAccessPortTypeDescription("knx.ip.routing"), "KNXnet/IP Routing");
    EXPECT_EQ(getAccessPortTypeDescription("knx.ip.tunneling"), "KNXnet/IP Tunneling");
    EXPECT_EQ(getAccessPortTypeDescription("knx.usb"), "KNX USB");
    EXPECT_EQ(getAccessPortTypeDescription("mock"), "Mock Port");
}

// Uses a local factory, so that the catch-all creator below does not reach the shared instance,
// where it would make unknown labels valid.
TEST(AccessPortFactoryTest, AddedCreatorsAndListersComeAfterTheBuiltInOnes)
{
    AccessPortFactory factory;
    // Notes which labels get as far as the added creator. The built-in ones must not: after four
    // calls only "anything" is in it.
    std::vector<std::string> asked;
    factory.addCreator([&asked](const std::string& label) {
        asked.push_back(label);
        return std::make_shared<Connector>();
    });
    factory.addLister([](std::vector<std::string>& labels) { labels.push_back("knx.usb"); });

    EXPECT_TRUE(std::dynamic_pointer_cast<RoutingPort>(factory.create("knx.ip.routing")));
    EXPECT_TRUE(std::dynamic_pointer_cast<UsbPort>(factory.create("knx.usb")));
    EXPECT_TRUE(std::dynamic_pointer_cast<MockPort>(factory.create("mock")));
    EXPECT_TRUE(factory.create("anything"));
    EXPECT_EQ(asked, std::vector<std::string>{"anything"});
    // Lists are appended without removing duplicates, so "knx.usb" appears twice.
    EXPECT_EQ(factory.getAccessPortTypes(),
              (std::vector<std::string>{"knx.ip.routing", "knx.ip.tunneling", "knx.usb", "mock", "knx.usb"}));

    // An empty function is accepted when added and throws only when the list is asked for. This
    // comes last because the factory's list is unusable from here on.
    factory.addLister(AccessPortFactory::Lister());
    EXPECT_THROW(factory.getAccessPortTypes(), std::bad_function_call);
}

TEST(AccessPortFactoryTest, DescriptionOfAPortWithoutOneIsItsLabelOrEmpty)
{
    // Labels of this test only, so the process-wide factory answers as before for all others.
    AccessPortFactory::instance().addCreator([](const std::string& label) -> std::shared_ptr<Connector> {
        // The two labels differ in what they produce: a plain Connector and an AccessPort, which
        // has a description property that is empty by default.
        if (label == "test.connector")
            return std::make_shared<Connector>();
        if (label == "test.access_port")
            return std::make_shared<AccessPort>();
        // Null says that the label is not known here. The creator stays registered after this
        // test, so tests that expect a refusal depend on it.
        return nullptr;
    });
    EXPECT_EQ(getAccessPortTypeDescription("test.connector"), "test.connector");
    // An existing but empty description is returned as it is; the label is used only where the
    // port has none.
    EXPECT_EQ(getAccessPortTypeDescription("test.access_port"), "");
}
