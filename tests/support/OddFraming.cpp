#include "support/OddFraming.h"
#include "support/OctetStrings.h"

#include <algorithm>
#include <iterator>

namespace tarvo::test {

namespace {

using Bytes = OddFraming::Bytes;
using Carried = OddFraming::Carried;
using Datagrams = std::vector<Bytes>;

constexpr std::size_t HeaderLength = 6;
constexpr std::uint16_t UnknownService = 0x04FF;
constexpr std::size_t MaxTotalLength = 0xFFFF;
constexpr std::uint8_t RawIndication = 0x2D;
constexpr std::uint8_t BusmonitorIndication = 0x2B;

Bytes header(std::uint16_t serviceType, std::size_t total)
{
    return {0x06,
            0x10,
            static_cast<std::uint8_t>(serviceType >> 8),
            static_cast<std::uint8_t>(serviceType & 0xFF),
            static_cast<std::uint8_t>(total >> 8),
            static_cast<std::uint8_t>(total & 0xFF)};
}

/// The datagram of the service around the body, its total length the body's and the header's.
Bytes around(std::uint16_t serviceType, const Bytes& body)
{
    return concat(header(serviceType, HeaderLength + body.size()), body);
}

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value)
{
    if (at < bytes.size())
        bytes[at] = value;
    return bytes;
}

/// Message codes whose messages have additional information and then link-layer octets.
bool hasAdditionalInfo(const Bytes& cemi)
{
    static constexpr std::uint8_t Codes[] = {0x11, 0x29, 0x2E, 0x10, 0x2B, 0x2D, 0x2F};
    return cemi.size() >= 2 && std::find(std::begin(Codes), std::end(Codes), cemi[0]) != std::end(Codes);
}

bool isLinkData(const Bytes& cemi)
{
    return cemi.size() >= 2 && (cemi[0] == 0x11 || cemi[0] == 0x29 || cemi[0] == 0x2E) &&
           cemi.size() >= 2u + cemi[1] + 7u;
}

/// The datagrams of a case whose octets are one datagram on both transports.
template <Bytes (*Datagram)(const Carried&)>
Datagrams one(const Carried& carried)
{
    Bytes bytes = Datagram(carried);
    if (bytes.empty())
        return {};
    return {std::move(bytes)};
}

// The cases whose octets are one datagram on both transports.

Bytes plain(const Carried& carried)
{
    return OddFraming::datagram(carried);
}

Bytes otherVersion(const Carried& carried)
{
    return with(OddFraming::datagram(carried), 1, 0x20);
}

template <std::uint8_t Length>
Bytes headerLength(const Carried& carried)
{
    return with(OddFraming::datagram(carried), 0, Length);
}

/// A connection header whose length octet says Length: of that many octets for 03 and 08 (the
/// reader, taking four, then reads the telegram from another octet), of four otherwise.
template <std::uint8_t Length>
Bytes connectionHeader(const Carried& carried)
{
    if (carried.connectionHeader.size() != 4)
        return {};
    Bytes connection = with(carried.connectionHeader, 0, Length);
    if (Length == 0x03 || Length == 0x08)
        connection.resize(Length, 0x00);
    return around(carried.serviceType, concat(connection, carried.cemi));
}

template <std::uint8_t Length>
Bytes additionalInfo(const Carried& carried)
{
    if (!hasAdditionalInfo(carried.cemi))
        return {};
    Carried odd = carried;
    odd.cemi[1] = Length;
    return OddFraming::datagram(odd);
}

/// The telegram as an L_Raw.ind of its twisted-pair frame.
Bytes rawIndication(const Carried& carried)
{
    const Bytes frame = OddFraming::rawFrame(carried.cemi);
    if (frame.empty())
        return {};
    Carried raw = carried;
    raw.cemi = concat({RawIndication, 0x00}, frame);
    return OddFraming::datagram(raw);
}

/// The telegram's octets as they are behind the message code of an L_Raw.ind.
Bytes rawIndicationOfLinkLayout(const Carried& carried)
{
    if (!isLinkData(carried.cemi))
        return {};
    Carried raw = carried;
    raw.cemi[0] = RawIndication;
    return OddFraming::datagram(raw);
}

/// The telegram as an L_Busmon.ind of its frame, behind a status and a time stamp.
Bytes busmonitorIndication(const Carried& carried)
{
    const Bytes frame = OddFraming::rawFrame(carried.cemi);
    if (frame.empty())
        return {};
    Carried busmonitor = carried;
    busmonitor.cemi = concat({BusmonitorIndication, 0x07, 0x03, 0x01, 0x00, 0x04, 0x02, 0x12, 0x34}, frame);
    return OddFraming::datagram(busmonitor);
}

// The cases that a stream and a datagram reader meet in other octets.

/// A datagram of an unknown service whose total length takes in the head of the datagram
/// behind it (its header, connection header and two octets more).
constexpr std::size_t NextHead = 12;

Bytes unknownHead()
{
    return concat(header(UnknownService, HeaderLength + 4 + NextHead), {0x00, 0x00, 0x00, 0x00});
}

Bytes unknownOverNextStream(const Carried& carried)
{
    return concat(unknownHead(), OddFraming::datagram(carried));
}

Datagrams unknownOverNextDatagrams(const Carried& carried)
{
    return {unknownOverNextStream(carried)};
}

/// The datagram with a total length of 0xFFFF: on a stream the octets it names follow, zeros
/// behind the telegram.
Bytes longestDatagram(const Carried& carried)
{
    return with(with(OddFraming::datagram(carried), 4, 0xFF), 5, 0xFF);
}

Bytes longestStream(const Carried& carried)
{
    Bytes bytes = longestDatagram(carried);
    bytes.resize(MaxTotalLength, 0x00);
    return bytes;
}

Datagrams longestDatagrams(const Carried& carried)
{
    return {longestDatagram(carried)};
}

/// "06 10 04" behind the datagram. On a stream the datagram comes again behind it: the stray
/// octets and its head form a header, whose total length the zeros behind fill up.
const Bytes StrayHeaderStart = {0x06, 0x10, 0x04};

Bytes strayStream(const Carried& carried)
{
    const Bytes datagram = OddFraming::datagram(carried);
    Bytes stray = concat(StrayHeaderStart, datagram);
    const std::size_t total = (static_cast<std::size_t>(stray[4]) << 8) | stray[5];
    if (stray.size() < total)
        stray.resize(total, 0x00);
    return concat(datagram, stray);
}

Datagrams strayDatagrams(const Carried& carried)
{
    return {concat(OddFraming::datagram(carried), StrayHeaderStart)};
}

/// Octets in front of the datagram that start no datagram (an 06 among them, of no version).
const Bytes Junk = {0x01, 0x02, 0x03, 0x06, 0x07};

Bytes junkStream(const Carried& carried)
{
    return concat(Junk, OddFraming::datagram(carried));
}

Datagrams junkDatagrams(const Carried& carried)
{
    return {junkStream(carried)};
}

/// Junk whose last five octets and the datagram's first form the header of a datagram of six
/// octets: behind the junk the reader cuts that, then drops the rest of the datagram as junk,
/// looking through its octets for a header.
const Bytes JunkTakingTheHeader = {0x01, 0x02, 0x03, 0x06, 0x10, 0x04, 0xFF, 0x00};

Bytes junkTakingTheHeaderStream(const Carried& carried)
{
    return concat(JunkTakingTheHeader, OddFraming::datagram(carried));
}

Datagrams junkTakingTheHeaderDatagrams(const Carried& carried)
{
    return {junkTakingTheHeaderStream(carried)};
}

} // namespace

