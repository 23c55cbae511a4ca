#include "ManagementFixture.h"
#include "TunnelFixture.h"

#include "connector/PacketTrace.h"
#include "support/EveryLogger.h"
#include "support/OctetStrings.h"
#include "support/OddFraming.h"
#include "support/SimulatedBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace knxnetip_odd_peer_test {

using namespace tarvo::test;
using Clock = std::chrono::steady_clock;

namespace {

const Bytes Key{0x9A, 0x9B, 0x9C, 0x9D};
const Bytes Fdsk{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};
/// An FDSK whose octets are two datagram headers, of the unknown services 0xD2D3 and 0xDADB,
/// with total lengths of 8: a stream reader that looks through them for a header cuts two frames
/// of them. Every run of three of its octets holds one of 0xD2 to 0xDF, which no other frame of
/// the exchanges holds.
const Bytes HeaderFdsk{0x06, 0x10, 0xD2, 0xD3, 0x00, 0x08, 0xD6, 0xD7, 0x06, 0x10, 0xDA, 0xDB, 0x00, 0x08, 0xDE, 0xDF};
constexpr std::uint8_t SecurityKeyProperty = 0x37;
constexpr std::uint8_t FdskFunctionProperty = 201;

/// A request that the client sends, and the key-bearing answer of the server's installation
/// that follows the odd echo of the request.
struct Exchange
{
    const char* name;
    Bytes request;
    Bytes answer;
};

/// The link-layer requests of a tunnel: the confirmation of each carries the key.
std::vector<Exchange> linkExchanges(const Bytes& fdsk = Fdsk)
{
    const auto request = [](const Bytes& tpdu) {
        Bytes cemi{0x11, 0x00, static_cast<std::uint8_t>(tpdu.size() <= 16 ? 0xB0 : 0x30), 0x60, 0x11, 0xFA, 0x11, 0x0A,
                   static_cast<std::uint8_t>(tpdu.size() - 1)};
        return concat(cemi, tpdu);
    };
    const auto confirmation = [](Bytes cemi) {
        cemi[0] = 0x2E;
        return cemi;
    };
    const Bytes keyWrite = request(concat({0x43, 0xD3, 0x01}, Key));
    const Bytes authorize = request(concat({0x43, 0xD1, 0x00}, Key));
    const Bytes fdskCommand = request(concat({0x45, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02}, fdsk));
    return {
        {"A_Key_Write", keyWrite, confirmation(keyWrite)},
        {"A_Authorize_Request", authorize, confirmation(authorize)},
        {"A_FunctionPropertyExtCommand of the FDSK", fdskCommand, confirmation(fdskCommand)},
    };
}

/// The local device management of the security object: the FDSK command, whose confirmation
/// echoes it, and a property write whose value the read behind it gets back.
std::vector<Exchange> localExchanges(const Bytes& fdsk = Fdsk)
{
    const Bytes property{0x00, 0x11, 0x01, SecurityKeyProperty, 0x10, 0x01};
    const Bytes function{0x00, 0x11, 0x01, FdskFunctionProperty};
    return {
        {"M_FuncPropCommand.req of the FDSK", concat(concat({0xF8}, function), concat({0x00, 0x02}, fdsk)),
         concat(concat({0xFA}, function), concat({0x00, 0x00, 0x02}, fdsk))},
        {"M_PropWrite.req of the security object", concat(concat({0xF6}, property), fdsk), concat({0xF5}, property)},
        {"M_PropRead.req of the security object", concat({0xFC}, property), concat(concat({0xFB}, property), fdsk)},
    };
}

/// The security object's key property and FDSK function in the installation's property table.
void addSecurityObject(SimulatedPropertyTable& table)
{
    table.set(0x0011, SecurityKeyProperty, 16, Bytes(16, 0x00));
    SimulatedPropertyTable::Function echo;
    echo.echoInput = true;
    table.setFunction(0x0011, FdskFunctionProperty, echo);
}

/// Waits (bounded) until the connector hands up the answer; the odd echoes before it may be
/// handed up too.
template <class Fixture>
bool answered(Fixture& f, const Bytes& answer)
{
    const auto end = Clock::now() + std::chrono::milliseconds(2000);
    while (Clock::now() < end)
    {
        for (const Bytes& telegram : f.delivered(1, std::chrono::milliseconds(50)))
            if (telegram == answer)
                return true;
    }
    return false;
}

/// Three octets of a key in a row, as a log line would show them squeezed (two may come from a
/// port number of the connection).
std::vector<std::string> keyForms(const Bytes& fdsk = Fdsk)
{
    std::vector<std::string> forms = EveryLogger::runsOf(Key, 3);
    for (const std::string& form : EveryLogger::runsOf(fdsk, 3))
        forms.push_back(form);
    return forms;
}

/// What the library logged of the exchanges with a peer that frames its echoes oddly.
struct Logged
{
    std::vector<std::string> leaks;
    bool hiddenSaid = false;
    bool oddSent = false;
    std::vector<std::string> unanswered;
};

template <class Fixture>
Logged exchangeWith(Fixture& f, const OddFraming::Case& framing, const std::vector<Exchange>& exchanges,
                    std::uint16_t serviceType, const std::vector<std::string>& forms = keyForms(),
                    int priority = Poco::Message::PRIO_TRACE)
{
    EveryLogger logs(priority);
    f.server.configure([&](FakeKnxNetIpServer::Script& script) { script.framing = framing; });
    f.open();
    Logged logged;
    {
        tarvo::connector::PacketTrace trace(*f.connector);
        for (const Exchange& exchange : exchanges)
        {
            f.send(exchange.request);
            if (!answered(f, exchange.answer))
                logged.unanswered.push_back(exchange.name);
            const OddFraming::Carried carried{serviceType, {0x04, 0x01, 0x00, 0x00}, exchange.request};
            logged.oddSent = logged.oddSent || !framing.stream(carried).empty();
        }
        f.connector->close();
    }
    for (const std::string& text : logs.texts())
    {
        logged.hiddenSaid = logged.hiddenSaid || text.find(" hidden)") != std::string::npos;
        const std::string squeezed = EveryLogger::squeezed(text);
        for (const std::string& form : forms)
            if (squeezed.find(form) != std::string::npos)
            {
                logged.leaks.push_back(text);
                break;
            }
    }
    return logged;
}

/// The cases whose echoes are well-formed: the dumps hide nothing of them but key material.
bool wellFormed(const std::string& name)
{
    return name == "plain" || name == "raw-indication" || name == "busmonitor-indication";
}

void expectMasked(const Logged& logged, const OddFraming::Case& framing)
{
    EXPECT_TRUE(logged.unanswered.empty()) << "the connection went on behind the odd octets; unanswered: "
                                           << (logged.unanswered.empty() ? "" : logged.unanswered.front());
    for (const std::string& leak : logged.leaks)
        ADD_FAILURE() << "a key in the log: " << leak;
    if (logged.oddSent && !wellFormed(framing.name))
    {
        EXPECT_TRUE(logged.hiddenSaid) << "no line says what it hid";
    }
}

class OddPeer : public ::testing::TestWithParam<Transport>
{
};

} // namespace

