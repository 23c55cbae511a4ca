// Callers of the port layer chain, the KNXnet/IP layer chain and the tunnelling port's
// settings, written against the forms these classes give: what each operation returns is
// taken as the type it is declared with, static operations are called on their class.

#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "access/ip/tunneling/details/KnxNetIpLayer.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/TcpTransportLayer.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "access/ip/tunneling/details/UdpTransportLayer.h"
#include "stack/core/AbstractLayer.h"
#include "stack/core/AbstractStack.h"
#include "stack/core/KnxLayer.h"
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include "support/LogCapture.h"
#include "support/OctetStrings.h"
#include "support/RecordingPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace stack_forms {

using tarvo::access::KnxNetIpConnector;
using tarvo::access::KnxNetIpLayer;
using tarvo::access::KnxNetIpPacket;
using tarvo::access::TunnelingConnector;
using tarvo::access::TunnelingPort;
using tarvo::connector::Packet;
using tarvo::stack::AbstractLayer;
using tarvo::stack::AbstractStack;
using tarvo::stack::KnxLayer;
using tarvo::stack::KnxStack;
using tarvo::stack::KnxTransportLayer;
using tarvo::stack::LocalTransportLayer;
using tarvo::test::RecordingPort;
using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

// A KNX chain brings neither a field nor a base of its own besides its chain class.
static_assert(sizeof(KnxStack) == sizeof(AbstractStack));
// Equal sizes leave no room for a stored KnxStack pointer. A KNX layer therefore has to derive its
// chain type from the AbstractStack it already refers to, which is why that access can fail with
// bad_cast.
static_assert(sizeof(KnxLayer) == sizeof(AbstractLayer));
static_assert(sizeof(KnxTransportLayer) == sizeof(AbstractLayer));

// The key constants are text members of the port, not references to texts kept elsewhere.
static_assert(std::is_same_v<decltype(TunnelingPort::IpAddress), const std::string>);
// decltype of a member name gives its declared type, so a const std::string& would not satisfy
// this comparison.
static_assert(std::is_same_v<decltype(TunnelingPort::TransportProtocol), const std::string>);

namespace probe {
using namespace tarvo::access;
// Found only if a free function of that name is declared in tarvo::access.
template <class Collection>
auto freeTransportEnumeration(Collection& c, int) -> decltype(setTransportProtocolEnumValues(c), std::true_type{});
// The fallback. The literal 0 matches int better than long, so this overload is chosen only when
// the call in the other one does not compile and that overload drops out.
template <class Collection>
std::false_type freeTransportEnumeration(Collection&, long);
} // namespace probe

// The transport enumeration is the port's static operation and has no free twin.
static_assert(!decltype(probe::freeTransportEnumeration(std::declval<PropertyCollection&>(), 0))::value);

// Returns a new packet on every call, so a test can recognise its own packet by pointer.
std::shared_ptr<Packet> telegram()
{
    return std::make_shared<tarvo::access::KnxPacket>(tarvo::test::hex("11 00 BC E0 00 00 09 01 01 00 81"));
}

/// A plain layer of a plain chain.
class PassLayer : public AbstractLayer
{
public:
    // Overrides nothing, so what a test sees is the behaviour of AbstractLayer itself.
    PassLayer(unsigned int id, AbstractStack& stack) : AbstractLayer(id, stack) {}
};

/// A KNX layer that asks for its chain as a KnxStack when it is destroyed, and notes what
/// it got: while the chain is taken apart only its AbstractStack part is left.
class LastWordLayer : public KnxLayer
{
public:
    // Keeps a reference to the caller's string, which must outlive the chain because the
    // destructor still writes to it.
    LastWordLayer(unsigned int id, KnxStack& stack, std::string& lastWord) : KnxLayer(id, stack), _lastWord(lastWord)
    {
    }
    // The exception has to be caught in here: one that escapes a destructor ends the program.
    ~LastWordLayer() override
    {
        try
        {
            // The returned reference is of no interest, only whether the call throws. Once the
            // KnxStack destructor has finished, the object's dynamic type is AbstractStack, and a
            // cast to KnxStack& throws std::bad_cast.
            getKnxStack();
            _lastWord = "KnxStack";
        }
        catch (const std::bad_cast&)
        {
            _lastWord = "bad_cast";
        }
    }

private:
    std::string& _lastWord;
};

/// A KNXnet/IP layer that only passes frames on.
class RelayLayer : public KnxNetIpLayer
{
public:
    explicit RelayLayer(KnxNetIpConnector& connector) : KnxNetIpLayer(connector) {}
    void sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame) override { sendLowerLayer(frame); }
    // The packet arrives by value and is not used again here, so it is moved on without another
    // reference count.
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) override { routeUpperLayer(std::move(packet)); }
};

struct KnxNetIpLayerCase
{
    const char* kind;
    // A factory and not a finished layer, because a layer takes its connector at construction and
    // the test makes a new tunnel for every row.
    std::function<std::shared_ptr<KnxNetIpLayer>(KnxNetIpConnector&)> make;
};

