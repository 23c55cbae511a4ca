#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/IpAddressFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>
#include <string>

namespace tarvo {
namespace knx {

/// Host protocol address information: an 8-octet endpoint (length, host protocol, IPv4
/// address, port). Always 8 octets on the wire, whatever its length octet says.
class Hpai : public Formatter
{
public:
    static constexpr std::uint8_t Length = 8;
    static constexpr std::uint8_t Ipv4Udp = 1;

    Hpai();
    ~Hpai() override;

    /// Length 8 and host protocol IPv4 UDP; address and port stay.
    void setDefaults() override;

    std::uint8_t getHpaiLength() const { return length_.get(); }
    void setProtocol(std::uint8_t protocol) { protocol_.set(protocol); }
    std::uint8_t getProtocol() const { return protocol_.get(); }
    void setIpAddress(const IpAddress& address) { address_.set(address); }
    void setIpAddress(const std::string& address) { address_.set(IpAddress(address)); }
    IpAddress getIpAddress() const { return address_.get(); }
    void setPortNumber(std::uint16_t port) { port_.set(port); }
    std::uint16_t getPortNumber() const { return port_.get(); }

private:
    ByteFormatter length_{Length};
    ByteFormatter protocol_{Ipv4Udp};
    IpAddressFormatter address_;
    WordFormatter port_;
};

} // namespace knx
} // namespace tarvo
