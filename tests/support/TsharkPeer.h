#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvo::test {

/// An independent dissector for the wire formats the library writes: frames go into a capture
/// file through text2pcap and come back as fields through `tshark -T fields`, so a format
/// is checked by a reader that shares no code with the library.
///
/// Carriers:
/// - KnxNetIpUdp: each frame is a whole KNXnet/IP datagram, sent over UDP 3671 -> 3671;
/// - KnxNetIpTcp: each frame is a whole KNXnet/IP frame in one TCP segment (port 3671);
/// - CemiInTunnelUdp: each frame is a cEMI message, wrapped by the peer into a TUNNELLING_REQUEST
///   (channel 1, sequence counter 0) so the KNXnet/IP dissector hands it to its cEMI dissector.
class TsharkPeer
{
public:
    enum class Carrier
    {
        KnxNetIpUdp,
        KnxNetIpTcp,
        CemiInTunnelUdp
    };

    /// What tshark made of one frame.
    struct Dissection
    {
        /// Each requested field as tshark prints it; several occurrences joined by ",".
        /// A field tshark did not find is present with an empty text.
        std::map<std::string, std::string> fields;
        std::vector<std::string> errors;   ///< expert infos of severity error (malformed among them)
        std::vector<std::string> warnings; ///< expert infos of severity warning
        bool malformed = false;

        /// The field's text, empty when absent.
        std::string operator[](const std::string& field) const;
        /// Errors and warnings for a test failure message.
        std::string describe() const;
    };

    /// True when tshark and text2pcap can run here; otherwise `why` says what is missing.
    static bool available(std::string* why = nullptr);

    /// Dissects the frames in order, one Dissection per frame. Throws std::runtime_error when the
    /// tools fail or exceed `limit`, or when tshark returns another number of packets.
    static std::vector<Dissection> dissect(const std::vector<std::vector<std::uint8_t>>& frames, Carrier carrier,
                                           const std::vector<std::string>& fields,
                                           std::chrono::seconds limit = std::chrono::seconds(30));

    /// The TUNNELLING_REQUEST that CemiInTunnelUdp sends for a cEMI message.
    static std::vector<std::uint8_t> tunnelingRequest(const std::vector<std::uint8_t>& cemi);

    /// A number as tshark prints a hexadecimal field: "0x" and at least `digits` lower-case digits.
    static std::string hexNumber(unsigned value, int digits);
};

} // namespace tarvo::test

/// Skips the current test, with the reason, where the dissector cannot run.
#define TARVO_SKIP_WITHOUT_TSHARK()                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        std::string tarvoTsharkWhy;                                                                                    \
        if (!::tarvo::test::TsharkPeer::available(&tarvoTsharkWhy))                                                    \
            GTEST_SKIP() << "tshark peer not available: " << tarvoTsharkWhy;                                           \
    } while (false)
