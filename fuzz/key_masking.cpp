// The masking of the dumps the library logs: a key-bearing telegram with a key and an FDSK of
// the input's choosing, alone or in the datagram of a carrying service with arbitrary octets
// before and behind it, or in the USB reports of a transfer, dumped through the entry points the
// readers use: the TCP stream reader's rx lines over reads cut anywhere, the dump of a datagram
// taken whole (UDP tunnelling, routing, the connector's warnings), the packet trace's dump, the
// dumps of a cEMI message and of its heads, and the USB report dump. Each dump must read back as
// a dump of exactly its octets (tests/support/DumpReading.h), show no octet as another value
// than it has, and show none of the key's octets in clear; the program aborts otherwise.
//
// Every frame that the stream reader cuts is dumped as the packet trace and the connector's
// warnings dump it, and so is the cEMI message that the connector takes out of a tunnelling or
// device configuration request: hidden whole when the reader cut the frame out of step (behind
// junk), masked otherwise. That holds the key's octets wherever the reader cuts, also where they
// form headers of their own behind junk, with one exception that the reader cannot see: a frame
// of the octets before the datagram that takes in the datagram's header, cut in step (no junk
// before it), leaves the reader out of step without junk, and the frames it cuts behind that
// one are not checked (their dumps may show key octets that happen to form a header right where
// that frame ends; only placing every frame's structure on the receive path would tell).
//
// Input: octet 0 the telegram (one of tests/support/KeyTelegrams.h), octet 1 the carrier (bits
// 0-2: cEMI alone, tunnelling request, device configuration request, routing indication, USB
// reports; bit 3: the stream reader takes the versions 0x10 and 0x20, not 0x10 alone; bits 4-7:
// when not 0, the datagram's header length octet, which the readers refuse unless it is 6, and
// then no octets before the datagram), octets
// 2-5 the key, 6-21 the FDSK, octet 22 the number of cuts (up to 8) and two octets for each
// (offsets where a read ends, or a head's length; on a stream, bit 15 set makes the read one
// that filled its buffer, as is any read that ends inside the datagram, which the peer writes
// whole), then two octets for the number of octets before the telegram and those octets; the
// rest follows it. Missing octets read as 0.
//
// Documented failures: none.

#include "access/ip/tunneling/details/KnxNetIpStreamReader.h"
#include "access/core/TransportPacket.h"
#include "access/usb/UsbPort.h"
#include "frame/usb/HIDReportFrameBase.h"
#include "frame/usb/HIDReportDecoder.h"
#include "support/DumpReading.h"
#include "support/KeyTelegrams.h"
#include "utility/HexDump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using tarvo::utility::HexDump;
using Versions = tarvo::utility::KnxNetIpFraming::Versions;

