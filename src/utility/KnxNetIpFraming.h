#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::utility {

/// The one rule by which octets fall into KNXnet/IP datagrams: the readers (the TCP socket
/// layer cutting frames out of its stream, the datagram check of UDP tunnelling, routing and
/// the connector's dispatch) and the masking dump (HexDump) all go by it, so that the dump
/// cannot lose step with the reader.
///
/// A datagram starts at an offset whose header length octet is 6, whose protocol version the
/// reader takes and whose total length covers at least the header; it runs for its total
/// length. Octets at which no datagram starts are junk: a stream reader drops them one by one
/// until a datagram starts again.
///
/// A stream reader that dropped junk has lost step with its peer: the datagram it finds behind
/// the junk may start at octets that only look like a header (a key's among them), and so may
/// each datagram that follows it. It is in step again once a read that took every octet that had
/// arrived (it did not fill the reader's buffer) leaves it holding no octet: a peer writes whole
/// datagrams, so such a read ends where one of the peer's writes, and so one of its datagrams,
/// ends. A read that filled the buffer may end anywhere, also at the end of a datagram that only
/// looks like one. inStepBehind() and inStepAfterRead() are that rule, which the reader and the
/// masking of its reads follow alike; the datagrams a reader cuts out of step are dumped hidden.
class KnxNetIpFraming
{
public:
    static constexpr std::size_t HeaderLength = 6;

    /// The protocol versions a reader takes: those of a list, every version 1.x (0x10 to 0x1F)
    /// or any at all. A rule of a list views the caller's list, which must outlive the rule.
    class Versions
    {
    public:
        explicit Versions(const std::vector<std::uint8_t>& list) noexcept
            : _list(&list)
        {
        }
        /// Every version 1.x, as the datagram check of every reader without a list of its own.
        static Versions versionOne() noexcept { return Versions(Kind::VersionOne); }
        /// Any version (bytes whose reader is not known, such as a packet trace's).
        static Versions any() noexcept { return Versions(Kind::Any); }

        bool accepts(std::uint8_t version) const noexcept;

    private:
        enum class Kind : std::uint8_t
        {
            List,
            VersionOne,
            Any
        };
        explicit Versions(Kind kind) noexcept
            : _kind(kind)
        {
        }

        const std::vector<std::uint8_t>* _list = nullptr;
        Kind _kind = Kind::List;
    };

    /// What the octets at an offset are to a reader: the start of a datagram, or the first rule
    /// they break.
    enum class Header : std::uint8_t
    {
        Start,
        TooShort,     ///< fewer octets than a header
        HeaderLength, ///< the header length octet is not 6
        Version,      ///< a protocol version the reader does not take
        TotalLength   ///< a total length below the header's own
    };

    /// How the octets from an offset on begin.
    enum class Kind : std::uint8_t
    {
        Datagram,  ///< [first, last) is one whole datagram
        Cut,       ///< a datagram starts at first, its total length runs past the octets
        Junk,      ///< no datagram starts anywhere in [first, last); one may start at last
        Undecided  ///< fewer octets than a header: the octets that follow decide
    };

    struct Piece
    {
        Kind kind;
        std::size_t first;
        std::size_t last; ///< the end of the octets for Cut and Undecided
    };

    /// The header at data[at] among the octets [0, size).
    static Header header(const std::uint8_t* data, std::size_t at, std::size_t size, const Versions& versions) noexcept;

    /// The total length named by the header at data[at] (octets at + 4 and at + 5).
    static std::size_t totalLength(const std::uint8_t* data, std::size_t at) noexcept
    {
        return (static_cast<std::size_t>(data[at + 4]) << 8) | data[at + 5];
    }

    /// The piece of the octets [at, size) that begins at `at`; pieces follow each other from
    /// the end of one to the start of the next. Undecided at the end (also for at == size).
    static Piece next(const std::uint8_t* data, std::size_t at, std::size_t size, const Versions& versions) noexcept;

    /// Whether the octets are exactly one datagram: one starts at octet 0 and its total length
    /// is their number, as a reader that takes a datagram whole (UDP) requires.
    static bool isDatagram(const std::uint8_t* data, std::size_t size, const Versions& versions) noexcept;

    /// Whether a stream reader that was in step before the piece, or not, is in step behind it:
    /// junk puts it out of step.
    static bool inStepBehind(bool inStep, const Piece& piece) noexcept { return inStep && piece.kind != Kind::Junk; }
    /// Whether a stream reader is in step after a read that leaves it holding `pending` octets;
    /// `drained`: the read took every octet that had arrived.
    static bool inStepAfterRead(bool inStep, std::size_t pending, bool drained) noexcept
    {
        return inStep || (drained && pending == 0);
    }
};

} // namespace tarvo::utility
