#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::access {

/// The two things every KNXnet/IP receiver of the ports needs of a raw datagram, in one
/// place: whether it is one well-formed frame, and its hex dump for the log.
class KnxNetIpDatagram
{
public:
    KnxNetIpDatagram() = delete;

    /// True when the octets are exactly one KNXnet/IP frame: at least a header, header
    /// length 6, a protocol version from the list, and a total length equal to the size
    /// (so a cut or padded datagram fails).
    static bool check(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& versions);
    static bool check(const std::vector<std::uint8_t>& datagram, const std::vector<std::uint8_t>& versions)
    {
        return check(datagram.data(), datagram.size(), versions);
    }

    /// The datagram in hexadecimal with the key material of a carried cEMI telegram hidden.
    static std::string dump(const std::uint8_t* data, std::size_t size);
    static std::string dump(const std::vector<std::uint8_t>& datagram) { return dump(datagram.data(), datagram.size()); }
};

} // namespace tarvo::access
