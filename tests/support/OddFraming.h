#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::test {

/// The odd ways in which a peer may frame a KNXnet/IP datagram that carries a cEMI telegram: a
/// header or a length that a reader refuses, junk and stray octets around the datagram (junk
/// whose end takes in the datagram's first octet among them), a
/// connection header of another length, a telegram whose lengths do not add up, raw and
/// busmonitor forms of the telegram. The simulated server sends them (FakeKnxNetIpServer::Script::
/// framing, knxnetip-sim --framing), and the tests that look at what the library logs of them.
///
/// Each case frames one carried telegram twice: as octets on a TCP stream, after which a reader
/// that drops what starts no datagram is in step again (a case whose header names more octets
/// than it carries fills them up), and as the datagrams of UDP or routing. A case that does not
/// apply to the telegram (a connection header where the service has none, additional
/// information where the message has none) frames it as nothing.
class OddFraming
{
public:
    using Bytes = std::vector<std::uint8_t>;

    /// A telegram in a datagram: its service, its connection header (empty for routing) and the
    /// cEMI message.
    struct Carried
    {
        std::uint16_t serviceType = 0x0420;
        Bytes connectionHeader;
        Bytes cemi;
    };

    struct Case
    {
        const char* name;
        Bytes (*stream)(const Carried& carried);
        std::vector<Bytes> (*datagrams)(const Carried& carried);
    };

    /// Every case, the plain datagram first.
    static std::vector<Case> cases();
    /// The case of the name; false when there is none.
    static bool find(const std::string& name, Case& found);

    /// The carried telegram in a well-formed datagram (version 1.0).
    static Bytes datagram(const Carried& carried);
    /// The L_Data message (message code, additional information, control fields, addresses,
    /// length, TPDU) as the twisted-pair frame it stands for: control, [extended control,]
    /// source, destination, length, TPDU and check octet. Empty for any other message.
    static Bytes rawFrame(const Bytes& cemi);
};

} // namespace tarvo::test