const std::vector<KnxNetIpLayerCase>& knxNetIpLayerCases()
{
    // Built on the first call and kept until the program ends, so returning a reference to it is
    // sound.
    static const std::vector<KnxNetIpLayerCase> cases{
        {"UdpSocketLayer",
         [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::UdpSocketLayer>(c, "127.0.0.1", "127.0.0.1", 3671); }},
        {"TcpSocketLayer",
         [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::TcpSocketLayer>(c, "127.0.0.1", "127.0.0.1", 3671); }},
        {"UdpTransportLayer", [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::UdpTransportLayer>(c); }},
        {"TcpTransportLayer", [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::TcpTransportLayer>(c); }},
        {"KnxNetIpLayer", [](KnxNetIpConnector& c) { return std::make_shared<RelayLayer>(c); }},
    };
    return cases;
}

// Reads the enumeration back through PropertyMeta, so the tests do not depend on how it is stored
// within the collection.
PropertyMeta::EnumItems enumOf(const PropertyCollection& properties, const std::string& key)
{
    PropertyMeta::EnumItems items;
    PropertyMeta::getEnumValues(properties, key, items);
    return items;
}

} // namespace stack_forms

using namespace stack_forms;

TEST(StackForms, AbstractLayerGivesItsChainAsAbstractStack)
{
    RecordingPort port;
    AbstractStack chain(port);
    // The id given to the layer is the one it is later looked up by; the chain owns the layer from
    // here on.
    chain.addLayer(std::make_unique<PassLayer>(3, chain));
    AbstractLayer& layer = chain.getLayer(3);

    AbstractStack& stack = layer.getStack();
    // std::as_const selects the const overload, which would otherwise go untested because the
    // layer is not const.
    const AbstractStack& constStack = std::as_const(layer).getStack();
    EXPECT_EQ(&stack, &chain);
    EXPECT_EQ(&constStack, &chain);
    EXPECT_EQ(&stack.getAccessPort(), &port);

    // The chain reached through the layer runs the packet on to the port.
    auto packet = telegram();
    // With one layer in the chain, the next stop below it is the port, so a single call must give
    // exactly one sent packet.
    layer.toLowerLayer(packet);
    ASSERT_EQ(port.sent().size(), 1u);
    // Compares shared pointers, so the port must have received the same packet object and not a
    // copy with equal octets.
    EXPECT_EQ(port.sent()[0], packet);
}