// A server that echoes each request of a tunnel framed in one of the odd ways before its
// answers, which carry the keys again: no record of any logger (rx and tx lines, warnings, the
// packet trace) shows three key octets in a row, the dumps say what they hid, and the tunnel
// goes on.
TEST_P(OddPeer, TunnelLogsNoKeyWhateverThePeerFrames)
{
    std::vector<Exchange> exchanges = linkExchanges();
    for (const Exchange& local : localExchanges())
        exchanges.push_back(local);
    for (const OddFraming::Case& framing : OddFraming::cases())
    {
        SCOPED_TRACE(framing.name);
        TunnelFixture f(GetParam());
        // The installation: the interface's property table and confirmations of link-layer telegrams.
        auto table = std::make_shared<SimulatedPropertyTable>();
        addSecurityObject(*table);
        f.server.addModel(table);
        f.server.addModel(std::make_shared<SimulatedConfirmations>());
        expectMasked(exchangeWith(f, framing, exchanges, kTunnelingRequest), framing);
    }
}

// The same over a device-management connection, with its local device management messages.
TEST_P(OddPeer, DeviceManagementLogsNoKeyWhateverThePeerFrames)
{
    for (const OddFraming::Case& framing : OddFraming::cases())
    {
        SCOPED_TRACE(framing.name);
        ManagementFixture f(false, GetParam());
        addSecurityObject(*f.table);
        expectMasked(exchangeWith(f, framing, localExchanges(), kDeviceConfigurationRequest), framing);
    }
}

// Over TCP, with an FDSK whose octets form datagram headers: where the reader drops the odd
// echo as junk it looks through the FDSK for a header and cuts frames of it, out of step. No
// record shows them, at debug priority or at trace priority: not the rx line, the packet trace
// of the frames and of the telegram taken out of them, nor the connector's warnings, which name
// neither their service types (0xD2D3 is 53971, 0xDADB 56027) nor their octets.
TEST(OddPeerOverTcp, NoRecordShowsAKeyThatAReaderOutOfStepCutsIntoFrames)
{
    std::vector<std::string> forms = keyForms(HeaderFdsk);
    forms.insert(forms.end(), {"53971", "56027"});
    std::vector<Exchange> exchanges = linkExchanges(HeaderFdsk);
    for (const Exchange& local : localExchanges(HeaderFdsk))
        exchanges.push_back(local);
    for (const int priority : {Poco::Message::PRIO_DEBUG, Poco::Message::PRIO_TRACE})
    {
        for (const OddFraming::Case& framing : OddFraming::cases())
        {
            SCOPED_TRACE(testing::Message() << framing.name << ", priority " << priority);
            TunnelFixture f(Transport::Tcp);
            auto table = std::make_shared<SimulatedPropertyTable>();
            addSecurityObject(*table);
            f.server.addModel(table);
            f.server.addModel(std::make_shared<SimulatedConfirmations>());
            expectMasked(exchangeWith(f, framing, exchanges, kTunnelingRequest, forms, priority), framing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, OddPeer, ::testing::Values(Transport::Udp, Transport::Tcp), transportName);

} // namespace knxnetip_odd_peer_test