/// The input read from the front; octets past its end read as 0.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    std::uint8_t octet() { return _at < _size ? _data[_at++] : 0; }
    std::size_t twoOctets()
    {
        const std::size_t high = octet();
        return high << 8 | octet();
    }
    Bytes octets(std::size_t count)
    {
        Bytes out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(octet());
        return out;
    }
    Bytes rest()
    {
        const Bytes out = _at < _size ? Bytes(_data + _at, _data + _size) : Bytes();
        _at = _size;
        return out;
    }
    std::size_t left() const { return _at < _size ? _size - _at : 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

[[noreturn]] void fail(const char* what, const std::string& dump)
{
    std::fprintf(stderr, "key_masking: %s\n%s\n", what, dump.c_str());
    std::abort();
}

/// Checks the dump of octets[0, size) whose key octets are [keyFirst, keyLast) (offsets into
/// the octets; the part of them inside the dumped octets counts).
void check(const std::string& dump, const std::uint8_t* octets, std::size_t size, std::size_t keyFirst,
           std::size_t keyLast)
{
    tarvo::test::ShownOctets shown;
    if (!shown.add(dump, octets, size))
        fail("the text is no dump of its octets", dump);
    for (std::size_t at = keyFirst; at < keyLast && at < size; ++at)
        if (shown.at(at) == tarvo::test::DumpItem::As::Clear)
            fail("a key octet is shown", dump);
}

void check(const std::string& dump, const Bytes& octets, std::size_t keyFirst, std::size_t keyLast)
{
    check(dump, octets.data(), octets.size(), keyFirst, keyLast);
}

/// The cEMI message alone and behind it the rest of the input: whole, its heads, the packet
/// trace's dump.
void cemiAlone(const Bytes& cemi, std::size_t keyAt, std::size_t keySize, const std::vector<std::size_t>& cuts,
               const Bytes& behind)
{
    check(HexDump::cemi(cemi.data(), cemi.size()), cemi, keyAt, keyAt + keySize);
    check(HexDump::masked(cemi.data(), cemi.size()), cemi, keyAt, keyAt + keySize);
    Bytes longer = cemi;
    longer.insert(longer.end(), behind.begin(), behind.end());
    check(HexDump::cemi(longer.data(), longer.size()), longer, keyAt, keyAt + keySize);
    check(HexDump::masked(longer.data(), longer.size()), longer, keyAt, keyAt + keySize);
    for (const std::size_t cut : cuts)
    {
        const std::size_t size = 1 + cut % cemi.size();
        check(HexDump::cemi(cemi.data(), size, HexDump::Extent::Head), cemi.data(), size, keyAt, keyAt + keySize);
    }
}

/// The cEMI message in the USB reports of a transfer, each dumped as the USB driver logs it,
/// whole and cut.
void usbReports(const Bytes& cemi, std::size_t keyAt, std::size_t keySize, const std::vector<std::size_t>& cuts)
{
    using tarvo::frame::usb::HIDReport;
    std::vector<std::shared_ptr<tarvo::access::TransportPacket>> reports;
    tarvo::access::UsbPort::createReports(reports, cemi, 1, 3);
    std::size_t bodyAt = 0; // the body octet the report's body starts with
    for (std::size_t i = 0; i < reports.size(); ++i)
    {
        const Bytes& report = reports[i]->getBuffer();
        const std::size_t header = i == 0 ? 11 : 3;
        const std::size_t body = i == 0 ? HIDReport::StartBody : HIDReport::PartialBody;
        // The key octets in this report's body, as offsets into the report.
        const std::size_t first = std::max(keyAt, bodyAt);
        const std::size_t last = std::min(keyAt + keySize, bodyAt + body);
        const std::size_t keyFirst = first < last ? header + first - bodyAt : 0;
        const std::size_t keyLast = first < last ? header + last - bodyAt : 0;
        check(tarvo::frame::usb::dumpReport(report.data(), report.size()), report, keyFirst, keyLast);
        for (const std::size_t cut : cuts)
        {
            const std::size_t size = 1 + cut % report.size();
            check(tarvo::frame::usb::dumpReport(report.data(), size), report.data(), size, keyFirst, keyLast);
        }
        bodyAt += body;
    }
}

/// A frame that the stream reader cut, [first, first + size) of the octets, dumped as the packet
/// trace and the connector's warnings dump it and the cEMI message the connector takes out of a
/// data request: hidden whole when the reader cut it out of step. Its key octets are those of
/// [keyFirst, keyLast) of the octets.
void cutFrame(const std::uint8_t* frame, std::size_t size, std::size_t first, bool inStep, std::size_t keyFirst,
              std::size_t keyLast, const Versions& versions)
{
    const std::size_t keyFrom = std::max(keyFirst, first) - first;
    const std::size_t keyTo = std::max(std::min(keyLast, first + size), first) - first;
    if (keyFrom >= keyTo)
        return;
    check(inStep ? HexDump::masked(frame, size) : HexDump::hidden(size), frame, size, keyFrom, keyTo);
    check(inStep ? HexDump::datagram(frame, size, versions) : HexDump::hidden(size), frame, size, keyFrom, keyTo);
    // The readers of the data requests take four octets of connection header, whatever its
    // length octet says.
    constexpr std::size_t CemiAt = 10;
    const std::uint16_t service = static_cast<std::uint16_t>((frame[2] << 8) | frame[3]);
    if ((service == 0x0420 || service == 0x0310) && size > CemiAt)
    {
        const std::uint8_t* cemi = frame + CemiAt;
        const std::size_t cemiSize = size - CemiAt;
        check(inStep ? HexDump::masked(cemi, cemiSize) : HexDump::hidden(cemiSize), cemi, cemiSize,
              std::max(keyFrom, CemiAt) - CemiAt, std::max(keyTo, CemiAt) - CemiAt);
    }
}

/// The datagram between the octets before and behind it: taken whole, in a packet trace and
/// read as a TCP stream in reads that end at the cuts.
void inOctets(const Bytes& datagram, std::size_t keyAt, std::size_t keySize, const Bytes& before, const Bytes& behind,
              const std::vector<std::size_t>& cuts, const std::vector<std::uint8_t>& accepted)
{
    Bytes octets = before;
    octets.insert(octets.end(), datagram.begin(), datagram.end());
    octets.insert(octets.end(), behind.begin(), behind.end());
    const std::size_t keyFirst = before.size() + keyAt;
    const std::size_t keyLast = keyFirst + keySize;
    const Versions versions(accepted);
    // Taken whole, the octets hide the key by the datagram's header wherever it lies; one of a
    // header length no reader takes is no datagram there (only the readers' own cuts are asked
    // to hide the key then).
    if (datagram[0] == tarvo::utility::KnxNetIpFraming::HeaderLength)
    {
        check(HexDump::datagram(octets.data(), octets.size(), versions), octets, keyFirst, keyLast);
        check(HexDump::datagram(octets.data(), octets.size(), Versions::versionOne()), octets, keyFirst, keyLast);
        check(HexDump::masked(octets.data(), octets.size()), octets, keyFirst, keyLast);
    }
    check(HexDump::datagram(datagram.data(), datagram.size(), versions), datagram, keyAt, keyAt + keySize);

    // Each read end, and whether that read filled its buffer.
    using ReadEnd = tarvo::access::KnxNetIpStreamReader::ReadEnd;
    const std::size_t datagramAt = before.size();
    const std::size_t datagramEnd = datagramAt + datagram.size();
    std::vector<std::pair<std::size_t, ReadEnd>> ends;
    for (const std::size_t cut : cuts)
    {
        const std::size_t end = cut % (octets.size() + 1);
        const bool full = (cut & 0x8000u) != 0 || (end > datagramAt && end < datagramEnd);
        ends.emplace_back(end, full ? ReadEnd::BufferFull : ReadEnd::Drained);
    }
    ends.emplace_back(octets.size(), ReadEnd::Drained);
    std::sort(ends.begin(), ends.end());
    tarvo::access::KnxNetIpStreamReader reader;
    std::size_t at = 0;
    std::size_t cutUpTo = 0;
    bool swallowed = false;
    // The rule, followed here on its own: octets between frames are junk, which puts the reader
    // out of step; a read that took all there was and ends with a frame puts it in step.
    bool inStep = true;
    for (const auto& [end, readEnd] : ends)
    {
        if (end == at)
            continue;
        reader.append(octets.data() + at, end - at, readEnd);
        const std::string line = reader.maskedRead(versions);
        const std::size_t first = std::max(keyFirst, at) - at;
        const std::size_t last = std::max(std::min(keyLast, end), at) - at;
        check(line, octets.data() + at, end - at, first, last);
        reader.cut(versions, [&](const std::uint8_t* frame, std::size_t size) {
            // Where the frame lies: the reader takes the first start behind the frame before, so
            // the first place of its octets from there is its own.
            const auto found = std::search(octets.begin() + static_cast<std::ptrdiff_t>(cutUpTo), octets.end(), frame,
                                           frame + size);
            if (found == octets.end())
                fail("a frame the reader cut is not in the stream", HexDump::plain(frame, size));
            const auto frameAt = static_cast<std::size_t>(found - octets.begin());
            inStep = inStep && frameAt == cutUpTo;
            if (reader.inStep() != inStep)
                fail(inStep ? "a frame without junk before it is cut out of step" : "a frame behind junk is cut in step",
                     HexDump::plain(frame, size));
            cutUpTo = frameAt + size;
            // The telegram's own datagram, masked wherever the reader cut it.
            if (frameAt == datagramAt && size == datagram.size())
            {
                check(HexDump::datagram(frame, size, versions), frame, size, keyAt, keyAt + keySize);
                check(HexDump::masked(frame, size), frame, size, keyAt, keyAt + keySize);
            }
            if (!swallowed)
                cutFrame(frame, size, frameAt, inStep, keyFirst, keyLast, versions);
            swallowed = swallowed || (inStep && frameAt < datagramAt && cutUpTo > datagramAt);
        });
        inStep = inStep || (readEnd == ReadEnd::Drained && cutUpTo == end);
        at = end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t kind = input.octet();
    const std::uint8_t carrier = input.octet();
    const Bytes key = input.octets(4);
    const Bytes fdsk = input.octets(16);
    std::vector<std::size_t> cuts;
    for (std::size_t count = input.octet() % 9; count > 0; --count)
        cuts.push_back(input.twoOctets());
    const Bytes before = input.octets(std::min(input.twoOctets(), input.left()));
    const Bytes behind = input.rest();

    const std::vector<tarvo::test::KeyTelegram> telegrams = tarvo::test::keyTelegrams(key, fdsk);
    const tarvo::test::KeyTelegram& telegram = telegrams[kind % telegrams.size()];
    // The key ends every telegram of the list.
    const std::size_t keyAt = telegram.cemi.size() - telegram.key.size();
    const std::size_t keySize = telegram.key.size();
    const std::vector<std::uint8_t> accepted =
        (carrier & 0x08) != 0 ? std::vector<std::uint8_t>{0x10, 0x20} : std::vector<std::uint8_t>{0x10};

    struct Service
    {
        std::uint16_t type;
        bool connectionHeader;
    };
    static constexpr Service Services[] = {{0x0420, true}, {0x0310, true}, {0x0530, false}};
    switch (carrier & 0x07)
    {
    case 0:
        cemiAlone(telegram.cemi, keyAt, keySize, cuts, behind);
        break;
    case 1:
    case 2:
    case 3:
    {
        const Service& service = Services[(carrier & 0x07) - 1];
        Bytes datagram{0x06, 0x10, static_cast<std::uint8_t>(service.type >> 8),
                       static_cast<std::uint8_t>(service.type & 0xFF), 0x00, 0x00};
        if (service.connectionHeader)
            datagram.insert(datagram.end(), {0x04, 0x01, 0x00, 0x00});
        const std::size_t cemiAt = datagram.size();
        datagram.insert(datagram.end(), telegram.cemi.begin(), telegram.cemi.end());
        datagram[4] = static_cast<std::uint8_t>(datagram.size() >> 8);
        datagram[5] = static_cast<std::uint8_t>(datagram.size() & 0xFF);
        // A datagram of a header length the readers refuse starts the stream: octets before it
        // could take it into a frame of theirs, where it is data that nothing tells from a
        // datagram's.
        const bool refused = (carrier >> 4) != 0 && (carrier >> 4) != tarvo::utility::KnxNetIpFraming::HeaderLength;
        if (refused)
            datagram[0] = static_cast<std::uint8_t>(carrier >> 4);
        inOctets(datagram, cemiAt + keyAt, keySize, refused ? Bytes() : before, behind, cuts, accepted);
        break;
    }
    default:
        usbReports(telegram.cemi, keyAt, keySize, cuts);
        break;
    }
    return 0;
}