TEST(StackForms, KnxLayersGiveTheirChainAsKnxStack)
{
    struct Case
    {
        const char* kind;
        std::function<std::unique_ptr<KnxLayer>(KnxStack&)> make;
    };
    const Case cases[] = {
        {"KnxTransportLayer", [](KnxStack& s) { return std::make_unique<KnxTransportLayer>(KnxStack::TransportLayerId, s); }},
        {"LocalTransportLayer", [](KnxStack& s) { return std::make_unique<LocalTransportLayer>(KnxStack::TransportLayerId, s); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        RecordingPort port;
        // Set on the port before the chain exists. Both the stack and the layer are expected to
        // report this address, 0x1105, so the value travels from the port up to the layer.
        port.setProperty("knx.individual_address", Poco::UInt16(0x1105));
        KnxStack chain(port);
        // The new layer is made with the chain it will join and takes the place of the one
        // registered under that id.
        chain.replaceLayer(KnxStack::TransportLayerId, c.make(chain));
        // getLayer() gives the general layer type, and the cast to a reference throws if the
        // replaced layer is not a KnxLayer. It is fetched after the replacement so that it refers
        // to the new layer.
        auto& layer = dynamic_cast<KnxLayer&>(chain.getLayer(KnxStack::TransportLayerId));

        KnxStack& stack = layer.getKnxStack();
        const KnxStack& constStack = std::as_const(layer).getKnxStack();
        AbstractStack& plain = layer.getStack();
        EXPECT_EQ(&stack, &chain);
        EXPECT_EQ(&constStack, &chain);
        // The general and the KNX getter must lead to one object; the compiler converts the
        // chain's address to its base type for this comparison.
        EXPECT_EQ(&plain, &chain);
        EXPECT_EQ(stack.getDeviceIndividualAddress(), 0x1105);
        EXPECT_EQ(layer.getDeviceIndividualAddress(), 0x1105);
    }
}

// Asks the same layer twice: while the chain is alive it gets the KnxStack, and during the chain's
// destruction it gets bad_cast. Destructors of KNX layers therefore must not rely on
// getKnxStack().
TEST(StackForms, KnxLayerOnAChainThatIsNoKnxStackGetsBadCast)
{
    RecordingPort port;
    std::string lastWord;
    {
        // The inner block ends the chain's life before the last check, while lastWord outside it
        // survives to be read.
        KnxStack chain(port);
        chain.replaceLayer(KnxStack::TransportLayerId,
                           std::make_unique<LastWordLayer>(KnxStack::TransportLayerId, chain, lastWord));
        auto& layer = dynamic_cast<KnxLayer&>(chain.getLayer(KnxStack::TransportLayerId));
        EXPECT_EQ(&layer.getKnxStack(), &chain);
        // Still empty, as the layer writes its word on destruction. This rules out that the later
        // value came from replaceLayer.
        EXPECT_TRUE(lastWord.empty());
    }
    EXPECT_EQ(lastWord, "bad_cast");
}

TEST(StackForms, KnxNetIpLayersGiveTheirConnector)
{
    for (const KnxNetIpLayerCase& c : knxNetIpLayerCases())
    {
        SCOPED_TRACE(c.kind);
        TunnelingConnector tunnel;
        // Switched on before the packet is routed, because the test fetches it from this queue.
        tunnel.enableRxQueue(true);
        // Declared after the tunnel and so released first, which keeps the layer's connector
        // reference valid for its whole life.
        std::shared_ptr<KnxNetIpLayer> layer = c.make(tunnel);

        KnxNetIpConnector& connector = layer->getConnector();
        EXPECT_EQ(&connector, &tunnel);

        // The layer's receive route is its connector's.
        auto packet = std::make_shared<KnxNetIpPacket>(std::vector<std::uint8_t>{0x06, 0x10, 0x04, 0x21, 0x00, 0x06});
        layer->routeRx(packet);
        // The same pointer must come out of the tunnel that went into the layer, which shows that
        // the layer has no receive queue of its own.
        EXPECT_EQ(tunnel.waitReceive(100), packet);
    }
}

TEST(StackForms, TransportLayerHandsReceivedFramesToItsConnectorsDispatch)
{
    // Set up before the frame is handed in, so that the connector's message cannot be missed.
    tarvo::test::LogCapture log({"tarvo.access.KnxNetIpConnector"});
    TunnelingConnector tunnel;
    tarvo::access::UdpTransportLayer layer(tunnel);
    // The second octet is 0x20, where the well-formed frame in the test above has 0x10. The
    // connector's complaint about the header serves as proof that the frame got from the layer to
    // its dispatch.
    layer.onRcvdKnxNetIpFrame(std::make_shared<KnxNetIpPacket>(std::vector<std::uint8_t>{0x06, 0x20, 0x04, 0x20, 0x00, 0x06}));
    EXPECT_EQ(log.count("Invalid KNXnet/IP header 06 20 04 20 00 06"), 1u);
}

// Checks how the supported protocols become a list of choices. The number works as a bit set: 1
// offers UDP, 2 offers TCP, and 3 offers both with UDP first. Unset and 0 fall back to UDP, while
// 2 leaves UDP out.
TEST(StackForms, TransportProtocolEnumerationIsTheTunnelingPortsStaticOperation)
{
    using Items = PropertyMeta::EnumItems;
    const struct
    {
        // Empty means that the property is not set at all, which is a different input from a
        // stored 0 even though both give the same list.
        std::optional<unsigned int> supported;
        Items items;
    } rows[] = {
        {std::nullopt, {{"KNXnet/IP UDP", 1}}},
        {0u, {{"KNXnet/IP UDP", 1}}},
        {1u, {{"KNXnet/IP UDP", 1}}},
        {2u, {{"KNXnet/IP TCP", 2}}},
        {3u, {{"KNXnet/IP UDP", 1}, {"KNXnet/IP TCP", 2}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.supported ? std::to_string(*row.supported) : std::string("unset"));
        // Any property collection will do, a port's or a found server's description.
        PropertyCollection description;
        if (row.supported)
            description.setProperty(TunnelingPort::SupportedTransportProtocols, Poco::UInt32(*row.supported));
        // Called on the class with a bare collection, so no port has to be created to describe a
        // server.
        TunnelingPort::setTransportProtocolEnumValues(description);
        EXPECT_EQ(enumOf(description, TunnelingPort::TransportProtocol), row.items);
    }
}

// Writes through the key constants and reads through the getters, so a key that drifts away from
// the name its getter uses shows up here.
TEST(StackForms, TunnelingPortKeysNameWhatItsGettersRead)
{
    TunnelingPort port;
    // Binding the keys to string references shows that they can be used wherever a std::string is
    // expected, without a conversion.
    const std::string& address = TunnelingPort::IpAddress;
    const std::string& serverPort = TunnelingPort::ServerPort;
    const std::string& networkInterface = TunnelingPort::NetworkInterfaceAddress;
    port.setProperty(address, std::string("10.0.0.7"));
    port.setProperty(serverPort, Poco::UInt16(3672));
    port.setProperty(networkInterface, std::string("10.0.0.1"));
    EXPECT_EQ(port.getIpAddress(), "10.0.0.7");
    EXPECT_EQ(port.getServerPort(), 3672);
    EXPECT_EQ(port.getNetworkInterface(), "10.0.0.1");
    // The test never sets this property, so a default port must already carry its type label after
    // construction.
    EXPECT_EQ(port.getProperty(tarvo::connector::Connector::PortType).toString(), TunnelingPort::ConnectorTypeLabel);
}