std::vector<OddFraming::Case> OddFraming::cases()
{
    return {
        Case{"plain", plain, one<plain>},
        Case{"unknown-service-over-next", unknownOverNextStream, unknownOverNextDatagrams},
        Case{"total-length-ffff", longestStream, longestDatagrams},
        Case{"stray-header-start", strayStream, strayDatagrams},
        Case{"junk-before", junkStream, junkDatagrams},
        Case{"junk-taking-the-header", junkTakingTheHeaderStream, junkTakingTheHeaderDatagrams},
        Case{"other-version", otherVersion, one<otherVersion>},
        Case{"header-length-05", headerLength<0x05>, one<headerLength<0x05>>},
        Case{"header-length-07", headerLength<0x07>, one<headerLength<0x07>>},
        Case{"header-length-00", headerLength<0x00>, one<headerLength<0x00>>},
        Case{"header-length-ff", headerLength<0xFF>, one<headerLength<0xFF>>},
        Case{"connection-header-00", connectionHeader<0x00>, one<connectionHeader<0x00>>},
        Case{"connection-header-03", connectionHeader<0x03>, one<connectionHeader<0x03>>},
        Case{"connection-header-08", connectionHeader<0x08>, one<connectionHeader<0x08>>},
        Case{"connection-header-ff", connectionHeader<0xFF>, one<connectionHeader<0xFF>>},
        Case{"additional-info-02", additionalInfo<0x02>, one<additionalInfo<0x02>>},
        Case{"additional-info-ff", additionalInfo<0xFF>, one<additionalInfo<0xFF>>},
        Case{"raw-indication", rawIndication, one<rawIndication>},
        Case{"raw-indication-of-link-layout", rawIndicationOfLinkLayout, one<rawIndicationOfLinkLayout>},
        Case{"busmonitor-indication", busmonitorIndication, one<busmonitorIndication>},
    };
}

bool OddFraming::find(const std::string& name, Case& found)
{
    for (const Case& c : cases())
    {
        if (name == c.name)
        {
            found = c;
            return true;
        }
    }
    return false;
}

Bytes OddFraming::datagram(const Carried& carried)
{
    return around(carried.serviceType, concat(carried.connectionHeader, carried.cemi));
}

Bytes OddFraming::rawFrame(const Bytes& cemi)
{
    if (!isLinkData(cemi))
        return {};
    const std::size_t link = 2u + cemi[1];
    const std::uint8_t control1 = cemi[link];
    const std::uint8_t control2 = cemi[link + 1];
    const std::uint8_t length = cemi[link + 6];
    const Bytes addresses(cemi.begin() + static_cast<std::ptrdiff_t>(link + 2),
                          cemi.begin() + static_cast<std::ptrdiff_t>(link + 6));
    const Bytes tpdu(cemi.begin() + static_cast<std::ptrdiff_t>(link + 7), cemi.end());
    Bytes frame;
    const bool standard = (control1 & 0x80u) != 0 && length <= 0x0F;
    if (standard)
    {
        frame = concat({control1}, addresses);
        frame.push_back(static_cast<std::uint8_t>((control2 & 0xF0u) | length));
    }
    else
    {
        frame = concat({static_cast<std::uint8_t>(control1 & 0x7Fu), control2}, addresses);
        frame.push_back(length);
    }
    frame = concat(frame, tpdu);
    std::uint8_t parity = 0;
    for (const std::uint8_t octet : frame)
        parity = static_cast<std::uint8_t>(parity ^ octet);
    frame.push_back(static_cast<std::uint8_t>(~parity));
    return frame;
}

} // namespace tarvo::test
